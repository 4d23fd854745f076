// The end of a batch: install inside the client (unmount every pak, copy,
// mount again, store the new version, reopen the default map) or hand over
// to the outside installer and end.
#include "VersionControlObject.h"
#include "Settings/ObjectStorageSettings.h"
#include "VeskHotInstallationManage.h"
#include "VeskHotPakBPLibrary.h"
#include "VeskHotUpdate.h"
#include "HAL/PlatformProcess.h"
#include "Kismet/GameplayStatics.h"
#include "Misc/App.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"

namespace
{
	const FObjectVersionConfig& Settings()
	{
		return GetDefault<UObjectStorageSettingsRuntime>()->VersionConfig;
	}

	FString PakFolder()
	{
		// Made absolute because the outside installer also gets this path and may run in another
		// working directory.
		return FPaths::Combine(FPaths::ConvertRelativePathToFull(FPaths::ProjectContentDir()), FString(TEXT("Paks")));
	}

	FString InstallerPath()
	{
		if (!FVeskHotUpdateHooks::InstallerPathOverride().IsEmpty())
		{
			return FVeskHotUpdateHooks::InstallerPathOverride();
		}
		// The engine's binaries folder beside the project folder, as in a
		// packaged client: <root>/Engine/Binaries/Linux/.
		return FPaths::ConvertRelativePathToFull(FPaths::ProjectDir() + TEXT("../Engine/Binaries/Linux/VeskInstallationProgress"));
	}

	FString DefaultMap()
	{
		FString Map;
		// Map stays empty when the key is missing; OnDownloadsFinished checks for that.
		GConfig->GetString(TEXT("/Script/EngineSettings.GameMapsSettings"), TEXT("GameDefaultMap"), Map, FPaths::ProjectConfigDir() + TEXT("DefaultEngine.ini"));
		return Map;
	}
}

TArray<FRemoteDataDescribe> UVersionControlObject::GetDiscards() const
{
	TArray<FRemoteDataDescribe> Discards;
	for (const FRemoteDataDescribe& Record : ServerVersion.Content)
	{
		if (Record.bDiscard)
		{
			Discards.Add(Record);
		}
	}
	return Discards;
}

// Reached once per batch, from the task's BatchComplete or directly from UpdateVersion when there
// is nothing to download. Each failure clears bUpdating, so a new update can start, and reports
// CONNECTION_ERROR even if the cause was the installation and not the network. The client version
// is not touched on those paths.
void UVersionControlObject::OnDownloadsFinished()
{
	if (bBatchFailed)
	{
		// Nothing is installed and the client keeps its version.
		UE_LOG(LogVeskVersionControl, Error, TEXT("The update to version %s failed (%s); the client keeps version %s."), *ServerVersion.Name, *BatchFailure,
			*ClientVersion.Name);
		bUpdating = false;
		OnVersionDelegate.Broadcast(EServerVersionResponseType::CONNECTION_ERROR);
		return;
	}
	if (!Settings().bSeamlessHotUpdate)
	{
		if (CallInstallationProgress())
		{
			// The installer writes the client version once it has installed;
			// the client only ends.
			UE_LOG(LogVeskVersionControl, Log, TEXT("Start up project success!"));
			// bUpdating stays set here, so no new update can begin while the process is ending.
			FVeskHotUpdateHooks::RequestForcedExit();
		}
		else
		{
			UE_LOG(LogVeskVersionControl, Error, TEXT("Start up project failure!"));
			UE_LOG(LogVeskVersionControl, Error, TEXT("No pull program found"));
			ensureMsgf(false, TEXT("The outside installer did not start"));
			bUpdating = false;
			OnVersionDelegate.Broadcast(EServerVersionResponseType::CONNECTION_ERROR);
		}
		return;
	}
	if (!ExecuteInstallationProgressByUninstallAll())
	{
		UE_LOG(LogVeskVersionControl, Error, TEXT("major version.There was a problem performing internal installation!"));
		ensureMsgf(false, TEXT("The installation inside the client failed"));
		bUpdating = false;
		OnVersionDelegate.Broadcast(EServerVersionResponseType::CONNECTION_ERROR);
		return;
	}
	UE_LOG(LogVeskVersionControl, Log, TEXT("Start up project success!"));
	// Stored only after the installation has succeeded and before the map is opened, so the next
	// start compares against what is really installed. Storing it earlier would make a failed
	// update look finished.
	ClientVersion = ServerVersion;
	SerializeClientVersion();
	bUpdating = false;
	const FString Map = DefaultMap();
	if (Map.IsEmpty())
	{
		UE_LOG(LogVeskVersionControl, Error, TEXT("The startup map name cannot be empty."));
		ensureMsgf(false, TEXT("No default map"));
		FVeskHotUpdateHooks::RequestForcedExit();
		return;
	}
	UE_LOG(LogVeskVersionControl, Display, TEXT("StartupMapGameDefaultMap = %s"), *Map);
	// The travel is absolute, so options of the current map's URL are not carried over.
	UGameplayStatics::OpenLevel(this, FName(*Map), true, FString());
}

