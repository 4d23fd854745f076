/*
 * Keeps the live actions in RequestMap under generated handles and routes each call to one of
 * them. A call with a delegate bundle registers an action first and then uses the by-handle form,
 * which pins the action and starts its request. Tick pumps the engine's HTTP manager, where
 * completions may run, and then drops the actions marked bCompleted. Mutex guards the map, while
 * TickDepth and bDeletePending let a callback destroy the manager during its own Tick.
 */
#include "VeskHTTPManage.h"

#include "HTTP/VeskHttpActionMultpleRequest.h"
#include "HTTP/VeskHttpActionSingleRequest.h"
#include "HttpManager.h"
#include "HttpModule.h"
#include "Misc/Guid.h"
#include "Serialization/Archive.h"

// Set by Get and cleared by Destroy. A manager waiting for its Tick to delete it is no longer
// reachable from here.
FVeskHTTPManage* FVeskHTTPManage::Singleton = nullptr;

FVeskHTTPManage* FVeskHTTPManage::Get()
{
	// Made on first use, and made anew after a Destroy, so a pointer from Get must not be kept
	// across a Destroy.
	if (!Singleton)
	{
		Singleton = new FVeskHTTPManage();
		UE_LOG(LogVeskHTTP, Log, TEXT("Get HTTP management"));
	}
	return Singleton;
}

void FVeskHTTPManage::Destroy()
{
	FVeskHTTPManage* Manager = Singleton;
	// Reads Singleton instead of calling Get, so destroying twice, or before first use, does
	// nothing and creates no manager.
	if (!Manager)
	{
		return;
	}
	// Cleared first: a callback that runs while the actions go finds no
	// manager being torn down, and a Get from there makes a fresh one.
	Singleton = nullptr;
	TMap<FName, FActionPtr> Actions;
	{
		// When Destroy runs inside a callback of Tick, this thread already holds the lock;
		// FScopeLock's critical section is recursive, so taking it again does not block.
		FScopeLock Lock(&Manager->Mutex);
		Actions = MoveTemp(Manager->RequestMap);
		Manager->RequestMap.Empty();
	}
	// The actions go outside the lock: their wrappers release their engine
	// requests, whose handlers are bound weakly and so are dropped.
	Actions.Empty();
	UE_LOG(LogVeskHTTP, Log, TEXT("delete HTTP management"));
	// Deleting now would free the mutex and the map while the running Tick still uses them.
	if (Manager->TickDepth > 0)
	{
		// Destroyed from a callback inside its own Tick: that Tick deletes it on its way out.
		Manager->bDeletePending = true;
		return;
	}
	delete Manager;
}

FVeskHTTPManage::~FVeskHTTPManage() = default;

TStatId FVeskHTTPManage::GetStatId() const
{
	// Declares a cycle stat for the manager in the Tickables group and returns its id.
	RETURN_QUICK_DECLARE_CYCLE_STAT(FVeskHTTPManage, STATGROUP_Tickables);
}

void FVeskHTTPManage::Tick(float DeltaTime)
{
	{
		// Held for the whole pass, callbacks included. A callback on this thread can re-enter the
		// manager, but another thread that calls Find or registers an action waits until the pass
		// ends.
		FScopeLock Lock(&Mutex);
		// A depth and not a flag, because a callback may call Tick again. If it also destroys the
		// manager, the inner Tick leaves with depth 1 and deletes nothing; the outer one reaches 0
		// and deletes.
		++TickDepth;
		TickLocked(DeltaTime);
		--TickDepth;
	}
	// Checked after the scope above has released the lock, because the delete destroys the mutex
	// as well. No member may be touched after it.
	if (bDeletePending && TickDepth == 0)
	{
		delete this;
	}
}

