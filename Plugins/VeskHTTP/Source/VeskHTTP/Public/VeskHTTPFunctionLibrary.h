// Content's face of the HTTP request library: every function passes its
// arguments to the manager singleton, whose Blueprint forms register a new
// action per request. Content must call Tick every frame: it moves the
// requests on (unless paused) and drops the finished ones.
#pragma once

#include "CoreMinimal.h"
#include "VeskHTTPType.h"

UCLASS()
class UVeskHTTPFunctionLibrary : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UVeskHTTPFunctionLibrary, UObject)

public:
	UFUNCTION(BlueprintCallable) static bool GetObjectToLocal(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const FString& URL, const FString& SavePaths);
	UFUNCTION(BlueprintCallable) static bool GetObjectToMemory(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const FString& URL);
	UFUNCTION(BlueprintCallable) static void GetObjectsToLocal(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const TArray<FString>& URL, const FString& SavePaths);
	UFUNCTION(BlueprintCallable) static void GetObjectsToMemory(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const TArray<FString>& URL);
	UFUNCTION(BlueprintCallable) static bool PutObjectFromBuffer(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const FString& URL, const TArray<uint8>& Buffer);
	UFUNCTION(BlueprintCallable) static bool PutObjectFromString(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const FString& URL, const FString& InBuffer);
	// LocalPaths: one file.
	UFUNCTION(BlueprintCallable) static bool PutObjectFromLocal(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const FString& URL, const FString& LocalPaths);
	// LocalPaths: a folder; every file below it goes to URL/<file name>.
	UFUNCTION(BlueprintCallable) static bool PutObjectsFromLocal(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const FString& URL, const FString& LocalPaths);
	UFUNCTION(BlueprintCallable) static bool DeleteObject(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const FString& URL);
	UFUNCTION(BlueprintCallable) static void DeleteObjects(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const TArray<FString>& URL);
	// Sends InURL + "?" + InParam.
	UFUNCTION(BlueprintCallable) static bool PostRequest(const FString& InURL, const FString& InParam, const FVeskHTTPBPResponseDelegate& BPResponseDelegate);
	UFUNCTION(BlueprintCallable) static bool RequestByConentString(EVeskHTTPVerbType InType, const FString& InURL, const TMap<FString, FString>& InHeadMeta, const FString& InContent,
		const FVeskHTTPBPResponseDelegate& BPResponseDelegate);
	UFUNCTION(BlueprintCallable) static bool RequestByConentByte(EVeskHTTPVerbType InType, const FString& InURL, const TMap<FString, FString>& InHeadMeta, const TArray<uint8>& InBytes,
		const FVeskHTTPBPResponseDelegate& BPResponseDelegate);
	UFUNCTION(BlueprintCallable) static bool CancelByHandle(const FName& Handle);
	UFUNCTION(BlueprintCallable) static bool Cancel();
	UFUNCTION(BlueprintCallable) static void Pause();
	UFUNCTION(BlueprintCallable) static void Awaken();
	UFUNCTION(BlueprintPure) static FName GetHandleByLastExecutionRequest();
	UFUNCTION(BlueprintCallable) static void Tick(float DeltaTime);
};
