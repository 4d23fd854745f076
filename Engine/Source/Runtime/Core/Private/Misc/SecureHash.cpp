/*
 * Wraps OpenSSL's digest contexts as incremental MD5 and SHA-1 hashers, with one-shot helpers on
 * top. Data goes in through Update, in as many calls as the caller likes, and Final closes the
 * digest. FMD5 hands the result straight to the caller, while FSHA1 keeps it in Digest for GetHash
 * to copy out. Each hasher owns its context from constructor to destructor.
 */
#include "Misc/SecureHash.h"
#include "Misc/MiscText.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
	FString ToHex(const uint8* Bytes, int32 Num, bool bUpper)
	{
		const char* Digits = bUpper ? "0123456789ABCDEF" : "0123456789abcdef";
		std::string Out;
		Out.reserve(size_t(Num) * 2);
		for (int32 i = 0; i < Num; ++i)
		{
			// High nibble first, so byte 0x3A gives "3A", or "3a" in lower case.
			Out.push_back(Digits[Bytes[i] >> 4]);
			Out.push_back(Digits[Bytes[i] & 15]);
		}
		return VeskText::FromAscii(Out);
	}

	// EVP_DigestUpdate takes size_t; feed very large inputs in pieces anyway so
	// the 64-bit length of the engine's interface never truncates.
	void Feed(EVP_MD_CTX* Context, const uint8* Data, uint64 Len)
	{
		while (Len > 0)
		{
			// Pieces are at most 1 GiB; a 2.5 GiB input takes three rounds.
			const size_t Piece = Len > (uint64(1) << 30) ? size_t(1) << 30 : size_t(Len);
			EVP_DigestUpdate(Context, Data, Piece);
			Data += Piece;
			Len -= Piece;
		}
	}
}

FMD5::FMD5() : Context(EVP_MD_CTX_new())
{
	EVP_DigestInit_ex(Context, EVP_md5(), nullptr);
}

FMD5::~FMD5()
{
	EVP_MD_CTX_free(Context);
}

void FMD5::Update(const uint8* Input, uint64 InputLen)
{
	Feed(Context, Input, InputLen);
}

void FMD5::Final(uint8* Digest)
{
	unsigned int Len = 0;
	EVP_DigestFinal_ex(Context, Digest, &Len);
	// Starts a new digest at once, so the same object can take further Update calls without a
	// reset.
	EVP_DigestInit_ex(Context, EVP_md5(), nullptr);
}

FString FMD5::HashAnsiString(const TCHAR* String)
{
	std::vector<uint8> Bytes;
	for (const TCHAR* P = String; P && *P; ++P)
	{
		// Each character feeds one byte, and those from 256 up are hashed as '?'. A null String
		// gives the digest of no bytes.
		Bytes.push_back(*P < 256 ? uint8(*P) : uint8('?'));
	}
	return HashBytes(Bytes.data(), Bytes.size());
}

FString FMD5::HashBytes(const uint8* Input, uint64 InputLen)
{
	FMD5 Md5;
	Md5.Update(Input, InputLen);
	uint8 Digest[16];
	Md5.Final(Digest);
	return ToHex(Digest, 16, false);
}

FString FSHAHash::ToString() const
{
	return ToHex(Hash, 20, true);
}

bool operator==(const FSHAHash& X, const FSHAHash& Y)
{
	return std::memcmp(X.Hash, Y.Hash, sizeof(X.Hash)) == 0;
}

uint32 GetTypeHash(const FSHAHash& H)
{
	// The first four bytes of the digest serve as the table hash; memcpy avoids an unaligned read,
	// and the value depends on the machine's byte order.
	uint32 Value;
	std::memcpy(&Value, H.Hash, sizeof(Value));
	return Value;
}

FSHA1::FSHA1() : Context(EVP_MD_CTX_new())
{
	Reset();
}

FSHA1::~FSHA1()
{
	EVP_MD_CTX_free(Context);
}

void FSHA1::Reset()
{
	EVP_DigestInit_ex(Context, EVP_sha1(), nullptr);
	std::memset(Digest, 0, sizeof(Digest));
}

void FSHA1::Update(const uint8* Data, uint64 Len)
{
	Feed(Context, Data, Len);
}

// Unlike FMD5::Final this does not restart the context: call Reset before hashing anything else.
// GetHash gives zeros until this has run.
void FSHA1::Final()
{
	unsigned int Len = 0;
	EVP_DigestFinal_ex(Context, Digest, &Len);
}

void FSHA1::GetHash(uint8* OutHash) const
{
	std::memcpy(OutHash, Digest, DigestSize);
}

void FSHA1::HashBuffer(const void* Data, uint64 DataSize, uint8* OutHash)
{
	FSHA1 Sha;
	Sha.Update(static_cast<const uint8*>(Data), DataSize);
	Sha.Final();
	Sha.GetHash(OutHash);
}

FSHAHash FSHA1::HashBuffer(const void* Data, uint64 DataSize)
{
	FSHAHash Result;
	HashBuffer(Data, DataSize, Result.Hash);
	return Result;
}

void FSHA1::HMACBuffer(const void* Key, uint32 KeySize, const void* Data, uint64 DataSize, uint8* OutHash)
{
	unsigned int Len = 0;
	// Gives HMAC a non-null pointer when the key or the data is empty; with a length of 0 the byte
	// is not read.
	static const uint8 NoBytes = 0;
	HMAC(EVP_sha1(), KeySize ? Key : &NoBytes, int(KeySize), DataSize ? static_cast<const uint8*>(Data) : &NoBytes, size_t(DataSize), OutHash, &Len);
}
