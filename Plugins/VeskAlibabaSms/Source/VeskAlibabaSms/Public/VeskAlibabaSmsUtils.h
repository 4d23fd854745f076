// Sends a templated text message through the cloud SMS service's SendSms
// action, signed with the service's HMAC-SHA1 query signature, and tells from
// the service's answer whether it was accepted. The access key pair comes
// with every call and is kept nowhere; the secret only signs.
//
// The service's address is VESK_SMS_URL (scheme, host and port; the request
// goes to its root path "/"), read at each call; the default is the local
// cloud's SMS service, http://127.0.0.1:18280/.
#pragma once

#include "CoreMinimal.h"
#include "Interfaces/IHttpRequest.h"
#include "UObject/Object.h"

struct FVeskSmsParams
{
	FString AccessKeyId;
	// Used only as the signing key: never sent, logged or stored.
	FString AccessKeySecret;
	// One number, or several separated by commas; "+" country codes allowed.
	FString PhoneNumbers;
	FString RegionId;
	FString SignName;
	FString TemplateCode;
	// JSON text with the template's variables.
	FString TemplateParam;
};

UCLASS()
class UVeskAlibabaSmsUtils : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UVeskAlibabaSmsUtils, UObject)

public:
	// Builds, signs and starts one GET; the outcome reaches the caller only
	// through OnComplete.
	static void SendSms(const FVeskSmsParams& Params, const FHttpRequestCompleteDelegate& OnComplete);
	// The answer is a JSON object whose string "Code" is "OK" in any case.
	static bool IsSendSmsOK(const FString& ResponseBody);
};
