// What a request and a response of the engine HTTP module share.
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"

class IHttpBase
{
public:
	virtual ~IHttpBase() = default;

	virtual FString GetURL() const = 0;
	// The value of a header, found without regard to case; empty when absent.
	virtual FString GetHeader(const FString& HeaderName) const = 0;
	// Every header as "Name: Value", in the order set (request) or received (response).
	virtual TArray<FString> GetAllHeaders() const = 0;
	virtual FString GetContentType() const = 0;
	virtual int32 GetContentLength() const = 0;
	// The body bytes. The reference stays valid as long as the object lives.
	virtual const TArray<uint8>& GetContent() const = 0;
};
