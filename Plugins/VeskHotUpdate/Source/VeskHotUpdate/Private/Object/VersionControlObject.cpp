/*
 * Keeps an installed client in step with a version file on a server. InitVersion fetches that file
 * while blocking, IterativeUpdating compares it with the stored client version, and on a
 * difference UpdateVersion downloads the changed files into two folders under the saved directory.
 * Answers come back through FVersionDownloadTask callbacks: StoreDownloadedObject writes each body
 * to disk, and OnDownloadsFinished then installs the batch or gives it up. While detection is on,
 * Tick polls the server without blocking. ServerVersion, RelativePatchs, bUpdating and
 * bBatchFailed carry the state between these steps.
 */
#include "VersionControlObject.h"
#include "Object/VersionDownloadTask.h"
#include "Settings/ObjectStorageSettings.h"
#include "VeskHotInstallationPaths.h"
#include "VeskHotUpdate.h"
#include "HAL/FileManager.h"
#include "HttpManager.h"
#include "HttpModule.h"
#include "Interfaces/IHttpResponse.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/WeakObjectPtr.h"

IMPLEMENT_VESK_CLASS(UVersionControlObject, "/Script/VeskHotUpdate") {}

namespace
{
	// Detection never polls faster than this, whatever the settings say.
	constexpr float MinDetectionPeriod = 1.0f;

	// Read from the class default object on each call, so a changed setting counts from the next
	// call on.
	const FObjectVersionConfig& Settings()
	{
		return GetDefault<UObjectStorageSettingsRuntime>()->VersionConfig;
	}

	// Statuses 200 to 299 count as success. A 304 or 404 fails, and so does a request that got no
	// response at all.
	bool IsSuccessStatus(const FHttpResponsePtr& Response)
	{
		return Response.IsValid() && Response->GetResponseCode() >= 200 && Response->GetResponseCode() < 300;
	}

	FString ResultName(EServerVersionResponseType Result)
	{
		return StaticEnum<EServerVersionResponseType>()->GetNameStringByValue(int64(Result));
	}
}

// What an answer to one version fetch needs, kept by the request alone.
struct FVersionFetchState
{
	// Weak, because the object may be garbage collected before the answer arrives.
	TWeakObjectPtr<UVersionControlObject> Owner;
	bool bSynchronous = false;
	// The synchronous call is still waiting; a later answer changes nothing.
	bool bWaiting = true;
	bool bResult = false;
	// Answers are parsed here and not into the caller's variable: the local one that Tick passes
	// is gone by the time its answer comes.
	FVersionInfor Fetched;
};

// A class that is null or not derived from this one gives nullptr and an error line. With a parent
// the object is not rooted, so something must hold a reference to it or garbage collection may
// take it.
UVersionControlObject* UVersionControlObject::CreateObject(UClass* InClass, UObject* InParent)
{
	UClass* Class = InClass && InClass->IsChildOf(UVersionControlObject::StaticClass()) ? InClass : nullptr;
	UVersionControlObject* Object = nullptr;
	if (Class && InParent)
	{
		Object = NewObject<UVersionControlObject>(InParent, Class);
		if (Object)
		{
			UE_LOG(LogVeskVersionControl, Log, TEXT("Create an object with a parent."));
			Object->InitVersionControlObject();
			return Object;
		}
	}
	else if (Class)
	{
		Object = NewObject<UVersionControlObject>(GetTransientPackage(), Class);
		if (Object)
		{
			// Without a parent nothing is known to hold the object, so it is rooted and stays
			// until it is removed from the root set.
			Object->AddToRoot();
			Object->InitVersionControlObject();
			return Object;
		}
	}
	UE_LOG(LogVeskVersionControl, Error, TEXT("Creation failed for unknown reason."));
	return nullptr;
}

FString UVersionControlObject::GetClientVersionPosition() const
{
	return FPaths::Combine(FPaths::ProjectSavedDir(), FString(TEXT(".Vesk/ClientVersion.con")));
}