void FVeskHTTPManage::TickLocked(float DeltaTime)
{
	// A pause skips only this pump. The sweep below still runs, so actions that are already
	// completed go away while paused.
	if (!bPause)
	{
		// Completion handlers can run in here and may register actions, start requests or call
		// Destroy, so nothing read from the map before this line may be relied on after it.
		FHttpModule::Get().GetHttpManager().Tick(DeltaTime);
	}
	// A callback has destroyed the manager. Destroy has already taken the actions out of the map,
	// so only the delete in Tick is left.
	if (bDeletePending)
	{
		return;
	}
	// Handles are collected first, because removing entries while the range loop walks the map
	// would break the iteration.
	TArray<FName> Completed;
	for (const TPair<FName, FActionPtr>& Pair : RequestMap)
	{
		// An action with bCompleted unset stays, including one that was registered but has not
		// been given a request yet.
		if (Pair.Value && Pair.Value->bCompleted)
		{
			Completed.Add(Pair.Key);
		}
	}
	for (const FName& Handle : Completed)
	{
		// Taken out of the map before it goes, so its destruction sees a whole map.
		FActionPtr Action;
		RequestMap.RemoveAndCopyValue(Handle, Action);
		UE_LOG(LogVeskHTTP, Log, TEXT("Remove request %s from tick"), *Handle.ToString());
		// Gives up the reference taken from the map. A caller that has the action pinned at this
		// moment keeps it alive until its call returns.
		Action.Reset();
	}
}

int32 FVeskHTTPManage::GetNumActions() const
{
	// Completed actions count too until the next Tick sweeps them.
	FScopeLock Lock(&Mutex);
	return RequestMap.Num();
}

FVeskHTTPManage::FActionPtr FVeskHTTPManage::CreateAction(EHTTPRequestType Type)
{
	// The kind chosen here decides which overrides a handle answers to: single for one URL or
	// file, multiple for lists and folders. A value outside the enum gives a null pointer, which
	// RegisterBundle turns into NAME_None.
	switch (Type)
	{
	case EHTTPRequestType::SINGLE:
		UE_LOG(LogVeskHTTP, Log, TEXT("Action to create a single HTTP request"));
		return FActionPtr(new FVeskHttpActionSingleRequest());
	case EHTTPRequestType::MULTPLE:
		UE_LOG(LogVeskHTTP, Log, TEXT("Action to create a multple HTTP request"));
		return FActionPtr(new FVeskHttpActionMultpleRequest());
	}
	return FActionPtr();
}

// Takes no lock itself: the caller must hold Mutex, as RegisterBundle does.
FName FVeskHTTPManage::AddAction(const FActionPtr& Action)
{
	// A fresh GUID written as 32 hexadecimal digits, so handles do not collide and are not reused
	// after an action is dropped.
	const FName Handle(FGuid::NewGuid().ToString(EGuidFormats::Digits));
	RequestMap.Add(Handle, Action);
	return Handle;
}

// Shared by the Blueprint and C++ registrations. Member selects the action's delegate field that
// receives the bundle, and BundleType follows from it, so a bundle cannot land in the wrong field.
template <typename BundleType>
FName FVeskHTTPManage::RegisterBundle(EHTTPRequestType Type, const TCHAR* Line, BundleType FVeskHttpActionRequest::*Member, const BundleType& Bundle)
{
	// Covers creation and insertion together. The bundle is stored before the action enters the
	// map, so whoever finds the handle finds its delegates in place.
	FScopeLock Lock(&Mutex);
	UE_LOG(LogVeskHTTP, Log, Line);
	const FActionPtr Action = CreateAction(Type);
	if (!Action)
	{
		// Nothing was added to the map, and a later call with NAME_None finds no action and fails.
		return NAME_None;
	}
	(*Action).*Member = Bundle;
	return AddAction(Action);
}

FName FVeskHTTPManage::RegisterActionBP(EHTTPRequestType Type, const FVeskHttpSingleRequestCompleteDelegate& Complete, const FVeskHttpSingleRequestProgressDelegate& Progress,
	const FVeskHttpSingleRequestHeaderReceivedDelegate& HeaderReceived, const FAllRequestCompleteDelegate& AllComplete)
{
	// Packs the four delegates into the bundle that the action stores. The log line and the field
	// are all that separate this from the C++ registration.
	FVeskHTTPBPResponseDelegate Bundle;
	Bundle.VeskHttpRequestCompleteDelegate = Complete;
	Bundle.VeskHttpRequestProgressDelegate = Progress;
	Bundle.VeskHttpRequestHeaderReceivedDelegate = HeaderReceived;
	Bundle.AllRequestCompleteDelegate = AllComplete;
	return RegisterBundle(Type, TEXT("Start registering single BP agent."), &FVeskHttpActionRequest::BPResponseDelegate, Bundle);
}

