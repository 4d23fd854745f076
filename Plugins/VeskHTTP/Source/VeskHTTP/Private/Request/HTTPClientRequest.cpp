/*
 * Fills in the engine request that the base constructor has already created, so a finished wrapper
 * needs only its handlers and Process. The fixed-verb wrappers share Prepare, and the custom ones
 * share PrepareCustom, which takes verb and headers from the caller. Bodies are attached after
 * that, as text, bytes or a stream.
 */
#include "Request/HTTPClientRequest.h"

#include "Core/VeskHTTPMethod.h"
#include "Serialization/Archive.h"

namespace
{
	void Prepare(IHttpRequest& Request, const FString& URL, const FString& Verb, const TCHAR* ContentType)
	{
		// Callers pass the plain URL; encoding happens here, once for each wrapper.
		Request.SetURL(VeskHTTP::EncodeURL(URL));
		Request.SetVerb(Verb);
		Request.SetHeader(TEXT("Content-Type"), ContentType);
	}

	void PrepareCustom(IHttpRequest& Request, EVeskHTTPVerbType Type, const FString& URL, const TMap<FString, FString>& Headers)
	{
		Request.SetURL(VeskHTTP::EncodeURL(URL));
		Request.SetVerb(VeskHTTP::VerbOf(Type));
		// An empty map adds no header, and no Content-Type is filled in for the caller.
		for (const TPair<FString, FString>& Header : Headers)
		{
			Request.SetHeader(Header.Key, Header.Value);
		}
	}
}

FVeskGetRequest::FVeskGetRequest(const FString& URL)
{
	Prepare(*HttpRequest, URL, TEXT("GET"), VeskHTTP::FormContentType);
	UE_LOG(LogVeskHTTP, Log, TEXT("GET Action."));
}

FVeskDeleteRequest::FVeskDeleteRequest(const FString& URL)
{
	Prepare(*HttpRequest, URL, TEXT("DELETE"), VeskHTTP::FormContentType);
	UE_LOG(LogVeskHTTP, Log, TEXT("DELETE Action."));
}

FVeskPostRequest::FVeskPostRequest(const FString& URL)
{
	Prepare(*HttpRequest, URL, TEXT("POST"), VeskHTTP::FormContentType);
	UE_LOG(LogVeskHTTP, Log, TEXT("POST Action."));
}

FVeskPostStringRequest::FVeskPostStringRequest(const FString& URL, const FString& Text)
{
	Prepare(*HttpRequest, URL, TEXT("POST"), VeskHTTP::MultipartContentType);
	// The engine sends the text as UTF-8, so the byte length can exceed the character count: a
	// single é becomes two bytes.
	HttpRequest->SetContentAsString(Text);
	UE_LOG(LogVeskHTTP, Log, TEXT("Post Action as string"));
}

FVeskPostBytesRequest::FVeskPostBytesRequest(const FString& URL, const TArray<uint8>& Bytes)
{
	Prepare(*HttpRequest, URL, TEXT("POST"), VeskHTTP::MultipartContentType);
	HttpRequest->SetContent(Bytes);
	UE_LOG(LogVeskHTTP, Log, TEXT("Post Action as Byte"));
}

FVeskPutStringRequest::FVeskPutStringRequest(const FString& URL, const FString& Text)
{
	Prepare(*HttpRequest, URL, TEXT("PUT"), VeskHTTP::MultipartContentType);
	HttpRequest->SetContentAsString(Text);
	UE_LOG(LogVeskHTTP, Log, TEXT("PUT Action as string"));
}

FVeskPutBytesRequest::FVeskPutBytesRequest(const FString& URL, const TArray<uint8>& Bytes)
{
	Prepare(*HttpRequest, URL, TEXT("PUT"), VeskHTTP::MultipartContentType);
	HttpRequest->SetContent(Bytes);
	UE_LOG(LogVeskHTTP, Log, TEXT("PUT Action by content."));
}

FVeskPutStreamRequest::FVeskPutStreamRequest(const FString& URL, const TSharedRef<FArchive, ESPMode::ThreadSafe>& Stream)
{
	Prepare(*HttpRequest, URL, TEXT("PUT"), VeskHTTP::MultipartContentType);
	// The archive is handed over instead of being read into an array here, so it must stay
	// readable until the request has finished.
	HttpRequest->SetContentFromStream(Stream);
	UE_LOG(LogVeskHTTP, Log, TEXT("PUT Action by stream."));
}

FVeskCustomStringRequest::FVeskCustomStringRequest(EVeskHTTPVerbType Type, const FString& URL, const TMap<FString, FString>& Headers, const FString& Text)
{
	// Unlike the fixed-verb wrappers, the custom ones write no log line of their own; Process
	// still logs the start.
	PrepareCustom(*HttpRequest, Type, URL, Headers);
	HttpRequest->SetContentAsString(Text);
}

FVeskCustomBytesRequest::FVeskCustomBytesRequest(EVeskHTTPVerbType Type, const FString& URL, const TMap<FString, FString>& Headers, const TArray<uint8>& Bytes)
{
	PrepareCustom(*HttpRequest, Type, URL, Headers);
	HttpRequest->SetContent(Bytes);
}
