// The input mappings of the project's input settings and the key state of
// one player. Mappings come from Config/DefaultInput.ini, section
// [/Script/Engine.InputSettings], in the engine's form:
//   +ActionMappings=(ActionName="MouseClick",bShift=False,bCtrl=False,bAlt=False,bCmd=False,Key=LeftMouseButton)
//   +AxisMappings=(AxisName="Zoom",Scale=1.000000,Key=MouseWheelAxis)
// An action fires its pressed/released bindings when one of its keys goes
// down or up; an axis's value in a frame is the sum over its keys of
// Scale x the key's value (1 while a button key is down; the movement or
// wheel delta of that frame for the mouse axes).
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "InputCoreTypes.h"
#include "Engine/EngineBaseTypes.h"

struct FInputActionKeyMapping
{
	FName ActionName;
	FKey Key;
	bool bShift = false;
	bool bCtrl = false;
	bool bAlt = false;
	bool bCmd = false;
};

struct FInputAxisKeyMapping
{
	FName AxisName;
	FKey Key;
	float Scale = 1.f;
};

class UInputComponent;

UCLASS()
class UPlayerInput : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UPlayerInput, UObject)

public:
	// Reads the project's mappings (FPaths::ProjectConfigDir()/DefaultInput.ini).
	void LoadMappingsFromConfig();
	// Parses mapping lines as they stand in the INI (without the "+ActionMappings=" part).
	static bool ParseActionMapping(const FString& Text, FInputActionKeyMapping& Out);
	static bool ParseAxisMapping(const FString& Text, FInputAxisKeyMapping& Out);

	TArray<FInputActionKeyMapping> ActionMappings;
	TArray<FInputAxisKeyMapping> AxisMappings;

	// Events queued for the next input pass.
	bool InputKey(const FKey& Key, EInputEvent Event, float AmountDepressed = 1.f);
	bool InputAxis(const FKey& Key, float Delta);
	bool IsPressed(const FKey& Key) const;

	// One input pass: runs the bindings of the stack (first = highest
	// priority, checked first), then forgets the frame's events and deltas.
	// With bInputEnabled false the events are dropped unrun.
	void ProcessInputStack(const TArray<UInputComponent*>& InputStack, float DeltaTime, bool bInputEnabled);

private:
	struct FKeyEvent
	{
		FKey Key;
		EInputEvent Event;
	};
	TArray<FKeyEvent> PendingEvents;
	TMap<FName, float> AxisDeltas;
	TSet<FName> PressedKeys;
};
