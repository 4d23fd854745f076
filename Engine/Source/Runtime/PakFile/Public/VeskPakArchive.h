// The pak container: one file holding content files under a mount point, with
// an index of entries (path, offset, size, flags, SHA-256 of the data) and
// optional AES-256 of the index and the entries. The byte layout is described
// in docs/PakFiles.md. The writer serves the pak tool and tests; the reader
// serves FPakFile.
#pragma once

#include "CoreMinimal.h"

#include <string>
#include <vector>

namespace VeskPak
{
	constexpr uint32 FormatVersion = 1;
	constexpr int32 HeaderSize = 96;
	constexpr int32 KeySize = 32;

	enum EPakFlags : uint32
	{
		PAK_IndexEncrypted = 1u << 0,
	};

	enum EEntryFlags : uint32
	{
		ENTRY_Encrypted = 1u << 0,
	};

	struct FEntry
	{
		// Relative to the mount point, '/' separated, as written.
		FString Path;
		uint64 Offset = 0;
		uint64 Size = 0;
		uint64 StoredSize = 0;
		uint32 Flags = 0;
		uint8 Hash[32] = {};
	};

	struct FIndex
	{
		FString MountPoint;
		TArray<FEntry> Entries;
		uint32 PakFlags = 0;
		uint64 SignatureOffset = 0;
		uint64 SignatureSize = 0;
	};

	// One file to pack: its path inside the pak and its bytes.
	struct FSource
	{
		FString Path;
		std::vector<uint8> Data;
	};

	// Writes a pak. With a Key (32 bytes) the index and every entry are
	// encrypted. Entry paths must be relative, without "." or ".." parts and
	// unique ignoring case. False with Error set on any failure; an existing
	// file at PakPath is then left as it was.
	bool Write(const FString& PakPath, const FString& MountPoint, const TArray<FSource>& Files, const uint8* Key, FString& Error);

	// Reads header and index of the pak at PakPath. An encrypted index needs
	// Key; a wrong key fails the index hash. False with Error set otherwise.
	bool ReadIndex(const FString& PakPath, const uint8* Key, FIndex& Out, FString& Error);

	// The plain bytes of one entry, checked against its hash.
	bool ReadEntry(const FString& PakPath, const FEntry& Entry, const uint8* Key, TArray<uint8>& Out, FString& Error);

	void Sha256(const uint8* Data, uint64 Size, uint8 (&Out)[32]);
}
