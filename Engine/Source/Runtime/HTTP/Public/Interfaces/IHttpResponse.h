// A response of the engine HTTP module.
#pragma once

#include "Interfaces/IHttpBase.h"

// A response exists from the moment its status line arrived. While the request
// is still running (inside its progress and header events) GetContent holds the
// body bytes received so far and only ever grows; GetContentAsString decodes
// those bytes, so a multi-byte character cut at the end reads as U+FFFD until
// the rest arrives.
class IHttpResponse : public IHttpBase
{
public:
	// The HTTP status code; 0 while no status line has been read.
	virtual int32 GetResponseCode() const = 0;
	// The body decoded as UTF-8.
	virtual FString GetContentAsString() const = 0;
};
