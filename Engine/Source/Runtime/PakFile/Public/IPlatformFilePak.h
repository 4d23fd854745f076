// Stand-in for the engine's pak file layer. FPakPlatformFile stands in the
// platform file chain above the disk: reads, existence and size queries and
// directory walks look into the mounted paks first (higher read order first)
// and then go to the layer below, so a file in a mounted pak replaces the
// disk file of the same path - a widget layout, a map, a data row. Writes,
// deletes, copies to and moves of files always go to the layer below.
//
// Paths inside a pak are its mount point followed by the entry path. A
// relative mount point is relative to the client's binaries folder
// (<project>/Binaries/Linux/), as in a packaged client; one that starts with
// "../../../<project name>/" names the project folder whatever the folder is
// called. Paths are compared in full, normalised form, ignoring ASCII case.
//
// Encrypted paks take their key from FCoreDelegates' pak key delegate, asked
// when the pak is mounted and whenever an entry is read (any thread).
#pragma once

#include "CoreMinimal.h"
#include "GenericPlatform/GenericPlatformFile.h"
#include "HAL/CriticalSection.h"
#include "VeskPakArchive.h"

DECLARE_LOG_CATEGORY_EXTERN(LogPakFile, Log, All);

// One opened pak: its header and index.
class FPakFile
{
public:
	// Opens Filename through LowerLevel's view of the disk. bIsSigned is kept
	// for the engine's signature: no signature is checked yet (the container
	// has a slot for one). Without bLoadIndex only the header is checked.
	FPakFile(IPlatformFile* LowerLevel, const TCHAR* Filename, bool bIsSigned, bool bLoadIndex = true);

	bool IsValid() const { return bValid; }
	const FString& GetMountPoint() const { return Index.MountPoint; }
	const TArray<VeskPak::FEntry>& GetEntries() const { return Index.Entries; }
	const FString& GetError() const { return Error; }

private:
	FString Filename;
	VeskPak::FIndex Index;
	FString Error;
	bool bValid = false;
};

class FPakPlatformFile : public IPlatformFile
{
public:
	static const TCHAR* GetTypeName() { return TEXT("PakFile"); }

	FPakPlatformFile();
	virtual ~FPakPlatformFile() override;

	// The process's pak layer: the one in the platform file chain, else a new
	// one initialised over the current top and made the top. It lives until
	// the process ends. nullptr when the initialisation failed.
	static FPakPlatformFile* FindOrInstall();

	// Sets the layer below and mounts every *.pak of the project's Content/Paks
	// folder (read order by name). False when Inner is null.
	bool Initialize(IPlatformFile* Inner, const TCHAR* CmdLine);
	bool IsInitialized() const { return LowerLevel != nullptr; }

	// Mounts a pak. InPath, when given, replaces the pak's own mount point.
	// False when it is already mounted (same full path, any letter case), does
	// not open, or its key is missing or wrong.
	bool Mount(const TCHAR* InPakFilename, uint32 PakOrder, const TCHAR* InPath = nullptr, bool bLoadIndex = true);
	// False when no pak of that full path is mounted. The file is not held
	// open afterwards (nor before: entries are read on demand).
	bool Unmount(const TCHAR* InPakFilename);
	// File names of the mounted paks as given at mount, in mount order.
	void GetMountedPakFilenames(TArray<FString>& OutPakFilenames);
	// Full paths of the entries of a mounted pak (none when not mounted).
	void GetFilenamesInPakFile(const FString& InPakFilename, TArray<FString>& OutFileList);
	// The full, normalised form in which paths are compared.
	static FString NormalizePath(const FString& Path);
	// A pak's mount point as a full folder path ending in '/'.
	static FString ResolveMountPoint(const FString& MountPoint);

	// IPlatformFile
	using IPlatformFile::IterateDirectory;
	using IPlatformFile::IterateDirectoryRecursively;
	virtual IPlatformFile* GetLowerLevel() override { return LowerLevel; }
	virtual const TCHAR* GetName() const override { return GetTypeName(); }
	virtual bool FileExists(const TCHAR* Filename) override;
	virtual int64 FileSize(const TCHAR* Filename) override;
	virtual bool DeleteFile(const TCHAR* Filename) override { return LowerLevel->DeleteFile(Filename); }
	virtual bool IsReadOnly(const TCHAR* Filename) override { return LowerLevel->IsReadOnly(Filename); }
	virtual bool SetReadOnly(const TCHAR* Filename, bool bNewReadOnlyValue) override { return LowerLevel->SetReadOnly(Filename, bNewReadOnlyValue); }
	virtual bool MoveFile(const TCHAR* To, const TCHAR* From) override { return LowerLevel->MoveFile(To, From); }
	virtual FDateTime GetTimeStamp(const TCHAR* Filename) override;
	virtual bool DirectoryExists(const TCHAR* Directory) override;
	virtual bool CreateDirectory(const TCHAR* Directory) override { return LowerLevel->CreateDirectory(Directory); }
	virtual bool DeleteDirectory(const TCHAR* Directory) override { return LowerLevel->DeleteDirectory(Directory); }
	virtual bool IterateDirectory(const TCHAR* Directory, FDirectoryVisitor& Visitor) override;
	virtual bool VeskReadFile(const TCHAR* Filename, TArray<uint8>& Out) override;
	virtual bool CopyFile(const TCHAR* To, const TCHAR* From) override;
	virtual bool CreateDirectoryTree(const TCHAR* Directory) override { return LowerLevel->CreateDirectoryTree(Directory); }
	virtual bool DeleteDirectoryRecursively(const TCHAR* Directory) override { return LowerLevel->DeleteDirectoryRecursively(Directory); }

private:
	struct FMountedPak
	{
		FString Filename;     // as given at mount
		FString FullFilename; // normalised, for comparison
		FString MountPoint;   // full, ending in '/'
		uint32 ReadOrder = 0;
		TArray<VeskPak::FEntry> Entries;
	};
	struct FFound
	{
		FString PakFile;
		VeskPak::FEntry Entry;
	};

	bool FindEntry(const TCHAR* Filename, FFound& Out);
	void RebuildLookup();
	static FString Key(const FString& NormalizedPath);

	IPlatformFile* LowerLevel = nullptr;
	FCriticalSection PakListCritical;
	TArray<FMountedPak> Paks;
	// Lower-cased full path -> (pak index, entry index), best read order wins.
	TMap<FString, TPair<int32, int32>> Lookup;
	// Lower-cased full folder paths that hold pak entries (their parents too).
	TSet<FString> Folders;
};
