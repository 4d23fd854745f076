// Stand-in for the engine's secure hashes: FMD5, FSHA1 with HMAC-SHA1, and the
// 20-byte FSHAHash, computed by OpenSSL.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

struct evp_md_ctx_st;

class FMD5
{
public:
	FMD5();
	~FMD5();
	FMD5(const FMD5&) = delete;
	FMD5& operator=(const FMD5&) = delete;

	void Update(const uint8* Input, uint64 InputLen);
	// Writes the 16-byte digest; the object then starts over.
	void Final(uint8* Digest);

	// MD5 of the characters as 8-bit bytes (characters above 255 become '?'),
	// as 32 lower-case hex digits.
	static FString HashAnsiString(const TCHAR* String);
	// MD5 of the bytes as 32 lower-case hex digits.
	static FString HashBytes(const uint8* Input, uint64 InputLen);

private:
	evp_md_ctx_st* Context;
};

struct FSHAHash
{
	uint8 Hash[20] = {};

	// 40 upper-case hex digits.
	FString ToString() const;
	friend bool operator==(const FSHAHash& X, const FSHAHash& Y);
	friend bool operator!=(const FSHAHash& X, const FSHAHash& Y) { return !(X == Y); }
	friend uint32 GetTypeHash(const FSHAHash& H);
};

class FSHA1
{
public:
	enum { DigestSize = 20 };

	FSHA1();
	~FSHA1();
	FSHA1(const FSHA1&) = delete;
	FSHA1& operator=(const FSHA1&) = delete;

	void Reset();
	void Update(const uint8* Data, uint64 Len);
	// Ends the message; GetHash then gives its digest until Reset.
	void Final();
	void GetHash(uint8* OutHash) const;

	static void HashBuffer(const void* Data, uint64 DataSize, uint8* OutHash);
	static FSHAHash HashBuffer(const void* Data, uint64 DataSize);
	// HMAC-SHA1 (RFC 2104); OutHash receives 20 bytes.
	static void HMACBuffer(const void* Key, uint32 KeySize, const void* Data, uint64 DataSize, uint8* OutHash);

private:
	evp_md_ctx_st* Context;
	uint8 Digest[DigestSize] = {};
};
