// The hot update: the client compares its content version with a version
// server's, downloads new and changed files and installs them inside the
// running client or through the outside installer.
#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"
#include "UObject/Object.h"

DECLARE_LOG_CATEGORY_EXTERN(LogVeskVersionControl, Log, All);

class UVersionControlObject;

// The installation progress values shared by every version control object.
struct FInstallationProgressRecord
{
	float PlainResourceCount = 0;
	float CustomResourceCount = 0;
	float LastCopyFraction = 0;
	float CopyFractionDelta = 0;
	// Overall installation progress, 0 to 1.
	float InProgressInstallationPercentage = 0;
};
FInstallationProgressRecord& InstallationProgressRecord();

// Seams of the process-level steps, for tests.
struct FVeskHotUpdateHooks
{
	// Called instead of ending the process at once when set.
	static TFunction<void()>& ForcedExit();
	// The outside installer's path; empty means the engine's binaries folder.
	static FString& InstallerPathOverride();
	// The client ends at once (or the hook runs).
	static void RequestForcedExit();
};

// Content's level-script entry: a map whose level script holds
// "VersionControl": { "Class": "<version control class path>" } creates the
// object (the world as its parent) and runs its first check when the
// settings switch detection on. Told before the check runs.
DECLARE_MULTICAST_DELEGATE_OneParam(FOnVersionControlCreated, UVersionControlObject*);
struct FVeskHotUpdateLevelScript
{
	static FOnVersionControlCreated& OnCreated();
};

UCLASS()
class UVeskHotUpdateBPLibrary : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UVeskHotUpdateBPLibrary, UObject)
};
