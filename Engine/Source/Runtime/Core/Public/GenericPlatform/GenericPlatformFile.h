// Stand-in for the engine's IPlatformFile: the operating system's file calls
// behind one interface. Paths are engine paths ('/' or '\'), passed to the OS
// as UTF-8; a relative path is relative to the current working folder.
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Misc/DateTime.h"

#include <type_traits>
#include <utility>

class IPlatformFile
{
public:
	// Called once per entry (not "." or ".."), with the entry's path: the
	// directory given, '/', the entry's name. Returning false stops the walk.
	class FDirectoryVisitor
	{
	public:
		virtual ~FDirectoryVisitor() = default;
		virtual bool Visit(const TCHAR* FilenameOrDirectory, bool bIsDirectory) = 0;
	};

	virtual ~IPlatformFile() = default;

	// Layers of the platform file chain (FPlatformFileManager): a layer above
	// the operating system's answers what it holds and hands the rest to the
	// layer below. The operating system's layer has none below it.
	virtual IPlatformFile* GetLowerLevel() { return nullptr; }
	virtual const TCHAR* GetName() const { return TEXT("PhysicalFile"); }

	virtual bool FileExists(const TCHAR* Filename) = 0;
	// -1 when the file does not exist or is a directory.
	virtual int64 FileSize(const TCHAR* Filename) = 0;
	virtual bool DeleteFile(const TCHAR* Filename) = 0;
	// The owner may not write the file (false when it does not exist).
	virtual bool IsReadOnly(const TCHAR* Filename) = 0;
	virtual bool SetReadOnly(const TCHAR* Filename, bool bNewReadOnlyValue) = 0;
	// Renames, replacing an existing destination.
	virtual bool MoveFile(const TCHAR* To, const TCHAR* From) = 0;
	// FDateTime::MinValue() when the file does not exist. UTC.
	virtual FDateTime GetTimeStamp(const TCHAR* Filename) = 0;
	virtual bool DirectoryExists(const TCHAR* Directory) = 0;
	// One level; true when the directory exists afterwards.
	virtual bool CreateDirectory(const TCHAR* Directory) = 0;
	// Only an empty directory.
	virtual bool DeleteDirectory(const TCHAR* Directory) = 0;
	// Entries in name order. False when the directory cannot be read or the
	// visitor stopped the walk.
	virtual bool IterateDirectory(const TCHAR* Directory, FDirectoryVisitor& Visitor) = 0;

	// The whole file's bytes (how every engine file read reaches the chain).
	// False, with Out empty, when it cannot be opened or read.
	virtual bool VeskReadFile(const TCHAR* Filename, TArray<uint8>& Out);
	// Copies the bytes, replacing an existing destination.
	virtual bool CopyFile(const TCHAR* To, const TCHAR* From);
	// Also visits every sub-directory's entries, after the sub-directory itself.
	virtual bool IterateDirectoryRecursively(const TCHAR* Directory, FDirectoryVisitor& Visitor);
	// Creates every missing folder of the path.
	virtual bool CreateDirectoryTree(const TCHAR* Directory);
	// The directory and everything below it; true when it is gone afterwards.
	virtual bool DeleteDirectoryRecursively(const TCHAR* Directory);

	// The same walks with a callable bool(const TCHAR*, bool bIsDirectory).
	template <typename FunctorType>
		requires std::is_invocable_r_v<bool, FunctorType&, const TCHAR*, bool>
	bool IterateDirectory(const TCHAR* Directory, FunctorType&& Functor)
	{
		TFunctorVisitor<std::remove_reference_t<FunctorType>> Visitor(Functor);
		return IterateDirectory(Directory, static_cast<FDirectoryVisitor&>(Visitor));
	}
	template <typename FunctorType>
		requires std::is_invocable_r_v<bool, FunctorType&, const TCHAR*, bool>
	bool IterateDirectoryRecursively(const TCHAR* Directory, FunctorType&& Functor)
	{
		TFunctorVisitor<std::remove_reference_t<FunctorType>> Visitor(Functor);
		return IterateDirectoryRecursively(Directory, static_cast<FDirectoryVisitor&>(Visitor));
	}

private:
	template <typename FunctorType>
	class TFunctorVisitor : public FDirectoryVisitor
	{
	public:
		explicit TFunctorVisitor(FunctorType& InFunctor) : Functor(InFunctor) {}
		virtual bool Visit(const TCHAR* FilenameOrDirectory, bool bIsDirectory) override { return Functor(FilenameOrDirectory, bIsDirectory); }

	private:
		FunctorType& Functor;
	};
};
