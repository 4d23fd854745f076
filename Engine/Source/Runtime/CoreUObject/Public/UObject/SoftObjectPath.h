// FSoftObjectPath: an object named by its path ("/Game/Chars/Pose.Pose",
// "/Script/ZARU.ZARUSettings") rather than held. Resolving finds an object that
// is already loaded; loading goes through the hook the content loader
// registers (VeskSetLoadObjectHook in UObject/UObjectGlobals.h).
#pragma once

#include "UObject/UObjectBase.h"

struct FSoftObjectPath
{
	FSoftObjectPath() = default;
	// Also accepts the quoted form "Class'/Game/A/B.B'".
	FSoftObjectPath(const FString& PathString) { SetPath(PathString); }
	FSoftObjectPath(const TCHAR* PathString) { SetPath(PathString ? FString(PathString) : FString()); }
	FSoftObjectPath(const UObject* Object);

	void SetPath(const FString& PathString);
	void Reset() { Path.Empty(); }

	FString ToString() const { return Path; }
	// "/Game/A/B" of "/Game/A/B.B:Sub".
	FString GetLongPackageName() const;
	// "B" of "/Game/A/B.B:Sub".
	FString GetAssetName() const;

	bool IsNull() const { return Path.IsEmpty(); }
	bool IsValid() const { return !Path.IsEmpty(); }

	// The object when it is loaded (or registered), else nullptr.
	UObject* ResolveObject() const;
	// ResolveObject, else the load hook; nullptr when neither finds it.
	UObject* TryLoad() const;

	bool operator==(const FSoftObjectPath& Other) const { return Path == Other.Path; }
	bool operator!=(const FSoftObjectPath& Other) const { return !(*this == Other); }
	friend uint32 GetTypeHash(const FSoftObjectPath& Soft) { return GetTypeHash(Soft.Path); }

private:
	FString Path;
};

// A path to a class.
struct FSoftClassPath : FSoftObjectPath
{
	using FSoftObjectPath::FSoftObjectPath;
};
