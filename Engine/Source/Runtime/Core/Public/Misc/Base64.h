// Stand-in for the engine's FBase64: the standard alphabet of RFC 4648 with '='
// padding. Decoding is strict: text that is not canonical Base64 is refused.
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"

struct FBase64
{
	static FString Encode(const uint8* Source, uint32 Length);
	static FString Encode(const TArray<uint8>& Source);
	// Encodes the characters as 8-bit bytes, as the engine's narrow conversion
	// does: characters above 255 become '?'.
	static FString Encode(const FString& Source);

	// False, with Dest emptied, when the length is not a multiple of 4, when a
	// character is outside the alphabet (whitespace included) or when '=' is
	// anywhere but in the last two places. Empty text decodes to nothing.
	static bool Decode(const FString& Source, TArray<uint8>& Dest);
	// As above; each decoded byte becomes one character.
	static bool Decode(const FString& Source, FString& Dest);

	static uint32 GetEncodedDataSize(uint32 NumBytes) { return ((NumBytes + 2) / 3) * 4; }
};
