// Stand-in for the engine's HTTP module (FHttpModule, IHttpRequest, IHttpResponse, FHttpManager), over libcurl's multi interface.
#pragma once

#include "CoreTypes.h"
#include "Interfaces/IHttpRequest.h"
#include "Interfaces/IHttpResponse.h"

#include <atomic>

class FHttpManager;

class FHttpModule
{
public:
	// The one module of the process, made on first use.
	static FHttpModule& Get();

	FHttpRequestRef CreateRequest();
	FHttpManager& GetHttpManager();

	// The total time-out, in seconds, of every request that has none of its
	// own; read while the request runs, so a change reaches running requests
	// too. 0 means no limit.
	float GetHttpTimeout() const { return HttpTimeout.load(); }
	void SetHttpTimeout(float TimeoutInSec) { HttpTimeout.store(TimeoutInSec); }

	FHttpModule(const FHttpModule&) = delete;
	FHttpModule& operator=(const FHttpModule&) = delete;
	~FHttpModule();

private:
	FHttpModule();

	std::atomic<float> HttpTimeout{180.0f};
	FHttpManager* HttpManager;
};