FName FVeskHTTPManage::RegisterAction(EHTTPRequestType Type, const FVeskHttpNativeCompleteDelegate& Complete, const FVeskHttpNativeProgressDelegate& Progress,
	const FVeskHttpNativeHeaderReceivedDelegate& HeaderReceived, const FVeskHttpNativeAllCompleteDelegate& AllComplete)
{
	FVeskHttpNativeDelegates Bundle;
	Bundle.CompleteDelegate = Complete;
	Bundle.ProgressDelegate = Progress;
	Bundle.HeaderReceivedDelegate = HeaderReceived;
	Bundle.AllCompleteDelegate = AllComplete;
	// Fills NativeResponseDelegate and leaves the action's BPResponseDelegate at its default;
	// RegisterActionBP does the reverse.
	return RegisterBundle(Type, TEXT("Start registering single C++ agent."), &FVeskHttpActionRequest::NativeResponseDelegate, Bundle);
}

FName FVeskHTTPManage::Register(EHTTPRequestType Type, const FVeskHTTPBPResponseDelegate& Bundle)
{
	const FName Handle = RegisterActionBP(Type, Bundle.VeskHttpRequestCompleteDelegate, Bundle.VeskHttpRequestProgressDelegate, Bundle.VeskHttpRequestHeaderReceivedDelegate, Bundle.AllRequestCompleteDelegate);
	// Only the two Register overloads record the last handle. An action made directly through
	// RegisterActionBP or RegisterAction leaves it unchanged, while a failed registration here
	// sets it to NAME_None.
	LastHandle = Handle;
	return Handle;
}

FName FVeskHTTPManage::Register(EHTTPRequestType Type, const FVeskHttpNativeDelegates& Bundle)
{
	const FName Handle = RegisterAction(Type, Bundle.CompleteDelegate, Bundle.ProgressDelegate, Bundle.HeaderReceivedDelegate, Bundle.AllCompleteDelegate);
	LastHandle = Handle;
	return Handle;
}

TWeakPtr<FVeskHttpActionRequest, ESPMode::ThreadSafe> FVeskHTTPManage::Find(const FName& Handle)
{
	FScopeLock Lock(&Mutex);
	// A linear scan over the actions, with the lock held until the result has been built.
	for (const TPair<FName, FActionPtr>& Pair : RequestMap)
	{
		if (Pair.Key == Handle)
		{
			UE_LOG(LogVeskHTTP, Log, TEXT("Http Find at %s"), *Pair.Key.ToString());
			// Returned as a weak pointer, so the map stays the owner and a result kept for long
			// may expire once Tick drops the action.
			return Pair.Value;
		}
	}
	return TWeakPtr<FVeskHttpActionRequest, ESPMode::ThreadSafe>();
}

FVeskHTTPManage::FActionPtr FVeskHTTPManage::Pin(const FName& Handle, bool bWarn)
{
	// The strong reference keeps the action alive for the caller's whole call, even if a callback
	// or a Tick removes it from the map meanwhile. The lock is already released here, so the
	// request itself starts outside it.
	FActionPtr Action = Find(Handle).Pin();
	if (!Action && bWarn)
	{
		UE_LOG(LogVeskHTTP, Warning, TEXT("The handle was not found [%s]"), *Handle.ToString());
	}
	return Action;
}

// By handle. ------------------------------------------------------------------

bool FVeskHTTPManage::GetObjectToLocal(const FName& Handle, const FString& URL, const FString& SavePaths)
{
	const FActionPtr Action = Pin(Handle);
	// False covers both an unknown handle and an action that could not start its request; only the
	// first is logged by Pin.
	return Action && Action->GetObjectToLocal(URL, SavePaths);
}

