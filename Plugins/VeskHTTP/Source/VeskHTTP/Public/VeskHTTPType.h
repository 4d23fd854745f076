// What every layer of the HTTP request library shares: the records that carry
// a request's and a response's state to Blueprint, the object that hands a
// response body to Blueprint, the enums and the two delegate bundles.
#pragma once

#include "CoreMinimal.h"
#include "Interfaces/IHttpRequest.h"
#include "Interfaces/IHttpResponse.h"
#include "Logging/LogMacros.h"
#include "UObject/Object.h"
#include "UObject/ObjectPtr.h"
#include "UObject/ScriptDelegates.h"

DECLARE_LOG_CATEGORY_EXTERN(LogVeskHTTP, Log, All);

// Verb of the custom requests: 1 PUT, 2 GET, 3 DELETE, every other value POST.
UENUM(BlueprintType)
enum class EVeskHTTPVerbType : uint8
{
	VESK_POST = 0,
	VESK_PUT = 1,
	VESK_GET = 2,
	VESK_DELETE = 3,
};
VESK_ENUM(EVeskHTTPVerbType, VESK_POST, VESK_PUT, VESK_GET, VESK_DELETE)

// Kind of action the manager creates for a call.
UENUM(BlueprintType)
enum class EHTTPRequestType
{
	SINGLE = 0,
	MULTPLE = 1,
};
VESK_ENUM(EHTTPRequestType, SINGLE, MULTPLE)

// Status of a request, value for value the engine's EHttpRequestStatus.
UENUM(BlueprintType)
enum class FVeskHttpStarte : uint8
{
	NotStarted = 0,
	Processing = 1,
	Failed = 2,
	Failed_ConnectionError = 3,
	Succeeded = 4,
};
VESK_ENUM(FVeskHttpStarte, NotStarted, Processing, Failed, Failed_ConnectionError, Succeeded)

// The body of one response as Blueprint sees it. It keeps the engine response
// it was filled from alive, so its bytes stay valid for as long as the object
// can be reached, whatever became of the request.
UCLASS(BlueprintType)
class UVeskHttpContent : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UVeskHttpContent, UObject)

public:
	// The body bytes; empty when the response was missing.
	UFUNCTION(BlueprintPure) const TArray<uint8>& GetContent() const;
	// Writes the body to LocalPath; false when the file cannot be written or
	// there is no response.
	UFUNCTION(BlueprintCallable) bool Save(const FString& LocalPath);

	void SetResponse(const FHttpResponsePtr& InResponse) { Response = InResponse; }
	bool HasPayload() const { return Response.IsValid(); }

private:
	FHttpResponsePtr Response;
};

USTRUCT(BlueprintType)
struct FVeskHttpBase
{
	GENERATED_BODY()
	VESK_STRUCT(FVeskHttpBase)

	UPROPERTY(VisibleAnywhere, BlueprintReadWrite) FString URL;
	// The header lines as "Name: Value".
	UPROPERTY(VisibleAnywhere, BlueprintReadWrite) TArray<FString> AllHeaders;
	UPROPERTY(VisibleAnywhere, BlueprintReadWrite) FString ContentType;
	UPROPERTY(VisibleAnywhere, BlueprintReadWrite) int32 ContentLength = -1;
};

// Snapshot of an engine request.
USTRUCT(BlueprintType)
struct FVeskHttpRequest : public FVeskHttpBase
{
	GENERATED_BODY()
	VESK_STRUCT(FVeskHttpRequest, FVeskHttpBase)

	UPROPERTY(VisibleAnywhere, BlueprintReadWrite) FString Verb;
	UPROPERTY(VisibleAnywhere, BlueprintReadWrite) float ElapsedTime = -1.0f;
	UPROPERTY(VisibleAnywhere, BlueprintReadWrite) FVeskHttpStarte Status = FVeskHttpStarte::NotStarted;
};

// Snapshot of an engine response. Every default-made record makes its own
// content object (in the transient package); copies share it.
USTRUCT(BlueprintType)
struct FVeskHttpResponse : public FVeskHttpBase
{
	GENERATED_BODY()
	VESK_STRUCT(FVeskHttpResponse, FVeskHttpBase)

	FVeskHttpResponse();

	UPROPERTY(VisibleAnywhere, BlueprintReadWrite) int32 ResponseCode = -1;
	// The whole body as text.
	UPROPERTY(VisibleAnywhere, BlueprintReadWrite) FString ResponseMessage;
	UPROPERTY(VisibleAnywhere, BlueprintReadWrite) TObjectPtr<UVeskHttpContent> Content;
};

DECLARE_DYNAMIC_DELEGATE_ThreeParams(FVeskHttpSingleRequestCompleteDelegate, const FVeskHttpRequest&, Request, const FVeskHttpResponse&, Response, bool, bConnectedSuccessfully);
DECLARE_DYNAMIC_DELEGATE_ThreeParams(FVeskHttpSingleRequestProgressDelegate, const FVeskHttpRequest&, Request, int64, BytesSent, int64, BytesReceived);
DECLARE_DYNAMIC_DELEGATE_ThreeParams(FVeskHttpSingleRequestHeaderReceivedDelegate, const FVeskHttpRequest&, Request, const FString&, HeaderName, const FString&, NewHeaderValue);
DECLARE_DYNAMIC_DELEGATE(FAllRequestCompleteDelegate);

// The four Blueprint callbacks of one call; unbound ones are not called.
USTRUCT(BlueprintType)
struct FVeskHTTPBPResponseDelegate
{
	GENERATED_BODY()
	VESK_STRUCT(FVeskHTTPBPResponseDelegate)

	UPROPERTY(VisibleAnywhere, BlueprintReadWrite) FVeskHttpSingleRequestCompleteDelegate VeskHttpRequestCompleteDelegate;
	UPROPERTY(VisibleAnywhere, BlueprintReadWrite) FVeskHttpSingleRequestProgressDelegate VeskHttpRequestProgressDelegate;
	UPROPERTY(VisibleAnywhere, BlueprintReadWrite) FVeskHttpSingleRequestHeaderReceivedDelegate VeskHttpRequestHeaderReceivedDelegate;
	UPROPERTY(VisibleAnywhere, BlueprintReadWrite) FAllRequestCompleteDelegate AllRequestCompleteDelegate;
};

DECLARE_DELEGATE_ThreeParams(FVeskHttpNativeCompleteDelegate, const FVeskHttpRequest&, const FVeskHttpResponse&, bool);
DECLARE_DELEGATE_ThreeParams(FVeskHttpNativeProgressDelegate, const FVeskHttpRequest&, int64, int64);
DECLARE_DELEGATE_ThreeParams(FVeskHttpNativeHeaderReceivedDelegate, const FVeskHttpRequest&, const FString&, const FString&);
DECLARE_DELEGATE(FVeskHttpNativeAllCompleteDelegate);

// The native counterpart of the Blueprint bundle.
struct FVeskHttpNativeDelegates
{
	FVeskHttpNativeCompleteDelegate CompleteDelegate;
	FVeskHttpNativeProgressDelegate ProgressDelegate;
	FVeskHttpNativeHeaderReceivedDelegate HeaderReceivedDelegate;
	FVeskHttpNativeAllCompleteDelegate AllCompleteDelegate;
};

// Copy an engine request or response into a record; a null pointer leaves
// the record as it is.
void FillRequestSnapshot(const FHttpRequestPtr& Request, FVeskHttpRequest& OutRecord);
void FillResponseSnapshot(const FHttpResponsePtr& Response, FVeskHttpResponse& OutRecord);
