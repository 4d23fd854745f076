// Stand-in for the engine's IFileManager: the file operations engine code calls
// through IFileManager::Get(), on top of the platform file layer.
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "GenericPlatform/GenericPlatformFile.h"
#include "Misc/DateTime.h"

enum ECopyResult
{
	COPY_OK = 0,
	COPY_Fail = 1,
	COPY_Canceled = 2,
};

// Told how far one copy has come: 0 at its start, then fractions, then 1
// when it succeeded. Returning false cancels the copy.
class FCopyProgress
{
public:
	virtual ~FCopyProgress() = default;
	virtual bool Poll(float Fraction) = 0;
};

class IFileManager
{
public:
	static IFileManager& Get();

	bool FileExists(const TCHAR* Filename);
	bool DirectoryExists(const TCHAR* InDirectory);
	// With Tree, every missing parent folder is made too. True when the folder
	// exists afterwards.
	bool MakeDirectory(const TCHAR* Path, bool Tree = false);
	// With RequireExists, a missing file is a failure; otherwise it is success.
	// A read-only file is deleted only with EvenReadOnly.
	bool Delete(const TCHAR* Filename, bool RequireExists = false, bool EvenReadOnly = false, bool Quiet = false);
	// Without Tree only an empty folder is removed.
	bool DeleteDirectory(const TCHAR* Path, bool RequireExists = false, bool Tree = false);
	// Makes the destination's folder when needed; an existing destination is
	// replaced only with Replace, and a read-only one only with EvenIfReadOnly.
	bool Move(const TCHAR* Dest, const TCHAR* Src, bool Replace = true, bool EvenIfReadOnly = false, bool Attributes = false, bool bDoNotRetryOrError = false);
	// Makes the destination's folder when needed; an existing destination is
	// replaced only with Replace, and a read-only one only with EvenIfReadOnly.
	// The file's bytes are copied, not its attributes. Returns an ECopyResult.
	// Progress, when given, is polled as FCopyProgress says.
	uint32 Copy(const TCHAR* Dest, const TCHAR* Src, bool Replace = true, bool EvenIfReadOnly = false, bool Attributes = false,
		FCopyProgress* Progress = nullptr, uint32 ReadFlags = 0, uint32 WriteFlags = 0);
	// -1 when missing.
	int64 FileSize(const TCHAR* Filename);
	// Last modification, UTC; FDateTime::MinValue() when missing.
	FDateTime GetTimeStamp(const TCHAR* Filename);

	// Names (without folder) of the entries of one folder that match the
	// wildcard part of Filename ("<dir>/*.txt"; '*' and '?', ASCII case ignored;
	// "*.*" matches every name, as does a bare "<dir>/"). Results are appended
	// in name order.
	void FindFiles(TArray<FString>& FileNames, const TCHAR* Filename, bool Files, bool Directories);
	// Full paths (StartDirectory/...) of every matching entry below
	// StartDirectory, found depth first in name order.
	void FindFilesRecursive(TArray<FString>& FileNames, const TCHAR* StartDirectory, const TCHAR* Filename, bool Files, bool Directories, bool bClearFileNames = true);

	bool IterateDirectory(const TCHAR* Directory, IPlatformFile::FDirectoryVisitor& Visitor);
	bool IterateDirectoryRecursively(const TCHAR* Directory, IPlatformFile::FDirectoryVisitor& Visitor);
};
