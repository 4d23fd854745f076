/*
 * Runs an installation as a fixed sequence: list the files, drop refused targets, copy, check the
 * progress, and only then delete. A failed copy or a refused target does not stop the remaining
 * copies, but it ends the run before the deletions, so the downloads stay on disk.
 * InstallResources sets up the progress pointers and the file count that CopyOne hands to a new
 * progress object for each file. All those objects write to the same three floats, so the copies
 * have to run one after another.
 */
#include "VeskHotInstallationManage.h"
#include "VeskHotInstallationPaths.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"

DEFINE_LOG_CATEGORY(VeskHotInstallationLog);

IMPLEMENT_MODULE(FDefaultModuleImpl, VeskHotInstallation)

bool FInstallationCopyProgress::Poll(float Fraction)
{
	*CopyFractionDelta = Fraction - *LastCopyFraction;
	// Adds only the growth since the last poll, divided by the number of files. With 4 files,
	// polls at 0.5 and 1.0 add 0.125 each, so the file contributes 0.25 in all.
	if (TotalCount > 0)
	{
		*Progress += *CopyFractionDelta / TotalCount;
	}
	*LastCopyFraction = Fraction == 1.f ? 0.f : Fraction;
	// True lets the copy go on. At exactly 1 the stored fraction has gone back to 0, so the next
	// file is measured from its own start.
	return true;
}

// The three float pointers are used without a check, so they must be valid. The progress value is
// added to and never reset here, so the caller has to hand it in as 0.
bool FVeskHotInstallationManage::InstallResources(const FString& PatchFolder, const FString& RelativePatchFolder, const FString& PakFolder,
	const FString& ProjectFolder, const TArray<FString>& RelativePatchTargets, const TArray<FRemoteDataDescribe>& Discards, float* PlainResourceCount,
	float* CustomResourceCount, float* InProgressInstallationPercentage)
{
	// A caller that has not set the two middle values gets the object's own, so the progress
	// objects always have somewhere to write.
	if (!LastCopyFraction)
	{
		LastCopyFraction = &OwnLastCopyFraction;
	}
	if (!CopyFractionDelta)
	{
		CopyFractionDelta = &OwnCopyFractionDelta;
	}
	Progress = InProgressInstallationPercentage;
	UE_LOG(VeskHotInstallationLog, Display, TEXT("2. Resource traversal."));
	TArray<FString> Plain;
	TraverseResources(PatchFolder, Plain);
	TArray<FString> Found;
	TArray<TPair<FString, FString>> Copies;
	TraverseCustomResources(RelativePatchFolder, RelativePatchTargets, Found, Copies);
	bool bTargetsOk = true;
	// Goes backwards so that RemoveAt does not shift the entries still to be visited. Refused
	// targets leave the list before it is counted; otherwise their share of the progress would
	// never be added.
	for (int32 I = Copies.Num() - 1; I >= 0; --I)
	{
		if (!FVeskHotInstallationPaths::IsAllowedTarget(Copies[I].Key, ProjectFolder))
		{
			UE_LOG(VeskHotInstallationLog, Error, TEXT("Refused target [%s]: outside the project's content"), *Copies[I].Key);
			Copies.RemoveAt(I);
			bTargetsOk = false;
		}
	}
	*PlainResourceCount = float(Plain.Num());
	*CustomResourceCount = float(Copies.Num());
	// Must be set before the first copy, since each progress object takes its own copy of the
	// value. Two plain files and one custom file give 3, so each file is worth a third.
	TotalCount = *PlainResourceCount + *CustomResourceCount;

	const bool bPlainOk = CopyResources(Plain, PakFolder);
	UE_LOG(VeskHotInstallationLog, Display, TEXT("3.Custom Resource copy."));
	const bool bCustomOk = CopyCustomResources(Copies);
	const bool bWaited = WaitForInstallationProgress(*PlainResourceCount, *CustomResourceCount);
	if (!bWaited || IsEngineExitRequested())
	{
		UE_LOG(VeskHotInstallationLog, Display, TEXT("5. Program forced exit."));
		ProgressObjects.Empty();
		return false;
	}
	if (!bPlainOk || !bCustomOk || !bTargetsOk)
	{
		// What was downloaded stays for a look; the next batch replaces it.
		UE_LOG(VeskHotInstallationLog, Error, TEXT("Installation failed: not every file could be put in place."));
		ProgressObjects.Empty();
		return false;
	}
	UE_LOG(VeskHotInstallationLog, Display, TEXT("5. Delete temporary package."));
	DeleteResources(Plain);
	// Found holds every file of the relative folder, so those that matched no target are deleted
	// too. Without targets the folder is not searched, and its files stay.
	DeleteResources(Found);
	// A deletion that fails here or above is only logged; the installation still returns true.
	DeleteDiscards(PakFolder, ProjectFolder, Discards);
	ProgressObjects.Empty();
	return true;
}