bool FVeskHTTPManage::GetObjectToMemory(const FName& Handle, const FString& URL, bool bSynchronous)
{
	const FActionPtr Action = Pin(Handle);
	if (!Action)
	{
		return false;
	}
	// Set before the call, because the action looks at the mode while starting: a synchronous
	// request is flushed before the call returns. The forms without bSynchronous leave the mode as
	// it is, so a reused handle keeps the one set last.
	Action->bAsynchronous = !bSynchronous;
	return Action->GetObjectToMemory(URL);
}

void FVeskHTTPManage::GetObjectsToLocal(const FName& Handle, const TArray<FString>& URL, const FString& SavePaths)
{
	// With nothing to return, an unknown handle shows only as Pin's warning.
	if (const FActionPtr Action = Pin(Handle))
	{
		Action->GetObjectsToLocal(URL, SavePaths);
	}
}

void FVeskHTTPManage::GetObjectsToMemory(const FName& Handle, const TArray<FString>& URL, bool bSynchronous)
{
	if (const FActionPtr Action = Pin(Handle))
	{
		Action->bAsynchronous = !bSynchronous;
		Action->GetObjectsToMemory(URL);
	}
}

bool FVeskHTTPManage::PutObjectFromBuffer(const FName& Handle, const FString& URL, const TArray<uint8>& Buffer)
{
	const FActionPtr Action = Pin(Handle);
	return Action && Action->PutObjectFromBuffer(URL, Buffer);
}

bool FVeskHTTPManage::PutObjectFromString(const FName& Handle, const FString& URL, const FString& InBuffer, bool bSynchronous)
{
	const FActionPtr Action = Pin(Handle);
	if (!Action)
	{
		return false;
	}
	Action->bAsynchronous = !bSynchronous;
	return Action->PutObjectFromString(URL, InBuffer);
}

bool FVeskHTTPManage::PutObjectFromLocal(const FName& Handle, const FString& URL, const FString& LocalPaths, bool bSynchronous)
{
	const FActionPtr Action = Pin(Handle);
	if (!Action)
	{
		return false;
	}
	Action->bAsynchronous = !bSynchronous;
	return Action->PutObjectFromLocal(URL, LocalPaths);
}

bool FVeskHTTPManage::PutObjectsFromLocal(const FName& Handle, const FString& URL, const FString& LocalPaths, bool bSynchronous)
{
	// The same call as for one file; the action behind the handle makes the difference. A multiple
	// action walks the folder, while a single one loads LocalPaths as one file.
	return PutObjectFromLocal(Handle, URL, LocalPaths, bSynchronous);
}

bool FVeskHTTPManage::PutObjectFromStream(const FName& Handle, const FString& URL, TSharedRef<FArchive, ESPMode::ThreadSafe> Stream)
{
	const FActionPtr Action = Pin(Handle);
	// The mode of the action is left alone, and the archive is passed on by shared reference
	// without being read here.
	return Action && Action->PutObjectFromStream(URL, Stream);
}

bool FVeskHTTPManage::DeleteObject(const FName& Handle, const FString& URL)
{
	const FActionPtr Action = Pin(Handle);
	return Action && Action->DeleteObject(URL);
}

void FVeskHTTPManage::DeleteObjects(const FName& Handle, const TArray<FString>& URL)
{
	if (const FActionPtr Action = Pin(Handle))
	{
		Action->DeleteObjects(URL);
	}
}

bool FVeskHTTPManage::PostRequest(const FName& Handle, const FString& URL, bool bSynchronous)
{
	const FActionPtr Action = Pin(Handle);
	if (!Action)
	{
		return false;
	}
	Action->bAsynchronous = !bSynchronous;
	// URL must already contain its parameters; the bundle form below joins them before it comes
	// here.
	return Action->PostRequest(URL);
}

bool FVeskHTTPManage::PostObjectFromLocal(const FName& Handle, const FString& URL, const FString& LocalPath, bool bSynchronous)
{
	const FActionPtr Action = Pin(Handle);
	if (!Action)
	{
		return false;
	}
	Action->bAsynchronous = !bSynchronous;
	// A file that cannot be read gives false, and the single action marks itself completed so that
	// the next Tick drops it.
	return Action->PostObjectFromLocal(URL, LocalPath);
}

