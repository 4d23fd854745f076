// The one process-wide manager of the HTTP request library: an action per
// call, registered under a handle (an FName of a new GUID's 32 hex digits,
// found without regard to case), kept until the library's Tick finds it
// completed.
//
// Content ticks it through the library every frame; Tick ticks the engine HTTP
// manager unless paused, then drops completed actions. The frame loop ticks
// the engine HTTP manager as well, so Pause holds back only this manager's
// own engine tick: requests still progress and complete on the frame loop's
// tick, and the library's Tick still drops them.
#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "HTTP/Core/VeskHttpActionRequest.h"
#include "Stats/Stats.h"
#include "UObject/NameTypes.h"

class FVeskHTTPManage
{
public:
	using FActionPtr = TSharedPtr<FVeskHttpActionRequest, ESPMode::ThreadSafe>;

	static FVeskHTTPManage* Get();
	static void Destroy();

	virtual bool IsTickable() const { return true; }
	virtual TStatId GetStatId() const;
	virtual ~FVeskHTTPManage();
	virtual void Tick(float DeltaTime);

	FActionPtr CreateAction(EHTTPRequestType Type);
	FName RegisterActionBP(EHTTPRequestType Type, const FVeskHttpSingleRequestCompleteDelegate& Complete, const FVeskHttpSingleRequestProgressDelegate& Progress,
		const FVeskHttpSingleRequestHeaderReceivedDelegate& HeaderReceived, const FAllRequestCompleteDelegate& AllComplete);
	FName RegisterAction(EHTTPRequestType Type, const FVeskHttpNativeCompleteDelegate& Complete, const FVeskHttpNativeProgressDelegate& Progress,
		const FVeskHttpNativeHeaderReceivedDelegate& HeaderReceived, const FVeskHttpNativeAllCompleteDelegate& AllComplete);
	TWeakPtr<FVeskHttpActionRequest, ESPMode::ThreadSafe> Find(const FName& Handle);

	// By handle.
	bool GetObjectToLocal(const FName& Handle, const FString& URL, const FString& SavePaths);
	bool GetObjectToMemory(const FName& Handle, const FString& URL, bool bSynchronous = false);
	void GetObjectsToLocal(const FName& Handle, const TArray<FString>& URL, const FString& SavePaths);
	void GetObjectsToMemory(const FName& Handle, const TArray<FString>& URL, bool bSynchronous = false);
	bool PutObjectFromBuffer(const FName& Handle, const FString& URL, const TArray<uint8>& Buffer);
	bool PutObjectFromString(const FName& Handle, const FString& URL, const FString& InBuffer, bool bSynchronous = false);
	bool PutObjectFromLocal(const FName& Handle, const FString& URL, const FString& LocalPaths, bool bSynchronous = false);
	bool PutObjectsFromLocal(const FName& Handle, const FString& URL, const FString& LocalPaths, bool bSynchronous = false);
	bool PutObjectFromStream(const FName& Handle, const FString& URL, TSharedRef<FArchive, ESPMode::ThreadSafe> Stream);
	bool DeleteObject(const FName& Handle, const FString& URL);
	void DeleteObjects(const FName& Handle, const TArray<FString>& URL);
	bool PostRequest(const FName& Handle, const FString& URL, bool bSynchronous = false);
	bool PostObjectFromLocal(const FName& Handle, const FString& URL, const FString& LocalPath, bool bSynchronous = false);
	bool RequestByConentString(const FName& Handle, EVeskHTTPVerbType InType, const FString& InURL, const TMap<FString, FString>& InHeadMeta, const FString& InContent);
	bool RequestByConentByte(const FName& Handle, EVeskHTTPVerbType InType, const FString& InURL, const TMap<FString, FString>& InHeadMeta, const TArray<uint8>& InBytes);

	// With a Blueprint bundle: a new action for the call.
	bool GetObjectToLocal(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const FString& URL, const FString& SavePaths);
	bool GetObjectToMemory(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const FString& URL, bool bSynchronous = false);
	void GetObjectsToLocal(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const TArray<FString>& URL, const FString& SavePaths);
	void GetObjectsToMemory(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const TArray<FString>& URL, bool bSynchronous = false);
	bool PutObjectFromBuffer(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const FString& URL, const TArray<uint8>& Buffer);
	bool PutObjectFromString(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const FString& URL, const FString& InBuffer, bool bSynchronous = false);
	bool PutObjectFromLocal(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const FString& URL, const FString& LocalPaths, bool bSynchronous = false);
	bool PutObjectsFromLocal(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const FString& URL, const FString& LocalPaths, bool bSynchronous = false);
	bool PutObjectFromStream(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const FString& URL, TSharedRef<FArchive, ESPMode::ThreadSafe> Stream);
	bool DeleteObject(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const FString& URL);
	void DeleteObjects(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const TArray<FString>& URL);
	// Sends InURL + "?" + InParam.
	bool PostRequest(const FString& InURL, const FString& InParam, const FVeskHTTPBPResponseDelegate& BPResponseDelegate, bool bSynchronous = false);
	bool RequestByConentString(EVeskHTTPVerbType InType, const FString& InURL, const TMap<FString, FString>& InHeadMeta, const FString& InContent, const FVeskHTTPBPResponseDelegate& BPResponseDelegate);
	bool RequestByConentByte(EVeskHTTPVerbType InType, const FString& InURL, const TMap<FString, FString>& InHeadMeta, const TArray<uint8>& InBytes, const FVeskHTTPBPResponseDelegate& BPResponseDelegate);