void FVeskHotInstallationManage::TraverseResources(const FString& PatchFolder, TArray<FString>& OutPlain)
{
	UE_LOG(VeskHotInstallationLog, Display, TEXT("Resource traversal."));
	OutPlain.Empty();
	// With an empty folder name nothing is searched and the list stays empty, which counts as no
	// plain files.
	if (!PatchFolder.IsEmpty())
	{
		IFileManager::Get().FindFilesRecursive(OutPlain, *PatchFolder, TEXT("*"), true, false, true);
	}
}

// Pairs each target with a downloaded file of the same name, ignoring folders and letter case:
// Content/Movies/intro.mp4 takes Intro.MP4. The pair's key is the destination and its value the
// source. A target without a matching file gets no pair and is no error.
void FVeskHotInstallationManage::TraverseCustomResources(const FString& RelativePatchFolder, const TArray<FString>& Targets, TArray<FString>& OutFound,
	TArray<TPair<FString, FString>>& OutCopies)
{
	UE_LOG(VeskHotInstallationLog, Display, TEXT("Resource Custom traversal."));
	OutFound.Empty();
	OutCopies.Empty();
	if (Targets.Num() == 0)
	{
		return;
	}
	IFileManager::Get().FindFilesRecursive(OutFound, *RelativePatchFolder, TEXT("*"), true, false, true);
	for (const FString& Target : Targets)
	{
		const FString TargetName = FPaths::GetCleanFilename(Target);
		for (const FString& File : OutFound)
		{
			if (FPaths::GetCleanFilename(File).Equals(TargetName, ESearchCase::IgnoreCase))
			{
				OutCopies.Add(TPair<FString, FString>(Target, File));
				// The first match in search order wins, so a target never gets two copies. The
				// file stays in the list, and another target of the same name may use it again.
				break;
			}
		}
	}
}

bool FVeskHotInstallationManage::CopyOne(const FString& Source, const FString& Destination)
{
	ProgressObjects.Add(MakeUnique<FInstallationCopyProgress>(LastCopyFraction, CopyFractionDelta, Progress, TotalCount));
	// An existing destination is replaced, but not a read-only one; that copy fails.
	const uint32 Result = IFileManager::Get().Copy(*Destination, *Source, true, false, false, ProgressObjects.Last().Get());
	if (Result == COPY_OK)
	{
		return true;
	}
	// A failed copy counts as done, so the progress still reaches its end
	// and nothing waits for it; the installation as a whole fails.
	UE_LOG(VeskHotInstallationLog, Error, TEXT("Copy failed [%s] => [%s]"), *Source, *Destination);
	// Adds the part of the file's share that the polls have not yet added. With 2 files and a copy
	// that fails at 0.4, the polls gave 0.2 and this gives 0.3, together the full 0.5.
	if (TotalCount > 0)
	{
		*Progress += (1.f - *LastCopyFraction) / TotalCount;
	}
	*LastCopyFraction = 0;
	return false;
}

