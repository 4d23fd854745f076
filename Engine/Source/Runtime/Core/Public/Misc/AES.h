// Stand-in for the engine's FAES: AES-256 in ECB mode, in place, each 16-byte
// block on its own (OpenSSL, no padding).
#pragma once

#include "CoreTypes.h"

struct FAES
{
	static constexpr uint32 AESBlockSize = 16;

	struct FAESKey
	{
		static constexpr int32 KeySize = 32;
		uint8 Key[KeySize] = {};

		// A key of all zero bytes stands for "no key".
		bool IsValid() const;
		void Reset();
		friend bool operator==(const FAESKey& X, const FAESKey& Y);
	};

	// NumBytes must be a multiple of AESBlockSize; otherwise nothing is changed
	// and the result is false. So is a null ANSI key or one that is not 32 bytes.
	static bool EncryptData(uint8* Contents, uint64 NumBytes, const FAESKey& Key);
	static bool EncryptData(uint8* Contents, uint64 NumBytes, const ANSICHAR* Key);
	static bool EncryptData(uint8* Contents, uint64 NumBytes, const uint8* KeyBytes, uint32 NumKeyBytes);
	static bool DecryptData(uint8* Contents, uint64 NumBytes, const FAESKey& Key);
	static bool DecryptData(uint8* Contents, uint64 NumBytes, const ANSICHAR* Key);
	static bool DecryptData(uint8* Contents, uint64 NumBytes, const uint8* KeyBytes, uint32 NumKeyBytes);
};