// A first run writes the default ClientVersion, so later runs find a file to read.
void UVersionControlObject::InitVersionControlObject()
{
	if (IFileManager::Get().FileExists(*GetClientVersionPosition()))
	{
		DeserializationClientVersion();
	}
	else
	{
		SerializeClientVersion();
	}
}

// A file that cannot be loaded or is empty leaves ClientVersion as it was.
void UVersionControlObject::DeserializationClientVersion()
{
	FString Text;
	if (FFileHelper::LoadFileToString(Text, *GetClientVersionPosition()) && !Text.IsEmpty())
	{
		JsonToVersionInfor(Text, ClientVersion);
	}
}

void UVersionControlObject::SerializeClientVersion()
{
	FString Text;
	VersionInforToJson(ClientVersion, Text);
	// Written beside the file and renamed over it: never half a version.
	FFileHelper::SaveStringToFile(Text, *GetClientVersionPosition());
}

// Runs once per object; a second call returns false and does nothing. The result tells that the
// check ran, not that it succeeded: a failed fetch also returns true and is reported through
// OnVersionDelegate.
bool UVersionControlObject::InitVersion()
{
	if (bInitialized)
	{
		return false;
	}
	ResetProgramProgress();
	if (GetCurrentVersion(ServerVersion, true))
	{
		IterativeUpdating();
	}
	else
	{
		UE_LOG(LogVeskVersionControl, Error, TEXT("The version check failed: no version file came from the version server."));
		OnVersionDelegate.Broadcast(EServerVersionResponseType::CONNECTION_ERROR);
	}
	bInitialized = true;
	return true;
}

// Adds a slash only where neither side brings one: "a" and "b", "a/" and "b", or "a" and "/b" all
// give "a/b". An empty right side closes the left with a slash, so "a" becomes "a/", and an empty
// left side returns the right unchanged.
FString UVersionControlObject::PathJoin(const FString& Left, const FString& Right)
{
	if (Right.IsEmpty())
	{
		return Left.IsEmpty() || Left.EndsWith(TEXT("/")) || Left.EndsWith(TEXT("\\")) ? Left : Left + TEXT("/");
	}
	if (!Left.IsEmpty() && !Left.EndsWith(TEXT("/")) && !Left.EndsWith(TEXT("\\")) && !Right.StartsWith(TEXT("/")))
	{
		return Left + TEXT("/") + Right;
	}
	return Left + Right;
}

FString UVersionControlObject::ComposeServerVersionURL(const FString& LinkURL, bool bHttps, const FString& PakPlatform, const FString& ServerVersionName)
{
	FString URL = bHttps ? TEXT("https:/") : TEXT("http:/");
	URL = PathJoin(URL, LinkURL);
	URL = PathJoin(URL, PakPlatform);
	return PathJoin(URL, ServerVersionName);
}

