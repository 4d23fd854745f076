/*
 * Static entry points that forward to the one manager and keep no state themselves. A request call
 * passes its delegate bundle on; the manager registers an action for it, starts the request and
 * later reports through the bundle. No handle is returned, so a caller who wants to cancel one
 * action must ask for the last handle right after starting it. Every call goes through Get, which
 * creates the manager if there is none, even for Cancel or Tick.
 */
#include "VeskHTTPFunctionLibrary.h"

#include "VeskHTTPManage.h"

// Lists the functions below by name, so a function that is added or renamed here needs its entry
// changed too.
IMPLEMENT_VESK_CLASS(UVeskHTTPFunctionLibrary, "/Script/VeskHTTP")
{
	VESK_FUNCTION(GetObjectToLocal);
	VESK_FUNCTION(GetObjectToMemory);
	VESK_FUNCTION(GetObjectsToLocal);
	VESK_FUNCTION(GetObjectsToMemory);
	VESK_FUNCTION(PutObjectFromBuffer);
	VESK_FUNCTION(PutObjectFromString);
	VESK_FUNCTION(PutObjectFromLocal);
	VESK_FUNCTION(PutObjectsFromLocal);
	VESK_FUNCTION(DeleteObject);
	VESK_FUNCTION(DeleteObjects);
	VESK_FUNCTION(PostRequest);
	VESK_FUNCTION(RequestByConentString);
	VESK_FUNCTION(RequestByConentByte);
	VESK_FUNCTION(CancelByHandle);
	VESK_FUNCTION(Cancel);
	VESK_FUNCTION(Pause);
	VESK_FUNCTION(Awaken);
	VESK_FUNCTION(GetHandleByLastExecutionRequest);
	VESK_FUNCTION(Tick);
}

bool UVeskHTTPFunctionLibrary::GetObjectToLocal(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const FString& URL, const FString& SavePaths)
{
	return FVeskHTTPManage::Get()->GetObjectToLocal(BPResponseDelegate, URL, SavePaths);
}

bool UVeskHTTPFunctionLibrary::GetObjectToMemory(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const FString& URL)
{
	// The last argument is bSynchronous: false here and in the calls below, so these functions
	// return without waiting for the response.
	return FVeskHTTPManage::Get()->GetObjectToMemory(BPResponseDelegate, URL, false);
}

// With no return value, results reach the caller only through the delegates.
void UVeskHTTPFunctionLibrary::GetObjectsToLocal(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const TArray<FString>& URL, const FString& SavePaths)
{
	FVeskHTTPManage::Get()->GetObjectsToLocal(BPResponseDelegate, URL, SavePaths);
}

void UVeskHTTPFunctionLibrary::GetObjectsToMemory(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const TArray<FString>& URL)
{
	FVeskHTTPManage::Get()->GetObjectsToMemory(BPResponseDelegate, URL, false);
}

bool UVeskHTTPFunctionLibrary::PutObjectFromBuffer(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const FString& URL, const TArray<uint8>& Buffer)
{
	return FVeskHTTPManage::Get()->PutObjectFromBuffer(BPResponseDelegate, URL, Buffer);
}

bool UVeskHTTPFunctionLibrary::PutObjectFromString(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const FString& URL, const FString& InBuffer)
{
	return FVeskHTTPManage::Get()->PutObjectFromString(BPResponseDelegate, URL, InBuffer, false);
}

bool UVeskHTTPFunctionLibrary::PutObjectFromLocal(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const FString& URL, const FString& LocalPaths)
{
	return FVeskHTTPManage::Get()->PutObjectFromLocal(BPResponseDelegate, URL, LocalPaths, false);
}

// Differs from PutObjectFromLocal in the action registered: the multiple kind takes LocalPaths as
// a folder and sends every file below it.
bool UVeskHTTPFunctionLibrary::PutObjectsFromLocal(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const FString& URL, const FString& LocalPaths)
{
	return FVeskHTTPManage::Get()->PutObjectsFromLocal(BPResponseDelegate, URL, LocalPaths, false);
}

bool UVeskHTTPFunctionLibrary::DeleteObject(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const FString& URL)
{
	return FVeskHTTPManage::Get()->DeleteObject(BPResponseDelegate, URL);
}

void UVeskHTTPFunctionLibrary::DeleteObjects(const FVeskHTTPBPResponseDelegate& BPResponseDelegate, const TArray<FString>& URL)
{
	FVeskHTTPManage::Get()->DeleteObjects(BPResponseDelegate, URL);
}

// InParam goes without a leading question mark, because the manager puts one between the two
// strings.
bool UVeskHTTPFunctionLibrary::PostRequest(const FString& InURL, const FString& InParam, const FVeskHTTPBPResponseDelegate& BPResponseDelegate)
{
	return FVeskHTTPManage::Get()->PostRequest(InURL, InParam, BPResponseDelegate, false);
}

bool UVeskHTTPFunctionLibrary::RequestByConentString(EVeskHTTPVerbType InType, const FString& InURL, const TMap<FString, FString>& InHeadMeta, const FString& InContent,
	const FVeskHTTPBPResponseDelegate& BPResponseDelegate)
{
	return FVeskHTTPManage::Get()->RequestByConentString(InType, InURL, InHeadMeta, InContent, BPResponseDelegate);
}

bool UVeskHTTPFunctionLibrary::RequestByConentByte(EVeskHTTPVerbType InType, const FString& InURL, const TMap<FString, FString>& InHeadMeta, const TArray<uint8>& InBytes,
	const FVeskHTTPBPResponseDelegate& BPResponseDelegate)
{
	return FVeskHTTPManage::Get()->RequestByConentByte(InType, InURL, InHeadMeta, InBytes, BPResponseDelegate);
}

// False when the handle is unknown, which includes an action already finished and dropped by a
// tick.
bool UVeskHTTPFunctionLibrary::CancelByHandle(const FName& Handle)
{
	return FVeskHTTPManage::Get()->CancelByHandle(Handle);
}

bool UVeskHTTPFunctionLibrary::Cancel()
{
	return FVeskHTTPManage::Get()->Cancel();
}

void UVeskHTTPFunctionLibrary::Pause()
{
	FVeskHTTPManage::Get()->Pause();
}

void UVeskHTTPFunctionLibrary::Awaken()
{
	FVeskHTTPManage::Get()->Awaken();
}

// Another request call replaces this handle, so read it before starting the next one.
FName UVeskHTTPFunctionLibrary::GetHandleByLastExecutionRequest()
{
	return FVeskHTTPManage::Get()->GetHandleByLastExecutionRequest();
}

// Completion callbacks can run inside this call, on the calling thread, before it returns.
void UVeskHTTPFunctionLibrary::Tick(float DeltaTime)
{
	FVeskHTTPManage::Get()->Tick(DeltaTime);
}