	// With a native bundle.
	bool GetObjectToLocal(const FVeskHttpNativeDelegates& NativeDelegates, const FString& URL, const FString& SavePaths);
	bool GetObjectToMemory(const FVeskHttpNativeDelegates& NativeDelegates, const FString& URL, bool bSynchronous = false);
	void GetObjectsToLocal(const FVeskHttpNativeDelegates& NativeDelegates, const TArray<FString>& URL, const FString& SavePaths);
	void GetObjectsToMemory(const FVeskHttpNativeDelegates& NativeDelegates, const TArray<FString>& URL, bool bSynchronous = false);
	bool PutObjectFromBuffer(const FVeskHttpNativeDelegates& NativeDelegates, const FString& URL, const TArray<uint8>& Buffer);
	bool PutObjectFromString(const FVeskHttpNativeDelegates& NativeDelegates, const FString& URL, const FString& InBuffer, bool bSynchronous = false);
	bool PutObjectFromLocal(const FVeskHttpNativeDelegates& NativeDelegates, const FString& URL, const FString& LocalPaths, bool bSynchronous = false);
	bool PutObjectsFromLocal(const FVeskHttpNativeDelegates& NativeDelegates, const FString& URL, const FString& LocalPaths, bool bSynchronous = false);
	bool PutObjectFromStream(const FVeskHttpNativeDelegates& NativeDelegates, const FString& URL, TSharedRef<FArchive, ESPMode::ThreadSafe> Stream);
	bool DeleteObject(const FVeskHttpNativeDelegates& NativeDelegates, const FString& URL);
	void DeleteObjects(const FVeskHttpNativeDelegates& NativeDelegates, const TArray<FString>& URL);
	bool PostRequest(const FString& InURL, const FString& InParam, const FVeskHttpNativeDelegates& NativeDelegates, bool bSynchronous = false);
	bool PostObjectFromLocal(const FVeskHttpNativeDelegates& NativeDelegates, const FString& URL, const FString& LocalPath, bool bSynchronous = false);
	bool RequestByConentString(EVeskHTTPVerbType InType, const FString& InURL, const TMap<FString, FString>& InHeadMeta, const FString& InContent, const FVeskHttpNativeDelegates& NativeDelegates);
	bool RequestByConentByte(EVeskHTTPVerbType InType, const FString& InURL, const TMap<FString, FString>& InHeadMeta, const TArray<uint8>& InBytes, const FVeskHttpNativeDelegates& NativeDelegates);

	// Cancels every registered action (the ones registered meanwhile by a
	// callback are left alone); true when each cancel answered true.
	bool Cancel();
	bool CancelByHandle(const FName& Handle);
	bool Suspend(const FName& Handle);
	void Pause() { bPause = true; }
	void Awaken() { bPause = false; }
	bool IsPaused() const { return bPause; }
	FName GetHandleByLastExecutionRequest() const { return LastHandle; }
	int32 GetNumActions() const;

private:
	FVeskHTTPManage() = default;

	FName Register(EHTTPRequestType Type, const FVeskHTTPBPResponseDelegate& BPResponseDelegate);
	FName Register(EHTTPRequestType Type, const FVeskHttpNativeDelegates& NativeDelegates);
	FName AddAction(const FActionPtr& Action);
	// Under the lock: logs Line, creates the action and copies Bundle into its Member.
	template <typename BundleType>
	FName RegisterBundle(EHTTPRequestType Type, const TCHAR* Line, BundleType FVeskHttpActionRequest::*Member, const BundleType& Bundle);
	// The live action of the handle; logs the handle that was not found when bWarn.
	FActionPtr Pin(const FName& Handle, bool bWarn = true);
	void TickLocked(float DeltaTime);

	TMap<FName, FActionPtr> RequestMap;
	bool bPause = false;
	FName LastHandle;
	mutable FCriticalSection Mutex;
	// Ticks running on the stack (a callback may tick again), and a Destroy
	// that came from inside one of them.
	int32 TickDepth = 0;
	bool bDeletePending = false;

	static FVeskHTTPManage* Singleton;
};