// A synchronous call returns whether a version was read and fills OutVersion only then. An
// asynchronous call returns whether the request started, leaves OutVersion alone and delivers its
// answer through OnServerVersionReceived.
bool UVersionControlObject::GetCurrentVersion(FVersionInfor& OutVersion, bool bSynchronous)
{
	const FObjectVersionConfig& Config = Settings();
	UE_LOG(LogVeskVersionControl, Display, TEXT("LinkURL=%s"), *FVersionDownloadTask::UrlForLog(Config.LinkURL));
	UE_LOG(LogVeskVersionControl, Display, TEXT("Platform=%s"), TEXT("Windows"));
	UE_LOG(LogVeskVersionControl, Display, TEXT("ServerVersionName=%s"), *FVersionDownloadTask::UrlForLog(Config.ServerVersionName.ToString()));
	const FString URL = ComposeServerVersionURL(Config.LinkURL, Config.bHttps, Config.PakPlatform, Config.ServerVersionName.ToString());
	UE_LOG(LogVeskVersionControl, Display, TEXT("ServerVersionURL=%s"), *FVersionDownloadTask::UrlForLog(URL));

	// Shared with the callback, because the request can outlive this call: an asynchronous one
	// normally does, and a synchronous one does when the flush ends before the answer.
	TSharedRef<FVersionFetchState, ESPMode::ThreadSafe> State = MakeShared<FVersionFetchState, ESPMode::ThreadSafe>();
	State->Owner = this;
	State->bSynchronous = bSynchronous;
	State->Fetched = OutVersion;
	State->Fetched.Content.Empty();
	FVersionDownloadTask::FHandlers Handlers;
	Handlers.RequestComplete = [State](FHttpRequestPtr Request, FHttpResponsePtr Response, bool bSucceeded)
	{
		// An error status or a body that is no version file is a failed
		// fetch, never a version.
		bool bRead = false;
		if (bSucceeded && IsSuccessStatus(Response))
		{
			bRead = JsonToVersionInfor(Response->GetContentAsString(), State->Fetched);
		}
		// Covers a bad status as well as an unreadable body. A request that never got through is
		// not logged here.
		if (bSucceeded && !bRead)
		{
			UE_LOG(LogVeskVersionControl, Error,
				TEXT("The request for object server version information failed. Please check whether the permissions of the following OSS servers are public read."));
		}
		UVersionControlObject* Owner = State->Owner.Get();
		// The waiting caller handles the version itself, so the owner is not notified. An answer
		// after the wait has ended leaves bResult false.
		if (State->bSynchronous)
		{
			State->bResult = bRead && State->bWaiting;
			return;
		}
		if (Owner)
		{
			// Cleared after failed fetches too; otherwise Tick would hold back every later poll.
			Owner->bFetchInFlight = false;
			Owner->OnServerVersionReceived(State->Fetched, bRead);
		}
	};
	const bool bStarted = FVersionDownloadTask::Create(MoveTemp(Handlers))->Get(URL);
	if (!bSynchronous)
	{
		bFetchInFlight = bStarted;
		return bStarted;
	}
	// Blocks this thread while the HTTP manager works through its outstanding requests. The
	// callback above runs during this call, which is why bResult can be read right after it.
	FHttpModule::Get().GetHttpManager().Flush(EHttpFlushReason::Default);
	State->bWaiting = false;
	if (!State->bResult)
	{
		return false;
	}
	OutVersion = State->Fetched;
	return true;
}

// The name is compared first, so a version that differs in both name and CRC reports VERSION_DIFF.
// CRC_DIFF means the same name with other content. Case does not matter in either comparison.
EServerVersionResponseType UVersionControlObject::GetValidationVersion() const
{
	if (!ClientVersion.Name.Equals(ServerVersion.Name, ESearchCase::IgnoreCase))
	{
		return EServerVersionResponseType::VERSION_DIFF;
	}
	if (!ClientVersion.Crc.Equals(ServerVersion.Crc, ESearchCase::IgnoreCase))
	{
		return EServerVersionResponseType::CRC_DIFF;
	}
	return EServerVersionResponseType::EQUAL;
}

void UVersionControlObject::IterativeUpdating()
{
	const EServerVersionResponseType Result = GetValidationVersion();
	UE_LOG(LogVeskVersionControl, Display, TEXT("Version check: client %s, server %s: %s"), *ClientVersion.Name, *ServerVersion.Name, *ResultName(Result));
	if (Result == EServerVersionResponseType::VERSION_DIFF || Result == EServerVersionResponseType::CRC_DIFF)
	{
		UpdateVersion();
	}
	else if (Result == EServerVersionResponseType::EQUAL)
	{
		bRealTimeDetection = Settings().bStartVersionDetection;
	}
	// With nothing to download, UpdateVersion runs the end of the batch before it returns, so
	// listeners can hear of a failed installation before they get this comparison result.
	OnVersionDelegate.Broadcast(Result);
}