// Builds one "-Name=value" string per argument. The discards are joined with '|' and the relative
// targets with '+', so an entry holding its own separator would be split in two by the reader;
// such a list is refused. All checks come before the first argument is added, so OutArguments is
// empty whenever the result is false.
bool UVersionControlObject::BuildInstallerArguments(const FString& RelativePatchFolder, const FString& PatchFolder, const FString& InPakFolder,
	const FString& ClientExecutable, uint32 ProcessId, const TArray<FRemoteDataDescribe>& Discards, const FString& ProjectFolder, const FString& LinkURL,
	const TArray<FString>& InRelativePatchs, TArray<FString>& OutArguments)
{
	OutArguments.Empty();
	FString DiscardText;
	for (const FRemoteDataDescribe& Record : Discards)
	{
		FString Json;
		RemoteDataDescribeToJson(Record, Json);
		if (Json.Contains(TEXT("|")))
		{
			UE_LOG(LogVeskVersionControl, Error, TEXT("A discarded record holds the list separator '|'; the installer is not started."));
			return false;
		}
		if (!Json.IsEmpty())
		{
			DiscardText += Json + TEXT("|");
		}
	}
	if (DiscardText.EndsWith(TEXT("|")))
	{
		// Each record was added with a separator behind it: "a|b|" becomes "a|b".
		DiscardText = DiscardText.LeftChop(1);
	}
	TArray<FString> Targets;
	for (const FString& Target : InRelativePatchs)
	{
		// Expanded before the check, because a '+' in the project's own folder would break the
		// list just as well.
		const FString Full = FPaths::ConvertRelativePathToFull(Target);
		if (Full.Contains(TEXT("+")))
		{
			UE_LOG(LogVeskVersionControl, Error, TEXT("A relative target holds the list separator '+'; the installer is not started."));
			return false;
		}
		Targets.Add(Full);
	}
	OutArguments.Add(TEXT("-ResourcesToCopiedCustom=") + RelativePatchFolder);
	OutArguments.Add(TEXT("-ResourcesToCopied=") + PatchFolder);
	OutArguments.Add(TEXT("-ProjectToContentPaks=") + InPakFolder);
	OutArguments.Add(TEXT("-ProjectStartupPath=") + ClientExecutable);
	OutArguments.Add(FString::Printf(TEXT("-ProjectProcessID=%u"), ProcessId));
	// An empty list is sent as the word NONE, while the relative targets below are left out
	// altogether when there are none.
	OutArguments.Add(TEXT("-Discards=") + (DiscardText.IsEmpty() ? FString(TEXT("NONE")) : DiscardText));
	OutArguments.Add(TEXT("-ProjectRootPath=") + ProjectFolder);
	OutArguments.Add(TEXT("-LinkURL=") + LinkURL);
	if (Targets.Num() > 0)
	{
		OutArguments.Add(TEXT("-RelativePatchs=") + FString::Join(Targets, TEXT("+")));
	}
	return true;
}

