// The hot update's controller, created and driven by content: keeps the
// client's version (Saved/.Vesk/ClientVersion.con) and the server's, compares
// them, downloads what changed and hands it to the installation; while the
// versions are equal it can poll the server at a fixed period.
#pragma once

#include "CoreMinimal.h"
#include "Interfaces/IHttpRequest.h"
#include "Tickable.h"
#include "UObject/Object.h"
#include "UObject/ScriptDelegates.h"
#include "VeskHotObject.h"

UENUM(BlueprintType)
enum class EServerVersionResponseType : uint8
{
	VERSION_DIFF = 0,
	CRC_DIFF = 1,
	EQUAL = 2,
	// The server version could not be fetched (no answer, an error status, a
	// body that is no version file), or a download batch failed.
	CONNECTION_ERROR = 3,
	MAX = 4,
};
VESK_ENUM(EServerVersionResponseType, VERSION_DIFF, CRC_DIFF, EQUAL, CONNECTION_ERROR, MAX)

DECLARE_DYNAMIC_MULTICAST_DELEGATE_FourParams(ProgressBPDelegate, float, InPercentage, FString, InContent, int32, TotalBytes, int32, BytesReceived);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(VersionBPDelegate, EServerVersionResponseType, InPercentage);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(ObjectCompleteBPDelegate, FString, InName);

struct FVersionFetchState;

UCLASS(BlueprintType)
class UVersionControlObject : public UObject, public FTickableGameObject
{
	GENERATED_BODY()
	VESK_CLASS(UVersionControlObject, UObject)

public:
	UPROPERTY(BlueprintAssignable) ProgressBPDelegate OnProgressDelegate;
	UPROPERTY(BlueprintAssignable) VersionBPDelegate OnVersionDelegate;
	UPROPERTY(BlueprintAssignable) VersionBPDelegate OnRealTimeVersionDetectionDelegate;
	UPROPERTY(BlueprintAssignable) ObjectCompleteBPDelegate OnObjectCompleteBPDelegate;

	UFUNCTION(BlueprintCallable) static UVersionControlObject* CreateObject(UClass* InClass, UObject* InParent);

	UFUNCTION(BlueprintCallable) void InitVersionControlObject();
	UFUNCTION(BlueprintCallable) void DeserializationClientVersion();
	UFUNCTION(BlueprintCallable) void SerializeClientVersion();
	UFUNCTION(BlueprintCallable) FString GetClientVersionPosition() const;
	UFUNCTION(BlueprintCallable) FString GetClientVersionName() const { return ClientVersion.Name; }
	UFUNCTION(BlueprintCallable) FString GetServerVersionName() const { return ServerVersion.Name; }
	UFUNCTION(BlueprintCallable) void SetServerVersion(const FVersionInfor& InServerVersion) { ServerVersion = InServerVersion; }
	UFUNCTION(BlueprintCallable) virtual bool InitVersion();
	UFUNCTION(BlueprintCallable) bool GetCurrentVersion(FVersionInfor& OutVersion, bool bSynchronous);
	UFUNCTION(BlueprintCallable) void UpdateVersion();
	UFUNCTION(BlueprintCallable) void ResetProgramProgress();
	UFUNCTION(BlueprintPure) float GetProgressInstallationPercentage() const;

	// FTickableGameObject
	virtual void Tick(float DeltaTime) override;
	virtual bool IsTickable() const override { return true; }
	virtual TStatId GetStatId() const override { return TStatId(); }

	// The end of an asynchronous version fetch: Version is a version file
	// that was read; a failed fetch arrives as bFetched false.
	void OnServerVersionReceived(const FVersionInfor& Version, bool bFetched = true);

	// The server version URL as composed from the settings.
	static FString ComposeServerVersionURL(const FString& LinkURL, bool bHttps, const FString& PakPlatform, const FString& ServerVersionName);
	// The engine's string path join.
	static FString PathJoin(const FString& Left, const FString& Right);
	// Which server records to download: changed ones first, then new ones;
	// discarded ones never; one per Link and Crc.
	static TArray<FRemoteDataDescribe> SelectDownloads(const TArray<FRemoteDataDescribe>& Server, const TArray<FRemoteDataDescribe>& Client);
	// The installer's arguments, one element per named argument; false (and
	// no arguments) when a value holds its list separator.
	static bool BuildInstallerArguments(const FString& RelativePatchFolder, const FString& PatchFolder, const FString& PakFolder, const FString& ClientExecutable,
		uint32 ProcessId, const TArray<FRemoteDataDescribe>& Discards, const FString& ProjectFolder, const FString& LinkURL, const TArray<FString>& RelativePatchs,
		TArray<FString>& OutArguments);

	const FVersionInfor& GetClientVersion() const { return ClientVersion; }
	const FVersionInfor& GetServerVersion() const { return ServerVersion; }
	const TArray<FString>& GetRelativePatchs() const { return RelativePatchs; }
	bool IsUpdating() const { return bUpdating; }
	bool IsRealTimeDetectionOn() const { return bRealTimeDetection; }

protected:
	UFUNCTION(BlueprintCallable) EServerVersionResponseType GetValidationVersion() const;
	UFUNCTION(BlueprintCallable) void IterativeUpdating();
	UFUNCTION(BlueprintCallable) FString GetDownLoadPersistencePath() const;
	UFUNCTION(BlueprintCallable) FString GetDownLoadPersistenceTmpPath() const;
	UFUNCTION(BlueprintCallable) bool CallInstallationProgress();
	UFUNCTION(BlueprintCallable) bool ExecuteInstallationProgressByUninstallAll();
	UFUNCTION(BlueprintCallable) bool UnLoadAllPak();
	UFUNCTION(BlueprintCallable) bool LoadAllPakCache();

public:
	// Download handlers (bound by UpdateVersion) and the batch's end.
	void StoreDownloadedObject(FHttpRequestPtr Request, FHttpResponsePtr Response, bool bSucceeded);
	void OnDownloadProgress(FHttpRequestPtr Request, int64 TotalBytes, int64 BytesReceived);
	void OnDownloadHeader(FHttpRequestPtr Request, const FString& HeaderName, const FString& HeaderValue) {}
	void OnDownloadsFinished();

private:
	void FailBatch(const FString& Why);
	TArray<FRemoteDataDescribe> GetDiscards() const;

	FVersionInfor ClientVersion;
	FVersionInfor ServerVersion;
	bool bInitialized = false;
	bool bRealTimeDetection = false;
	float DetectionElapsed = 0;
	TArray<FString> RelativePatchs;
	TArray<FString> PakCache;
	// One batch at a time; a batch with any failed file installs nothing.
	bool bUpdating = false;
	bool bBatchFailed = false;
	FString BatchFailure;
	// At most one version fetch in flight.
	bool bFetchInFlight = false;
};
