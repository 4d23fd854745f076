// The steps of a signed SendSms request, each on its own so it can be checked.
#pragma once

#include "CoreMinimal.h"
#include "VeskAlibabaSmsUtils.h"

namespace VeskSms
{
	// UTF-8 bytes; A-Z a-z 0-9 - _ . ~ kept, zero bytes dropped, every other
	// byte "%XX" in upper case.
	FString Encode(const FString& Text);
	// "%Y-%m-%dT%H:%M:%SZ" of the UTC clock.
	FString Timestamp(const FDateTime& UtcTime);
	// A new GUID's 32 upper-case hex digits.
	FString NewNonce();
	// The query of the request in key order, every key and value encoded.
	FString Query(const FVeskSmsParams& Params, const FString& TimestampText, const FString& Nonce);
	// "GET&%2F&" + Encode(Query).
	FString StringToSign(const FString& QueryText);
	// Base64 of HMAC-SHA1 under Secret + "&", not encoded.
	FString Signature(const FString& Secret, const FString& StringToSignText);
	// <endpoint root>/?<query>&Signature=<encoded signature>.
	FString SignedUrl(const FString& EndpointRoot, const FVeskSmsParams& Params, const FString& TimestampText, const FString& Nonce);
	// "scheme://host[:port]/" of VESK_SMS_URL, or of the local cloud's default.
	FString EndpointRoot();
}
