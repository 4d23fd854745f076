// A request and its response over one libcurl easy handle, run by FHttpManager.
#pragma once

#include "HttpManager.h"
#include "Interfaces/IHttpRequest.h"
#include "Interfaces/IHttpResponse.h"
#include "Logging/LogMacros.h"

#include <curl/curl.h>

#include <atomic>
#include <string>

DECLARE_LOG_CATEGORY_EXTERN(LogHttp, Log, All);

// The URL with user information, query and fragment taken out: what may go to a log.
FString HttpUrlForLog(const FString& URL);

struct FHttpHeader
{
	FString Name;
	FString Value;
};

class FCurlHttpResponse : public IHttpResponse
{
public:
	explicit FCurlHttpResponse(const FString& InURL);

	virtual FString GetURL() const override { return URL; }
	virtual FString GetHeader(const FString& HeaderName) const override;
	virtual TArray<FString> GetAllHeaders() const override;
	virtual FString GetContentType() const override { return GetHeader(TEXT("Content-Type")); }
	// The Content-Length the server announced, or the bytes received when it announced none.
	virtual int32 GetContentLength() const override;
	virtual const TArray<uint8>& GetContent() const override { return Content; }
	virtual int32 GetResponseCode() const override { return ResponseCode; }
	virtual FString GetContentAsString() const override;

private:
	friend class FCurlHttpRequest;

	void AppendContent(const char* Data, int32 Count);
	// A second status line (an interim 1xx answer before the real one) starts the headers anew.
	void StartHeaders(int32 Code);
	// Joins a repeated header name into one value, as a map of headers would.
	void AddHeader(const FString& Name, const FString& Value);

	FString URL;
	int32 ResponseCode = 0;
	TArray<FHttpHeader> Headers;
	TArray<uint8> Content;
};

class FCurlHttpRequest : public IHttpRequest
{
public:
	explicit FCurlHttpRequest(FHttpManager& InManager);
	virtual ~FCurlHttpRequest() override;

	// IHttpBase
	virtual FString GetURL() const override { return URL; }
	virtual FString GetHeader(const FString& HeaderName) const override;
	virtual TArray<FString> GetAllHeaders() const override;
	virtual FString GetContentType() const override { return GetHeader(TEXT("Content-Type")); }
	// The body's bytes; for a stream, what is left of it.
	virtual int32 GetContentLength() const override;
	virtual const TArray<uint8>& GetContent() const override { return Content; }

	// IHttpRequest
	virtual FString GetVerb() const override { return Verb; }
	virtual void SetVerb(const FString& InVerb) override;
	virtual void SetURL(const FString& InURL) override { URL = InURL; }
	virtual void SetContent(const TArray<uint8>& ContentPayload) override;
	virtual void SetContent(TArray<uint8>&& ContentPayload) override;
	virtual void SetContentAsString(const FString& ContentString) override;
	virtual bool SetContentFromStream(TSharedRef<FArchive, ESPMode::ThreadSafe> Stream) override;
	virtual void SetHeader(const FString& HeaderName, const FString& HeaderValue) override;
	virtual void AppendToHeader(const FString& HeaderName, const FString& AdditionalHeaderValue) override;
	virtual void SetTimeout(float InTimeoutSecs) override { Timeout = InTimeoutSecs; }
	virtual void ClearTimeout() override { Timeout.Reset(); }
	virtual TOptional<float> GetTimeout() const override { return Timeout; }
	virtual bool ProcessRequest() override;
	virtual void CancelRequest() override;
	virtual FHttpRequestCompleteDelegate& OnProcessRequestComplete() override { return CompleteDelegate; }
	virtual FHttpRequestProgressDelegate& OnRequestProgress() override { return ProgressDelegate; }
	virtual FHttpRequestHeaderReceivedDelegate& OnHeaderReceived() override { return HeaderReceivedDelegate; }
	virtual EHttpRequestStatus::Type GetStatus() const override { return Status.load(); }
	virtual const FHttpResponsePtr GetResponse() const override { return Response; }
	virtual float GetElapsedTime() const override;

private:
	friend class FHttpManager;
	friend struct FHttpManagerState;

	TSharedRef<FCurlHttpRequest, ESPMode::ThreadSafe> AsCurlRequest();

	// Ticking thread only, from here on.
	// Makes the easy handle and adds it to the multi handle; false when libcurl refuses.
	bool StartTransfer(CURLM* Multi);
	// Takes the easy handle out of the multi handle and frees it.
	void StopTransfer(CURLM* Multi);
	// The time-out in force now (its own, else the module's); 0 for none.
	float GetEffectiveTimeout() const;

	static size_t OnCurlHeader(char* Data, size_t Size, size_t Count, void* UserData);
	static size_t OnCurlBody(char* Data, size_t Size, size_t Count, void* UserData);

	FHttpManager& Manager;

	FString URL;
	FString Verb = TEXT("GET");
	TArray<FHttpHeader> Headers;
	TArray<uint8> Content;
	TSharedPtr<FArchive, ESPMode::ThreadSafe> ContentStream;
	TOptional<float> Timeout;

	FHttpRequestCompleteDelegate CompleteDelegate;
	FHttpRequestProgressDelegate ProgressDelegate;
	FHttpRequestHeaderReceivedDelegate HeaderReceivedDelegate;

	std::atomic<EHttpRequestStatus::Type> Status{EHttpRequestStatus::NotStarted};
	// Set by CancelRequest; cleared by ProcessRequest.
	std::atomic<bool> bCancelRequested{false};
	// The completion of the current run is queued (or delivered): nothing comes after it.
	bool bCompletionQueued = false;
	double StartTime = 0.0;
	double EndTime = 0.0;

	TSharedPtr<FCurlHttpResponse, ESPMode::ThreadSafe> Response;

	CURL* Easy = nullptr;
	curl_slist* HeaderList = nullptr;
	// The body as libcurl reads it; stays unchanged while the transfer runs.
	TArray<uint8> BodyInFlight;
	bool bTransferDone = false;
	CURLcode TransferResult = CURLE_OK;
	// Header lines that arrived since the last tick, in order.
	TArray<FHttpHeader> NewHeaders;
	int64 ReportedSent = 0;
	int64 ReportedReceived = 0;
};
