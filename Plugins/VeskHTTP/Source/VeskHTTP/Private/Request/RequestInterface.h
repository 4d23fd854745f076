// The base of every request wrapper: one engine request, made at construction
// and prepared completely by the wrapper's constructor; the owning action
// binds its handlers to it and starts it with Process.
#pragma once

#include "CoreMinimal.h"
#include "Interfaces/IHttpRequest.h"
#include "Templates/SharedPointer.h"

class FVeskHttpClientRequest : public TSharedFromThis<FVeskHttpClientRequest, ESPMode::ThreadSafe>
{
public:
	FVeskHttpClientRequest();
	virtual ~FVeskHttpClientRequest() = default;
	FVeskHttpClientRequest(const FVeskHttpClientRequest&) = delete;
	FVeskHttpClientRequest& operator=(const FVeskHttpClientRequest&) = delete;

	// Logs, then starts the engine request; its result unchanged.
	bool Process();
	// Logs, then cancels the engine request.
	void Cancel();

	TSharedPtr<IHttpRequest, ESPMode::ThreadSafe> HttpRequest;
};
