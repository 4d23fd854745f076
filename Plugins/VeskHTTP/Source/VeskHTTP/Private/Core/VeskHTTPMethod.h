// The library's own text rules: URL encoding, the verb of a custom request,
// the two fixed Content-Type values, and the file name a saved GET body takes.
#pragma once

#include "CoreMinimal.h"
#include "VeskHTTPType.h"

namespace VeskHTTP
{
	// Content-Type values of the fixed request wrappers, quote characters
	// included: the services these requests were made for take them so.
	extern const TCHAR* const FormContentType;      // "application/x-www-form-urlencoded;charset=utf-8" in quotes
	extern const TCHAR* const MultipartContentType; // "multipart/form-data;charset=utf-8" in quotes

	// "PUT", "GET", "DELETE" for 1, 2, 3; "POST" for every other value.
	FString VerbOf(EVeskHTTPVerbType Type);
	FString VerbOf(int32 Code);

	// Percent-encodes the URL's UTF-8 bytes: letters, digits and
	// - + = _ . ~ : / # @ ? & pass, as does a % that starts a valid %XX
	// triplet (so an encoded or pre-signed URL is not encoded twice); zero
	// bytes are dropped; every other byte becomes %XX in upper case.
	FString EncodeURL(const FString& URL);

	// The name a GET body is saved under: the URL's last path segment with
	// its query and fragment dropped and its %XX triplets decoded. Empty when
	// that name would not be a plain file name inside the save folder (empty,
	// "." or "..", a slash or backslash, a drive colon or a zero byte).
	FString SaveFileNameOfURL(const FString& URL);
}

// The module's own name for the encoder, as content and native callers know it.
inline FString EncodeURL(const FString& URL)
{
	return VeskHTTP::EncodeURL(URL);
}
