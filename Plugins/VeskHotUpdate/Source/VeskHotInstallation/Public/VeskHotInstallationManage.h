// Puts downloaded content in place inside the running client: every file of
// the Patch folder into the content pak folder, each relative-patch target
// from the RelativePatch folder, then deletes the downloads and the files of
// discarded entries. Progress goes to the caller's progress values.
#pragma once

#include "CoreMinimal.h"
#include "HAL/FileManager.h"
#include "VeskHotObject.h"

DECLARE_LOG_CATEGORY_EXTERN(VeskHotInstallationLog, Log, All);

// Polled by the engine's copy; advances the overall progress by this file's
// share. A copy that fails is counted as done by the pipeline.
class FInstallationCopyProgress : public FCopyProgress
{
public:
	FInstallationCopyProgress(float* InLastCopyFraction, float* InCopyFractionDelta, float* InProgress, float InTotalCount)
		: LastCopyFraction(InLastCopyFraction), CopyFractionDelta(InCopyFractionDelta), Progress(InProgress), TotalCount(InTotalCount)
	{
	}
	virtual bool Poll(float Fraction) override;
	virtual ~FInstallationCopyProgress() override = default;

private:
	float* LastCopyFraction;
	float* CopyFractionDelta;
	float* Progress;
	float TotalCount;
};

class FVeskHotInstallationManage
{
public:
	virtual ~FVeskHotInstallationManage() = default;

	// True when every file was copied and the deletions ran; false when a
	// copy failed or a target was refused (nothing is then deleted), or when
	// the engine is exiting.
	bool InstallResources(const FString& PatchFolder, const FString& RelativePatchFolder, const FString& PakFolder, const FString& ProjectFolder,
		const TArray<FString>& RelativePatchTargets, const TArray<FRemoteDataDescribe>& Discards, float* PlainResourceCount, float* CustomResourceCount,
		float* InProgressInstallationPercentage);

	// The two middle values of the progress record, which the copy progress
	// keeps; the caller's record holds them (see VeskHotUpdate).
	float* LastCopyFraction = nullptr;
	float* CopyFractionDelta = nullptr;

private:
	void TraverseResources(const FString& PatchFolder, TArray<FString>& OutPlain);
	void TraverseCustomResources(const FString& RelativePatchFolder, const TArray<FString>& Targets, TArray<FString>& OutFound, TArray<TPair<FString, FString>>& OutCopies);
	bool CopyResources(const TArray<FString>& Plain, const FString& PakFolder);
	bool CopyCustomResources(const TArray<TPair<FString, FString>>& Copies);
	bool CopyOne(const FString& Source, const FString& Destination);
	bool WaitForInstallationProgress(float PlainCount, float CustomCount);
	void DeleteResources(const TArray<FString>& Files);
	void DeleteResource(const FString& File);
	void DeleteDiscards(const FString& PakFolder, const FString& ProjectFolder, const TArray<FRemoteDataDescribe>& Discards);

	TArray<TUniquePtr<FInstallationCopyProgress>> ProgressObjects;
	float* Progress = nullptr;
	float TotalCount = 0;
	float OwnLastCopyFraction = 0;
	float OwnCopyFractionDelta = 0;
};