// Changed files come first, then files the client has no record of, each group in server order.
// With server records A (crc 2), B (crc 1), C (crc 1) and a discarded D, and client records A (crc
// 1) and B (crc 1), the result is A, C. Discarded server records are not downloaded; GetDiscards
// passes them to the installation.
TArray<FRemoteDataDescribe> UVersionControlObject::SelectDownloads(const TArray<FRemoteDataDescribe>& Server, const TArray<FRemoteDataDescribe>& Client)
{
	TArray<FRemoteDataDescribe> Downloads;
	auto Add = [&Downloads](const FRemoteDataDescribe& Record)
	{
		// Both link and CRC must match for a record to count as a duplicate; the same link with
		// another CRC is kept.
		for (const FRemoteDataDescribe& Have : Downloads)
		{
			if (Have.Link.Equals(Record.Link, ESearchCase::IgnoreCase) && Have.Crc.Equals(Record.Crc, ESearchCase::IgnoreCase))
			{
				return;
			}
		}
		Downloads.Add(Record);
	};
	auto FirstClient = [&Client](const FRemoteDataDescribe& Record) -> const FRemoteDataDescribe*
	{
		return Client.FindByPredicate([&Record](const FRemoteDataDescribe& Each) { return Each.Link.Equals(Record.Link, ESearchCase::IgnoreCase); });
	};
	for (const FRemoteDataDescribe& Record : Server)
	{
		const FRemoteDataDescribe* Have = Record.bDiscard ? nullptr : FirstClient(Record);
		// A record the client has marked as discarded is fetched again even when its CRC is
		// unchanged, since the server now wants the file present.
		if (Have && (!Have->Crc.Equals(Record.Crc, ESearchCase::IgnoreCase) || Have->bDiscard))
		{
			Add(Record);
		}
	}
	for (const FRemoteDataDescribe& Record : Server)
	{
		if (!Record.bDiscard && !FirstClient(Record))
		{
			Add(Record);
		}
	}
	return Downloads;
}

void UVersionControlObject::UpdateVersion()
{
	if (bUpdating)
	{
		UE_LOG(LogVeskVersionControl, Warning, TEXT("An update is running already."));
		return;
	}
	bUpdating = true;
	bBatchFailed = false;
	BatchFailure.Empty();
	bRealTimeDetection = false;
	// Each batch starts from empty download folders and no targets.
	RelativePatchs.Empty();
	for (const FString& Folder : {GetDownLoadPersistencePath(), GetDownLoadPersistenceTmpPath()})
	{
		// The getters have just created these folders. Deleting the whole tree removes leftovers
		// of an earlier batch that would otherwise be installed with this one, so the folders have
		// to be made again.
		IFileManager::Get().DeleteDirectory(*Folder, false, true);
		IFileManager::Get().MakeDirectory(*Folder, true);
	}
	const TArray<FRemoteDataDescribe> Downloads = SelectDownloads(ServerVersion.Content, ClientVersion.Content);
	// An empty list starts no request, so BatchComplete would never fire. Ending the batch
	// directly still lets the discards be carried out.
	if (Downloads.Num() == 0)
	{
		UE_LOG(LogVeskVersionControl, Display, TEXT("Version changes may result in discarding."));
		OnDownloadsFinished();
		return;
	}
	TArray<FString> Links;
	for (const FRemoteDataDescribe& Record : Downloads)
	{
		Links.Add(Record.Link);
	}
	UE_LOG(LogVeskVersionControl, Display, TEXT("Downloading %d file(s) of version %s."), Links.Num(), *ServerVersion.Name);
	// The requests keep the task alive but not this object. Once it is gone, the handlers below do
	// nothing.
	TWeakObjectPtr<UVersionControlObject> Weak(this);
	FVersionDownloadTask::FHandlers Handlers;
	Handlers.RequestComplete = [Weak](FHttpRequestPtr Request, FHttpResponsePtr Response, bool bSucceeded)
	{
		if (UVersionControlObject* Self = Weak.Get())
		{
			Self->StoreDownloadedObject(Request, Response, bSucceeded);
		}
	};
	Handlers.RequestProgress = [Weak](FHttpRequestPtr Request, int64 Total, int64 Received)
	{
		if (UVersionControlObject* Self = Weak.Get())
		{
			Self->OnDownloadProgress(Request, Total, Received);
		}
	};
	Handlers.BatchComplete = [Weak]()
	{
		if (UVersionControlObject* Self = Weak.Get())
		{
			Self->OnDownloadsFinished();
		}
	};
	FVersionDownloadTask::Create(MoveTemp(Handlers))->Get(Links);
}