bool FVeskHTTPManage::RequestByConentString(const FName& Handle, EVeskHTTPVerbType InType, const FString& InURL, const TMap<FString, FString>& InHeadMeta, const FString& InContent)
{
	const FActionPtr Action = Pin(Handle);
	// Verb, headers and body pass through unchanged; the wrapper the action creates applies them.
	return Action && Action->RequestByConentString(InType, InURL, InHeadMeta, InContent);
}

bool FVeskHTTPManage::RequestByConentByte(const FName& Handle, EVeskHTTPVerbType InType, const FString& InURL, const TMap<FString, FString>& InHeadMeta, const TArray<uint8>& InBytes)
{
	const FActionPtr Action = Pin(Handle);
	return Action && Action->RequestByConentByte(InType, InURL, InHeadMeta, InBytes);
}

// With a bundle: register, then the by-handle form. ---------------------------

#define VESK_HTTP_BUNDLE_FORMS(BundleType, BundleName)                                                                                        \
	bool FVeskHTTPManage::GetObjectToLocal(const BundleType& BundleName, const FString& URL, const FString& SavePaths)                         \
	{                                                                                                                                         \
		return GetObjectToLocal(Register(EHTTPRequestType::SINGLE, BundleName), URL, SavePaths);                                              \
	}                                                                                                                                         \
	bool FVeskHTTPManage::GetObjectToMemory(const BundleType& BundleName, const FString& URL, bool bSynchronous)                              \
	{                                                                                                                                         \
		return GetObjectToMemory(Register(EHTTPRequestType::SINGLE, BundleName), URL, bSynchronous);                                          \
	}                                                                                                                                         \
	void FVeskHTTPManage::GetObjectsToLocal(const BundleType& BundleName, const TArray<FString>& URL, const FString& SavePaths)                \
	{                                                                                                                                         \
		GetObjectsToLocal(Register(EHTTPRequestType::MULTPLE, BundleName), URL, SavePaths);                                                   \
	}                                                                                                                                         \
	void FVeskHTTPManage::GetObjectsToMemory(const BundleType& BundleName, const TArray<FString>& URL, bool bSynchronous)                     \
	{                                                                                                                                         \
		GetObjectsToMemory(Register(EHTTPRequestType::MULTPLE, BundleName), URL, bSynchronous);                                               \
	}                                                                                                                                         \
	bool FVeskHTTPManage::PutObjectFromBuffer(const BundleType& BundleName, const FString& URL, const TArray<uint8>& Buffer)                  \
	{                                                                                                                                         \
		return PutObjectFromBuffer(Register(EHTTPRequestType::SINGLE, BundleName), URL, Buffer);                                             \
	}                                                                                                                                         \
	bool FVeskHTTPManage::PutObjectFromString(const BundleType& BundleName, const FString& URL, const FString& InBuffer, bool bSynchronous)   \
	{                                                                                                                                         \
		return PutObjectFromString(Register(EHTTPRequestType::SINGLE, BundleName), URL, InBuffer, bSynchronous);                              \
	}                                                                                                                                         \
	bool FVeskHTTPManage::PutObjectFromLocal(const BundleType& BundleName, const FString& URL, const FString& LocalPaths, bool bSynchronous)  \
	{                                                                                                                                         \
		return PutObjectFromLocal(Register(EHTTPRequestType::SINGLE, BundleName), URL, LocalPaths, bSynchronous);                             \
	}                                                                                                                                         \
	bool FVeskHTTPManage::PutObjectsFromLocal(const BundleType& BundleName, const FString& URL, const FString& LocalPaths, bool bSynchronous) \
	{                                                                                                                                         \
		return PutObjectsFromLocal(Register(EHTTPRequestType::MULTPLE, BundleName), URL, LocalPaths, bSynchronous);                           \
	}                                                                                                                                         \
	bool FVeskHTTPManage::PutObjectFromStream(const BundleType& BundleName, const FString& URL, TSharedRef<FArchive, ESPMode::ThreadSafe> Stream) \
	{                                                                                                                                         \
		return PutObjectFromStream(Register(EHTTPRequestType::SINGLE, BundleName), URL, Stream);                                              \
	}                                                                                                                                         \
	bool FVeskHTTPManage::DeleteObject(const BundleType& BundleName, const FString& URL)                                                      \
	{                                                                                                                                         \
		return DeleteObject(Register(EHTTPRequestType::SINGLE, BundleName), URL);                                                             \
	}                                                                                                                                         \
	void FVeskHTTPManage::DeleteObjects(const BundleType& BundleName, const TArray<FString>& URL)                                             \
	{                                                                                                                                         \
		DeleteObjects(Register(EHTTPRequestType::MULTPLE, BundleName), URL);                                                                  \
	}                                                                                                                                         \
	bool FVeskHTTPManage::PostRequest(const FString& InURL, const FString& InParam, const BundleType& BundleName, bool bSynchronous)          \
	{                                                                                                                                         \
		return PostRequest(Register(EHTTPRequestType::SINGLE, BundleName), InURL + TEXT("?") + InParam, bSynchronous);                        \
	}                                                                                                                                         \
	bool FVeskHTTPManage::RequestByConentString(EVeskHTTPVerbType InType, const FString& InURL, const TMap<FString, FString>& InHeadMeta,     \
		const FString& InContent, const BundleType& BundleName)                                                                               \
	{                                                                                                                                         \
		return RequestByConentString(Register(EHTTPRequestType::SINGLE, BundleName), InType, InURL, InHeadMeta, InContent);                  \
	}                                                                                                                                         \
	bool FVeskHTTPManage::RequestByConentByte(EVeskHTTPVerbType InType, const FString& InURL, const TMap<FString, FString>& InHeadMeta,       \
		const TArray<uint8>& InBytes, const BundleType& BundleName)                                                                           \
	{                                                                                                                                         \
		return RequestByConentByte(Register(EHTTPRequestType::SINGLE, BundleName), InType, InURL, InHeadMeta, InBytes);                      \
	}

