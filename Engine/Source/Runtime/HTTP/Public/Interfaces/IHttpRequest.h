// A request of the engine HTTP module (created by FHttpModule::CreateRequest).
#pragma once

#include "Delegates/Delegate.h"
#include "Interfaces/IHttpBase.h"
#include "Misc/Optional.h"
#include "Templates/SharedPointer.h"

class FArchive;

class IHttpRequest;
class IHttpResponse;

typedef TSharedPtr<IHttpRequest, ESPMode::ThreadSafe> FHttpRequestPtr;
typedef TSharedRef<IHttpRequest, ESPMode::ThreadSafe> FHttpRequestRef;
typedef TSharedPtr<IHttpResponse, ESPMode::ThreadSafe> FHttpResponsePtr;

namespace EHttpRequestStatus
{
	enum Type
	{
		NotStarted = 0,
		Processing = 1,
		// Ended without a complete answer: cancelled, timed out, refused to start, cut off.
		Failed = 2,
		// No connection could be made (nothing listening, no such host).
		Failed_ConnectionError = 3,
		// An answer arrived, whatever its status code.
		Succeeded = 4,
	};

	const TCHAR* ToString(Type Status);
}

// Request, response (null when none arrived), and whether an answer arrived.
DECLARE_DELEGATE_ThreeParams(FHttpRequestCompleteDelegate, FHttpRequestPtr, FHttpResponsePtr, bool);
// Request, bytes of the body sent so far, bytes of the body received so far.
DECLARE_DELEGATE_ThreeParams(FHttpRequestProgressDelegate, FHttpRequestPtr, int32, int32);
// Request, header name, header value: one per header line of the answer.
DECLARE_DELEGATE_ThreeParams(FHttpRequestHeaderReceivedDelegate, FHttpRequestPtr, const FString&, const FString&);

// Every event of a request (header received, progress, completion) is
// delivered by FHttpManager::Tick on the thread that ticks it, with one
// exception: a request whose start is refused on the game thread reports its
// completion from inside ProcessRequest, before it returns false. Completion
// comes exactly once per ProcessRequest.
class IHttpRequest : public IHttpBase, public TSharedFromThis<IHttpRequest, ESPMode::ThreadSafe>
{
public:
	// "GET" until set.
	virtual FString GetVerb() const = 0;
	virtual void SetVerb(const FString& Verb) = 0;
	virtual void SetURL(const FString& URL) = 0;

	// The body: bytes as given, or text sent as UTF-8.
	virtual void SetContent(const TArray<uint8>& ContentPayload) = 0;
	virtual void SetContent(TArray<uint8>&& ContentPayload) = 0;
	virtual void SetContentAsString(const FString& ContentString) = 0;
	// The body is read from the archive, from its position at the start of the
	// transfer to its end; the request keeps its own reference to the archive.
	// Setting a body in any other way drops the archive, and this drops such a body.
	virtual bool SetContentFromStream(TSharedRef<FArchive, ESPMode::ThreadSafe> Stream) = 0;

	// Headers go out in the order first set; setting a name again (any case)
	// replaces its value in place. Appending joins with ", ".
	virtual void SetHeader(const FString& HeaderName, const FString& HeaderValue) = 0;
	virtual void AppendToHeader(const FString& HeaderName, const FString& AdditionalHeaderValue) = 0;

	// Total time allowed from ProcessRequest to completion, in seconds; without
	// one of its own the request uses FHttpModule's time-out of the moment.
	// 0 means no limit.
	virtual void SetTimeout(float InTimeoutSecs) = 0;
	virtual void ClearTimeout() = 0;
	virtual TOptional<float> GetTimeout() const = 0;

	// Starts the request. A URL that is not http:// or https:// is refused:
	// false, and the completion (no response, false) still comes, at once on
	// the game thread, otherwise on the manager's next tick. A request already
	// processing is not started again (false, no extra completion).
	virtual bool ProcessRequest() = 0;
	// Ends a processing request; its completion (failure) comes on the next tick.
	virtual void CancelRequest() = 0;

	virtual FHttpRequestCompleteDelegate& OnProcessRequestComplete() = 0;
	virtual FHttpRequestProgressDelegate& OnRequestProgress() = 0;
	virtual FHttpRequestHeaderReceivedDelegate& OnHeaderReceived() = 0;

	virtual EHttpRequestStatus::Type GetStatus() const = 0;
	// The response once its status line arrived, null before.
	virtual const FHttpResponsePtr GetResponse() const = 0;
	// Seconds since ProcessRequest, frozen at completion; 0 before it started.
	virtual float GetElapsedTime() const = 0;
};