// Returns false when the arguments are refused or the process does not start; the caller then
// reports the failure and keeps the client running. The process id lets the installer know which
// client started it.
bool UVersionControlObject::CallInstallationProgress()
{
	UE_LOG(LogVeskVersionControl, Log, TEXT("Download task completed."));
	const FString ExePath = InstallerPath();
	const FString ClientExecutable = FPaths::ConvertRelativePathToFull(FPaths::ProjectDir() + TEXT("Binaries/Linux/") + FApp::GetProjectName());
	TArray<FString> Arguments;
	if (!BuildInstallerArguments(GetDownLoadPersistenceTmpPath(), GetDownLoadPersistencePath(), PakFolder(), ClientExecutable, FPlatformProcess::GetCurrentProcessId(),
			GetDiscards(), FPaths::ConvertRelativePathToFull(FPaths::ProjectDir()), Settings().LinkURL, RelativePatchs, Arguments))
	{
		return false;
	}
	FProcHandle Handle = FPlatformProcess::VeskCreateProcWithArgs(*ExePath, Arguments, false, nullptr, nullptr);
	UE_LOG(LogVeskVersionControl, Log, TEXT("[ExePath] : %s"), *ExePath);
	UE_LOG(LogVeskVersionControl, Log, TEXT("[Param] : %d arguments"), Arguments.Num());
	// Read before the handle is closed. Closing it only releases the handle; the installer keeps
	// running.
	const bool bStarted = Handle.IsValid();
	FPlatformProcess::CloseProc(Handle);
	return bStarted;
}

// The order is fixed: unmount all paks, install, mount again. Pak files are replaced while none of
// them is mounted, and the remount also follows a failed installation, so the client does not go
// on without its content.
bool UVersionControlObject::ExecuteInstallationProgressByUninstallAll()
{
	if (!UnLoadAllPak())
	{
		// Whatever was unmounted goes back.
		LoadAllPakCache();
		return false;
	}
	const FString RelativePatchFolder = GetDownLoadPersistenceTmpPath();
	const FString PatchFolder = GetDownLoadPersistencePath();
	FString ProjectFolder = FPaths::ConvertRelativePathToFull(FPaths::ProjectDir());
	if (!ProjectFolder.EndsWith(TEXT("/")))
	{
		ProjectFolder += TEXT("/");
	}
	FInstallationProgressRecord& Record = InstallationProgressRecord();
	FVeskHotInstallationManage Installation;
	// The installation writes its progress straight into the shared record, where
	// GetProgressInstallationPercentage can read it.
	Installation.LastCopyFraction = &Record.LastCopyFraction;
	Installation.CopyFractionDelta = &Record.CopyFractionDelta;
	const bool bInstalled = Installation.InstallResources(PatchFolder, RelativePatchFolder, PakFolder(), ProjectFolder, RelativePatchs, GetDiscards(),
		&Record.PlainResourceCount, &Record.CustomResourceCount, &Record.InProgressInstallationPercentage);
	// Every way out mounts the paks again.
	LoadAllPakCache();
	return bInstalled;
}

bool UVersionControlObject::UnLoadAllPak()
{
	PakCache.Empty();
	UVeskHotPakBPLibrary::GetMountedPakFilenames(PakCache);
	for (int32 I = 0; I < PakCache.Num(); ++I)
	{
		if (!UVeskHotPakBPLibrary::UnmountPak(PakCache[I]))
		{
			UE_LOG(LogVeskVersionControl, Error, TEXT("Failed to uninstall package .%s"), *PakCache[I]);
			// Only those unmounted are mounted again.
			PakCache.SetNum(I);
			return false;
		}
		UE_LOG(LogVeskVersionControl, Log, TEXT("Successfully uninstalled package. %s"), *PakCache[I]);
	}
	return true;
}

// Goes through the list in the order it was collected. A pak that does not mount is logged and the
// rest are still tried.
bool UVersionControlObject::LoadAllPakCache()
{
	for (const FString& Name : PakCache)
	{
		if (UVeskHotPakBPLibrary::MountPak(Name, 0, FString(), false))
		{
			UE_LOG(LogVeskVersionControl, Log, TEXT("Successfully installed package. %s"), *Name);
		}
		else
		{
			UE_LOG(LogVeskVersionControl, Error, TEXT("Installation failed It may have been uninstalled.%s"), *Name);
		}
	}
	return true;
}
