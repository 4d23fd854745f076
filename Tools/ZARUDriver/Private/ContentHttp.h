// What content does with the HTTP request library: a listener object whose
// functions are bound by name into the library's delegate bundle.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "VeskHTTPType.h"

#include <string>

class UZARUDriverHttpListener : public UObject
{
	VESK_CLASS(UZARUDriverHttpListener, UObject)

public:
	UFUNCTION() void OnComplete(const FVeskHttpRequest& Request, const FVeskHttpResponse& Response, bool bConnectedSuccessfully);
	UFUNCTION() void OnAllComplete();

	// The complete and all-complete delegates bound to this object.
	FVeskHTTPBPResponseDelegate Bundle();

	bool bDone = false;
	bool bConnected = false;
	int32 Code = -1;
	std::string Body;
};
