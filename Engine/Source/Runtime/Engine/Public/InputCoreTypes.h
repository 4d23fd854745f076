// Stand-in for the engine's input keys: a key is its name; EKeys holds the
// ones the system and its config name.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

USTRUCT()
struct FKey
{
	VESK_STRUCT(FKey)

	FKey() = default;
	FKey(FName InName) : KeyName(InName) {}
	FKey(const TCHAR* InName) : KeyName(InName) {}

	FName GetFName() const { return KeyName; }
	FString ToString() const { return KeyName.ToString(); }
	bool IsValid() const { return !KeyName.IsNone(); }
	// Mouse axes and the wheel axis report values instead of presses.
	bool IsAxis1D() const;
	bool operator==(const FKey& Other) const { return KeyName == Other.KeyName; }
	bool operator!=(const FKey& Other) const { return !(KeyName == Other.KeyName); }
	friend uint32 GetTypeHash(const FKey& Key) { return GetTypeHash(Key.KeyName); }

	UPROPERTY() FName KeyName;
};

struct EKeys
{
	static const FKey Invalid;
	static const FKey LeftMouseButton;
	static const FKey RightMouseButton;
	static const FKey MiddleMouseButton;
	static const FKey MouseX;
	static const FKey MouseY;
	static const FKey MouseWheelAxis;
	static const FKey MouseScrollUp;
	static const FKey MouseScrollDown;
	static const FKey Enter;
	static const FKey Escape;
	static const FKey SpaceBar;
	static const FKey LeftShift;
	static const FKey LeftControl;
	static const FKey LeftAlt;
};