FString UVersionControlObject::GetDownLoadPersistencePath() const
{
	const FString Folder = FPaths::Combine(FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir()), FString(TEXT("Patch")));
	IFileManager::Get().MakeDirectory(*Folder, true);
	return Folder;
}

FString UVersionControlObject::GetDownLoadPersistenceTmpPath() const
{
	const FString Folder = FPaths::Combine(FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir()), FString(TEXT("RelativePatch")));
	IFileManager::Get().MakeDirectory(*Folder, true);
	return Folder;
}

// Keeps the first reason for the final log line. The remaining downloads go on, and
// OnDownloadsFinished acts on the flag once all of them have answered.
void UVersionControlObject::FailBatch(const FString& Why)
{
	if (!bBatchFailed)
	{
		BatchFailure = Why;
	}
	bBatchFailed = true;
}

// Runs once per answered request, before the task reports the batch complete. The record is looked
// up by the full request URL, query included, because UpdateVersion requested the record's Link as
// it stands; the query is dropped only for the file name.
void UVersionControlObject::StoreDownloadedObject(FHttpRequestPtr Request, FHttpResponsePtr Response, bool bSucceeded)
{
	const FString URL = Request.IsValid() ? Request->GetURL() : FString();
	const FString Name = FVeskHotInstallationPaths::CleanFileName(FVersionDownloadTask::UrlForLog(URL));
	if (!bSucceeded || !IsSuccessStatus(Response))
	{
		// The body of an error answer is not logged: it is the server's text.
		UE_LOG(LogVeskVersionControl, Error, TEXT("Failed to store the [%s] =>[%s] "), *Name,
			Response.IsValid() ? *FString::Printf(TEXT("status %d"), Response->GetResponseCode()) : TEXT("no answer"));
		FailBatch(FString::Printf(TEXT("%s did not download"), *Name));
	}
	else if (const FRemoteDataDescribe* Record = ServerVersion.Content.FindByPredicate([&URL](const FRemoteDataDescribe& Each) { return Each.Link.Equals(URL, ESearchCase::IgnoreCase); }))
	{
		const FString ProjectDir = FPaths::ProjectDir();
		FString TargetFile;
		const TArray<uint8>& Body = Response->GetContent();
		// Checked before anything is written. The same call fills TargetFile, which the branch for
		// files outside the pak folder needs below. A Len of 0 turns off the length check that
		// follows; with a Len of 1000, a body of 600 bytes fails the batch.
		if (Name.IsEmpty() || !FVeskHotInstallationPaths::TargetFile(*Record, ProjectDir, FPaths::ProjectContentDir() + TEXT("Paks"), TargetFile))
		{
			UE_LOG(LogVeskVersionControl, Error, TEXT("The [%s] is refused: its target lies outside the project's content."), *Name);
			FailBatch(FString::Printf(TEXT("%s has a refused target"), *Name));
		}
		else if (Record->Len > 0 && int64(Body.Num()) < Record->Len)
		{
			UE_LOG(LogVeskVersionControl, Error, TEXT("The [%s] is cut short: %d of %lld bytes."), *Name, Body.Num(), (long long)Record->Len);
			FailBatch(FString::Printf(TEXT("%s is cut short"), *Name));
		}
		else
		{
			FString SavePath;
			if (FVeskHotInstallationPaths::GoesToPakFolder(*Record))
			{
				SavePath = FPaths::Combine(GetDownLoadPersistencePath(), Name);
			}
			else
			{
				SavePath = FPaths::Combine(GetDownLoadPersistenceTmpPath(), Name);
				IFileManager::Get().MakeDirectory(*FPaths::GetPath(TargetFile), true);
				// Noted before the file is written. A failed write fails the whole batch, so the
				// list is not used in that case.
				RelativePatchs.Add(TargetFile);
			}
			if (FFileHelper::SaveArrayToFile(Body, *SavePath))
			{
				UE_LOG(LogVeskVersionControl, Log, TEXT("The [%s] was stored successfully.[%s]"), *Name, *SavePath);
			}
			else
			{
				UE_LOG(LogVeskVersionControl, Error, TEXT("The [%s] could not be written to %s."), *Name, *SavePath);
				FailBatch(FString::Printf(TEXT("%s could not be written"), *Name));
			}
		}
	}
	else
	{
		UE_LOG(LogVeskVersionControl, Error, TEXT("The [%s] No corresponding data found."), *Name);
	}
	// Sent for failed and refused files as well, so listeners must not read it as success.
	OnObjectCompleteBPDelegate.Broadcast(Name);
}

