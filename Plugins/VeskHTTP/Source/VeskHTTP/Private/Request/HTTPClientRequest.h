// One wrapper per kind of call: verb, encoded URL, Content-Type and body.
#pragma once

#include "Request/RequestInterface.h"
#include "VeskHTTPType.h"

class FArchive;

class FVeskGetRequest : public FVeskHttpClientRequest
{
public:
	explicit FVeskGetRequest(const FString& URL);
};

class FVeskDeleteRequest : public FVeskHttpClientRequest
{
public:
	explicit FVeskDeleteRequest(const FString& URL);
};

// The URL already carries its parameters.
class FVeskPostRequest : public FVeskHttpClientRequest
{
public:
	explicit FVeskPostRequest(const FString& URL);
};

class FVeskPostStringRequest : public FVeskHttpClientRequest
{
public:
	FVeskPostStringRequest(const FString& URL, const FString& Text);
};

class FVeskPostBytesRequest : public FVeskHttpClientRequest
{
public:
	FVeskPostBytesRequest(const FString& URL, const TArray<uint8>& Bytes);
};

class FVeskPutStringRequest : public FVeskHttpClientRequest
{
public:
	FVeskPutStringRequest(const FString& URL, const FString& Text);
};

class FVeskPutBytesRequest : public FVeskHttpClientRequest
{
public:
	FVeskPutBytesRequest(const FString& URL, const TArray<uint8>& Bytes);
};

// The engine request keeps its own reference to the archive.
class FVeskPutStreamRequest : public FVeskHttpClientRequest
{
public:
	FVeskPutStreamRequest(const FString& URL, const TSharedRef<FArchive, ESPMode::ThreadSafe>& Stream);
};

// Verb and headers of the caller; no Content-Type of its own.
class FVeskCustomStringRequest : public FVeskHttpClientRequest
{
public:
	FVeskCustomStringRequest(EVeskHTTPVerbType Type, const FString& URL, const TMap<FString, FString>& Headers, const FString& Text);
};

class FVeskCustomBytesRequest : public FVeskHttpClientRequest
{
public:
	FVeskCustomBytesRequest(EVeskHTTPVerbType Type, const FString& URL, const TMap<FString, FString>& Headers, const TArray<uint8>& Bytes);
};