// Expands the same set of methods for each bundle type, so a change in the macro reaches both.
// List and folder forms register a multiple action, the rest a single one. PostRequest joins its
// strings: URL a with parameters k=1 becomes a?k=1, and empty parameters still leave a? behind. If
// registration fails, the handle is NAME_None and the by-handle form returns without starting a
// request.
VESK_HTTP_BUNDLE_FORMS(FVeskHTTPBPResponseDelegate, BPResponseDelegate)
VESK_HTTP_BUNDLE_FORMS(FVeskHttpNativeDelegates, NativeDelegates)
#undef VESK_HTTP_BUNDLE_FORMS

bool FVeskHTTPManage::PostObjectFromLocal(const FVeskHttpNativeDelegates& NativeDelegates, const FString& URL, const FString& LocalPath, bool bSynchronous)
{
	// Outside the macro, so this form exists for C++ delegates only.
	return PostObjectFromLocal(Register(EHTTPRequestType::SINGLE, NativeDelegates), URL, LocalPath, bSynchronous);
}

// The rest. -------------------------------------------------------------------

bool FVeskHTTPManage::Cancel()
{
	// A snapshot: a callback that runs inside a Cancel may register or drop actions.
	TArray<FActionPtr> Actions;
	{
		// Held only while the references are copied. They keep each action alive through the loop
		// below, even if a callback empties the map.
		FScopeLock Lock(&Mutex);
		for (const TPair<FName, FActionPtr>& Pair : RequestMap)
		{
			Actions.Add(Pair.Value);
		}
	}
	// With no actions the result stays true.
	bool bAll = true;
	for (const FActionPtr& Action : Actions)
	{
		// The &= does not short-circuit, so every action is asked even after one has failed: true,
		// false, true gives false, yet the third is cancelled too. A single action that never
		// started a request answers false.
		bAll &= Action->Cancel();
	}
	return bAll;
}

bool FVeskHTTPManage::CancelByHandle(const FName& Handle)
{
	// No warning for a missing handle, since an action that completed earlier may already have
	// been swept; the caller just gets false.
	const FActionPtr Action = Pin(Handle, false);
	return Action && Action->Cancel();
}

bool FVeskHTTPManage::Suspend(const FName& Handle)
{
	const FActionPtr Action = Pin(Handle, false);
	// Both kinds of action that CreateAction makes answer false, the same result as for an unknown
	// handle.
	return Action && Action->Suspend();
}