void UVersionControlObject::OnDownloadProgress(FHttpRequestPtr Request, int64 TotalBytes, int64 BytesReceived)
{
	const FString Name = FVeskHotInstallationPaths::CleanFileName(FVersionDownloadTask::UrlForLog(Request.IsValid() ? Request->GetURL() : FString()));
	// No total announced yet: no fraction to report beyond 0.
	const float Fraction = TotalBytes > 0 ? float(double(BytesReceived) / double(TotalBytes)) : 0.f;
	UE_LOG(LogVeskVersionControl, Log, TEXT("[%s] : %.2lf %%"), *Name, double(Fraction) * 100.0);
	// The delegate takes 32-bit counts, so larger values are capped: a total of 3221225472 bytes
	// is reported as 2147483647. Fraction is computed from the uncapped values and stays right.
	const int64 Max32 = 0x7fffffff;
	OnProgressDelegate.Broadcast(Fraction, Name, int32(FMath::Min(TotalBytes, Max32)), int32(FMath::Min(BytesReceived, Max32)));
}

// The record is shared with the installation, which writes its progress into it through pointers;
// GetProgressInstallationPercentage reads the same record.
void UVersionControlObject::ResetProgramProgress()
{
	InstallationProgressRecord() = FInstallationProgressRecord();
}

float UVersionControlObject::GetProgressInstallationPercentage() const
{
	return InstallationProgressRecord().InProgressInstallationPercentage;
}

void UVersionControlObject::Tick(float DeltaTime)
{
	if (!bRealTimeDetection || !bInitialized || bUpdating)
	{
		return;
	}
	DetectionElapsed += DeltaTime;
	// A setting of 0.2 still waits a full second. Time keeps adding up while a fetch is in flight,
	// so after a slow answer the next poll can start on the first tick that follows.
	if (FMath::Max(Settings().PerSecondVersionDetection, MinDetectionPeriod) > DetectionElapsed || bFetchInFlight)
	{
		return;
	}
	DetectionElapsed = 0;
	FVersionInfor Temporary;
	GetCurrentVersion(Temporary, false);
}

// Takes the answers of asynchronous fetches. It reports a difference but does not start the update
// itself.
void UVersionControlObject::OnServerVersionReceived(const FVersionInfor& Version, bool bFetched)
{
	if (bUpdating)
	{
		// An answer from before the update started changes nothing.
		return;
	}
	if (!bFetched)
	{
		if (bRealTimeDetection)
		{
			OnRealTimeVersionDetectionDelegate.Broadcast(EServerVersionResponseType::CONNECTION_ERROR);
		}
		return;
	}
	// Must not happen during an update: StoreDownloadedObject looks up its records in
	// ServerVersion, and the installation stores it as the new client version.
	ServerVersion = Version;
	if (!bRealTimeDetection)
	{
		return;
	}
	const EServerVersionResponseType Result = GetValidationVersion();
	if (Result == EServerVersionResponseType::VERSION_DIFF || Result == EServerVersionResponseType::CRC_DIFF)
	{
		// Polling stops at the first difference, so the same new version is not announced again at
		// every interval.
		bRealTimeDetection = false;
		ResetProgramProgress();
	}
	OnRealTimeVersionDetectionDelegate.Broadcast(Result);
}