bool FVeskHotInstallationManage::CopyResources(const TArray<FString>& Plain, const FString& PakFolder)
{
	UE_LOG(VeskHotInstallationLog, Display, TEXT("Resource copy."));
	bool bAllOk = true;
	for (const FString& File : Plain)
	{
		UE_LOG(VeskHotInstallationLog, Display, TEXT("Resource = [%s]"), *File);
		// Only the file name is kept, so subfolders are flattened, and of two files with the same
		// name the later one replaces the earlier. The &= still calls CopyOne after a failure, so
		// the remaining files are tried.
		bAllOk &= CopyOne(File, FPaths::Combine(PakFolder, FPaths::GetCleanFilename(File)));
	}
	return bAllOk;
}

bool FVeskHotInstallationManage::CopyCustomResources(const TArray<TPair<FString, FString>>& Copies)
{
	UE_LOG(VeskHotInstallationLog, Display, TEXT("Custom Resource copy."));
	bool bAllOk = true;
	for (const TPair<FString, FString>& Copy : Copies)
	{
		UE_LOG(VeskHotInstallationLog, Display, TEXT("From [%s] => [%s]"), *Copy.Value, *Copy.Key);
		bAllOk &= CopyOne(Copy.Value, Copy.Key);
	}
	return bAllOk;
}

bool FVeskHotInstallationManage::WaitForInstallationProgress(float PlainCount, float CustomCount)
{
	// With nothing to copy the progress stays at 0 and would never reach 1, so this case succeeds
	// without waiting.
	if (int32(PlainCount) == 0 && int32(CustomCount) == 0)
	{
		return true;
	}
	UE_LOG(VeskHotInstallationLog, Display, TEXT("4. Delete temporary package."));
	// Every copy is synchronous and counted, failed or not, so this loop only
	// runs if the progress record was not zero at the start; it is bounded.
	for (int32 Round = 0; FMath::Abs(*Progress - 1.f) > 0.001f && !IsEngineExitRequested(); ++Round)
	{
		// Four rounds of half a second, about 2 seconds in all, then the wait gives up. The
		// tolerance of 0.001 absorbs rounding, as when thirds are summed.
		if (Round >= 4)
		{
			UE_LOG(VeskHotInstallationLog, Error, TEXT("The installation progress did not come to its end (%f)."), *Progress);
			return false;
		}
		UE_LOG(VeskHotInstallationLog, Display, TEXT("Start waiting for program progress...[If the program is stuck here for a long time, it may be occupied]"));
		UE_LOG(VeskHotInstallationLog, Display, TEXT("InProgressInstallationPercentage = %i"), int32(*Progress * 100.f));
		FPlatformProcess::Sleep(0.5f);
	}
	// Also reached when the engine is exiting, which is why the caller asks about that separately.
	return true;
}

void FVeskHotInstallationManage::DeleteResources(const TArray<FString>& Files)
{
	for (const FString& File : Files)
	{
		DeleteResource(File);
	}
}

void FVeskHotInstallationManage::DeleteResource(const FString& File)
{
	// The flags do not require the file to exist and do not force the deletion of a read-only one.
	if (IFileManager::Get().Delete(*File, false, false, false))
	{
		UE_LOG(VeskHotInstallationLog, Display, TEXT("Delete = [%s] Success."), *File);
	}
	else
	{
		UE_LOG(VeskHotInstallationLog, Error, TEXT("Delete = [%s] Fail."), *File);
	}
}

void FVeskHotInstallationManage::DeleteDiscards(const FString& PakFolder, const FString& ProjectFolder, const TArray<FRemoteDataDescribe>& Discards)
{
	for (const FRemoteDataDescribe& Discard : Discards)
	{
		// Without a link there is no file name to work from; the entry is skipped without an
		// error.
		if (Discard.Link.IsEmpty())
		{
			continue;
		}
		// The rule the download used, so the installed copy is what goes.
		FString Target;
		if (!FVeskHotInstallationPaths::TargetFile(Discard, ProjectFolder, PakFolder, Target))
		{
			UE_LOG(VeskHotInstallationLog, Error, TEXT("Refused discard [%s]: outside the project's content"), *Discard.Link);
			// A refused discard is passed over and does not make the installation fail.
			continue;
		}
		DeleteResource(Target);
	}
}
