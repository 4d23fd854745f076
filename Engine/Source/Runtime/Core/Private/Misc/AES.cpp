/*
 * Encrypts and decrypts buffers in place with AES-256 in ECB mode through OpenSSL. The public
 * overloads differ only in how the key is given, and each hands 32 raw key bytes to one shared
 * routine.
 */
#include "Misc/AES.h"

#include <openssl/evp.h>

#include <climits>
#include <cstring>

namespace
{
	bool Run(uint8* Contents, uint64 NumBytes, const uint8* Key, bool bEncrypt)
	{
		// No padding is added, so the caller must supply whole blocks: 32 bytes pass, 20 are
		// refused. An empty buffer succeeds even with a null pointer.
		if (NumBytes % FAES::AESBlockSize != 0 || (NumBytes > 0 && Contents == nullptr))
		{
			return false;
		}
		if (NumBytes == 0)
		{
			return true;
		}
		EVP_CIPHER_CTX* Context = EVP_CIPHER_CTX_new();
		bool bOk = Context && EVP_CipherInit_ex(Context, EVP_aes_256_ecb(), nullptr, Key, nullptr, bEncrypt ? 1 : 0) == 1;
		if (bOk)
		{
			// With padding on, encryption would append to the data and decryption would hold back
			// the last block, so OutLen would not equal Piece.
			EVP_CIPHER_CTX_set_padding(Context, 0);
		}
		// ECB works block by block, so the output may overwrite the input in place.
		uint64 Done = 0;
		while (bOk && Done < NumBytes)
		{
			const uint64 Left = NumBytes - Done;
			// OpenSSL takes an int length, so large buffers go in pieces of 1 GiB, a multiple of
			// the block size. If a later piece fails, earlier ones stay converted.
			const int Piece = Left > uint64(1 << 30) ? (1 << 30) : int(Left);
			int OutLen = 0;
			bOk = EVP_CipherUpdate(Context, Contents + Done, &OutLen, Contents + Done, Piece) == 1 && OutLen == Piece;
			Done += uint64(Piece);
		}
		EVP_CIPHER_CTX_free(Context);
		return bOk;
	}

	bool AnsiKey(const ANSICHAR* Key, uint8* Out)
	{
		// The characters are used directly as key bytes, so the string must have exactly KeySize
		// of them.
		if (Key == nullptr || std::strlen(Key) != size_t(FAES::FAESKey::KeySize))
		{
			return false;
		}
		std::memcpy(Out, Key, FAES::FAESKey::KeySize);
		return true;
	}
}

bool FAES::FAESKey::IsValid() const
{
	for (uint8 Byte : Key)
	{
		if (Byte != 0)
		{
			return true;
		}
	}
	return false;
}

void FAES::FAESKey::Reset()
{
	std::memset(Key, 0, sizeof(Key));
}

bool operator==(const FAES::FAESKey& X, const FAES::FAESKey& Y)
{
	return std::memcmp(X.Key, Y.Key, sizeof(X.Key)) == 0;
}

bool FAES::EncryptData(uint8* Contents, uint64 NumBytes, const FAESKey& Key)
{
	return Run(Contents, NumBytes, Key.Key, true);
}

bool FAES::DecryptData(uint8* Contents, uint64 NumBytes, const FAESKey& Key)
{
	return Run(Contents, NumBytes, Key.Key, false);
}

bool FAES::EncryptData(uint8* Contents, uint64 NumBytes, const ANSICHAR* Key)
{
	uint8 Bytes[FAESKey::KeySize];
	// The && keeps Run from using Bytes when the key was rejected and nothing was copied.
	return AnsiKey(Key, Bytes) && Run(Contents, NumBytes, Bytes, true);
}

bool FAES::DecryptData(uint8* Contents, uint64 NumBytes, const ANSICHAR* Key)
{
	uint8 Bytes[FAESKey::KeySize];
	return AnsiKey(Key, Bytes) && Run(Contents, NumBytes, Bytes, false);
}

bool FAES::EncryptData(uint8* Contents, uint64 NumBytes, const uint8* KeyBytes, uint32 NumKeyBytes)
{
	return KeyBytes != nullptr && NumKeyBytes == uint32(FAESKey::KeySize) && Run(Contents, NumBytes, KeyBytes, true);
}

bool FAES::DecryptData(uint8* Contents, uint64 NumBytes, const uint8* KeyBytes, uint32 NumKeyBytes)
{
	return KeyBytes != nullptr && NumKeyBytes == uint32(FAESKey::KeySize) && Run(Contents, NumBytes, KeyBytes, false);
}
