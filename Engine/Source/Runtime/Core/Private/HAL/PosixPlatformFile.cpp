/*
 * Implements file access on POSIX calls, along with operations on the base interface and the
 * manager that picks the active layer. UTF-16 paths are converted to byte paths before they reach
 * the system. Tree creation and recursive walks go through virtual calls, so a layer that
 * overrides those steers them too. Until SetPlatformFile installs another object, the manager
 * returns the POSIX one.
 */
#include "HAL/PlatformFileManager.h"
#include "Misc/MiscText.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
	std::string Os(const TCHAR* Path)
	{
		std::string Out = VeskText::ToOsPath(Path ? Path : TEXT(""));
		// "dir/" and "dir" name the same folder; stat takes either, but keep "/".
		while (Out.size() > 1 && Out.back() == '/')
		{
			Out.pop_back();
		}
		return Out;
	}

	bool StatPath(const std::string& Path, struct stat& Info)
	{
		// stat follows links, so a link is judged by what it points to.
		return !Path.empty() && stat(Path.c_str(), &Info) == 0;
	}

	// Names of the entries of Dir in byte order (which is code point order for
	// UTF-8), so walks are the same on every run.
	bool ListEntries(const std::string& Dir, std::vector<std::pair<std::string, bool>>& Out)
	{
		DIR* Handle = opendir(Dir.c_str());
		if (!Handle)
		{
			return false;
		}
		while (dirent* Entry = readdir(Handle))
		{
			const std::string Name = Entry->d_name;
			if (Name == "." || Name == "..")
			{
				continue;
			}
			struct stat Info;
			// A link to a folder therefore counts as a folder, while a dangling link fails the
			// stat and is listed as a file.
			const bool bIsDir = StatPath(Dir + "/" + Name, Info) && S_ISDIR(Info.st_mode);
			Out.emplace_back(Name, bIsDir);
		}
		closedir(Handle);
		std::sort(Out.begin(), Out.end());
		return true;
	}

	class FPosixPlatformFile : public IPlatformFile
	{
	public:
		virtual bool FileExists(const TCHAR* Filename) override
		{
			struct stat Info;
			return StatPath(Os(Filename), Info) && S_ISREG(Info.st_mode);
		}

		virtual int64 FileSize(const TCHAR* Filename) override
		{
			struct stat Info;
			if (!StatPath(Os(Filename), Info) || !S_ISREG(Info.st_mode))
			{
				// Tells a missing file or a folder apart from an empty file, whose size is 0.
				return -1;
			}
			return int64(Info.st_size);
		}

		virtual bool DeleteFile(const TCHAR* Filename) override
		{
			const std::string Path = Os(Filename);
			struct stat Info;
			return StatPath(Path, Info) && !S_ISDIR(Info.st_mode) && unlink(Path.c_str()) == 0;
		}

		virtual bool IsReadOnly(const TCHAR* Filename) override
		{
			struct stat Info;
			// Only the owner's write bit counts. A missing path is not read-only, so a check on a
			// new destination passes.
			return StatPath(Os(Filename), Info) && (Info.st_mode & S_IWUSR) == 0;
		}

		virtual bool SetReadOnly(const TCHAR* Filename, bool bNewReadOnlyValue) override
		{
			const std::string Path = Os(Filename);
			struct stat Info;
			if (!StatPath(Path, Info))
			{
				return false;
			}
			// Setting the flag clears all three write bits, but clearing it restores the owner's
			// only: 0664 becomes 0444 and then 0644.
			const mode_t Mode = bNewReadOnlyValue ? (Info.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (Info.st_mode | S_IWUSR);
			return chmod(Path.c_str(), Mode & 07777) == 0;
		}

		virtual bool MoveFile(const TCHAR* To, const TCHAR* From) override
		{
			// rename replaces an existing file at To in one step. The fallback after it takes
			// regular files only, so folders do not move across file systems.
			if (rename(Os(From).c_str(), Os(To).c_str()) == 0)
			{
				return true;
			}
			// Across file systems a move is a copy and a delete.
			return errno == EXDEV && FileExists(From) && CopyFile(To, From) && DeleteFile(From);
		}

		virtual FDateTime GetTimeStamp(const TCHAR* Filename) override
		{
			struct stat Info;
			if (!StatPath(Os(Filename), Info))
			{
				return FDateTime::MinValue();
			}
			// The sub-second part is added in ticks, and anything finer than one tick is dropped.
			return FDateTime::FromUnixTimestamp(Info.st_mtim.tv_sec) + FTimespan(int64(Info.st_mtim.tv_nsec) / ETimespan::NanosecondsPerTick);
		}

		virtual bool DirectoryExists(const TCHAR* Directory) override
		{
			struct stat Info;
			return StatPath(Os(Directory), Info) && S_ISDIR(Info.st_mode);
		}

		virtual bool CreateDirectory(const TCHAR* Directory) override
		{
			const std::string Path = Os(Directory);
			if (Path.empty())
			{
				return false;
			}
			if (mkdir(Path.c_str(), 0755) == 0)
			{
				return true;
			}
			struct stat Info;
			// A folder that already exists is a success, even if another thread made it a moment
			// ago; a file of that name is not.
			return errno == EEXIST && StatPath(Path, Info) && S_ISDIR(Info.st_mode);
		}

		virtual bool DeleteDirectory(const TCHAR* Directory) override
		{
			const std::string Path = Os(Directory);
			// rmdir removes empty folders only.
			return !Path.empty() && rmdir(Path.c_str()) == 0;
		}

		virtual bool IterateDirectory(const TCHAR* Directory, FDirectoryVisitor& Visitor) override
		{
			const std::string Dir = Os(Directory);
			// The whole listing is read before the first visit, so a visitor may add or delete
			// entries without disturbing the walk.
			std::vector<std::pair<std::string, bool>> Entries;
			if (!ListEntries(Dir, Entries))
			{
				return false;
			}
			// Callers get back the directory text they gave, joined with the name.
			std::u16string Prefix = Directory ? Directory : u"";
			// "Maps" and "Maps/" both yield "Maps/Name"; a separator is added only where none is
			// present.
			if (!Prefix.empty() && Prefix.back() != '/' && Prefix.back() != '\\')
			{
				Prefix.push_back('/');
			}
			for (const auto& [Name, bIsDir] : Entries)
			{
				const std::u16string Full = Prefix + VeskText::ToStd(VeskText::FromOsPath(Name));
				if (!Visitor.Visit(Full.c_str(), bIsDir))
				{
					// A visitor that stops the walk gives the same false as a folder that cannot
					// be opened.
					return false;
				}
			}
			return true;
		}
	};
}

bool IPlatformFile::VeskReadFile(const TCHAR* Filename, TArray<uint8>& Out)
{
	Out.Empty();
	const std::string Path = VeskText::ToOsPath(Filename ? Filename : TEXT(""));
	if (Path.empty())
	{
		return false;
	}
	const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
	if (Fd < 0)
	{
		return false;
	}
	struct stat Info;
	if (fstat(Fd, &Info) != 0 || S_ISDIR(Info.st_mode))
	{
		close(Fd);
		return false;
	}
	// Collected apart from Out, so a read that fails halfway leaves Out empty.
	std::vector<uint8> Bytes;
	// The size is only a hint for the allocation. The loop reads to the end, so a file that grows
	// or reports size 0 is still read whole.
	Bytes.reserve(size_t(Info.st_size));
	uint8 Buffer[65536];
	bool bOk = true;
	for (;;)
	{
		const ssize_t Read = read(Fd, Buffer, sizeof(Buffer));
		if (Read < 0 && errno == EINTR)
		{
			continue;
		}
		if (Read <= 0)
		{
			bOk = Read == 0;
			break;
		}
		Bytes.insert(Bytes.end(), Buffer, Buffer + Read);
	}
	close(Fd);
	if (bOk && !Bytes.empty())
	{
		Out.Append(Bytes.data(), int32(Bytes.size()));
	}
	return bOk;
}

bool IPlatformFile::CopyFile(const TCHAR* To, const TCHAR* From)
{
	const std::string Source = Os(From);
	const std::string Dest = Os(To);
	struct stat Info;
	if (!StatPath(Source, Info) || !S_ISREG(Info.st_mode))
	{
		return false;
	}
	const int In = open(Source.c_str(), O_RDONLY | O_CLOEXEC);
	if (In < 0)
	{
		return false;
	}
	// An existing file is emptied first, and a new one is created with its own mode instead of the
	// source's.
	const int Out = open(Dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	bool bOk = Out >= 0;
	char Buffer[65536];
	while (bOk)
	{
		const ssize_t Read = read(In, Buffer, sizeof(Buffer));
		if (Read < 0 && errno == EINTR)
		{
			continue;
		}
		if (Read <= 0)
		{
			bOk = Read == 0;
			break;
		}
		// A write may take fewer bytes than asked, so the rest of the buffer is offered again from
		// Done.
		for (ssize_t Done = 0; bOk && Done < Read;)
		{
			const ssize_t Written = write(Out, Buffer + Done, size_t(Read - Done));
			if (Written < 0 && errno == EINTR)
			{
				continue;
			}
			bOk = Written > 0;
			Done += Written > 0 ? Written : 0;
		}
	}
	close(In);
	// close can report a write error that was delayed until then, so its result counts towards the
	// copy.
	if (Out >= 0 && close(Out) != 0)
	{
		bOk = false;
	}
	return bOk;
}

bool IPlatformFile::IterateDirectoryRecursively(const TCHAR* Directory, FDirectoryVisitor& Visitor)
{
	bool bStopped = false;
	// Folders are entered only after their parent's listing is finished: with a folder "a" holding
	// "x" and a file "b", the visits are a, b, a/x.
	std::vector<std::u16string> SubDirs;
	auto Each = [&](const TCHAR* Path, bool bIsDir)
	{
		if (!Visitor.Visit(Path, bIsDir))
		{
			bStopped = true;
			return false;
		}
		if (bIsDir)
		{
			SubDirs.emplace_back(Path);
		}
		return true;
	};
	const bool bListed = IterateDirectory(Directory, Each);
	if (!bListed)
	{
		return false;
	}
	for (const std::u16string& Sub : SubDirs)
	{
		if (!IterateDirectoryRecursively(Sub.c_str(), Visitor))
		{
			return false;
		}
	}
	// Covers an IterateDirectory override that returns true although the visitor stopped it.
	return !bStopped;
}

bool IPlatformFile::CreateDirectoryTree(const TCHAR* Directory)
{
	const std::string Path = Os(Directory);
	if (Path.empty())
	{
		return false;
	}
	// For "/a/b/c" the loop makes "/a" and "/a/b", and the last call makes the full path. Starting
	// at 1 skips the root slash. Results in the loop are ignored, since the last call fails if a
	// parent is missing.
	for (size_t Slash = Path.find('/', 1); Slash != std::string::npos; Slash = Path.find('/', Slash + 1))
	{
		const std::u16string Part = VeskText::ToStd(VeskText::FromOsPath(Path.substr(0, Slash)));
		CreateDirectory(Part.c_str());
	}
	return CreateDirectory(Directory);
}

bool IPlatformFile::DeleteDirectoryRecursively(const TCHAR* Directory)
{
	std::vector<std::pair<std::u16string, bool>> Entries;
	// Entries are collected first, so nothing is removed while the folder is still being walked.
	IterateDirectory(Directory, [&](const TCHAR* Path, bool bIsDir)
	{
		Entries.emplace_back(Path, bIsDir);
		return true;
	});
	for (const auto& [Path, bIsDir] : Entries)
	{
		// A link is removed itself; what it points to is left alone.
		struct stat LinkInfo;
		// Tested before bIsDir, because a link to a folder is listed as a folder, and recursing
		// into it would empty its target.
		if (lstat(Os(Path.c_str()).c_str(), &LinkInfo) == 0 && S_ISLNK(LinkInfo.st_mode))
		{
			unlink(Os(Path.c_str()).c_str());
		}
		else if (bIsDir)
		{
			DeleteDirectoryRecursively(Path.c_str());
		}
		else
		{
			DeleteFile(Path.c_str());
		}
	}
	DeleteDirectory(Directory);
	// Success is judged by the outcome: the folder is gone. A folder that never existed therefore
	// succeeds, and one undeletable entry makes the call fail.
	return !DirectoryExists(Directory);
}

FPlatformFileManager& FPlatformFileManager::Get()
{
	static FPlatformFileManager Manager;
	return Manager;
}

namespace
{
	IPlatformFile& PhysicalFile()
	{
		// Built on first use, so it is ready even when called during the static initialization of
		// other code.
		static FPosixPlatformFile PlatformFile;
		return PlatformFile;
	}

	std::atomic<IPlatformFile*> GTopmostPlatformFile{nullptr};
}

IPlatformFile& FPlatformFileManager::GetPlatformFile()
{
	IPlatformFile* Top = GTopmostPlatformFile.load(std::memory_order_acquire);
	return Top ? *Top : PhysicalFile();
}

void FPlatformFileManager::SetPlatformFile(IPlatformFile& NewTopmostPlatformFile)
{
	// Only the address is kept, so the layer must outlive its use. The release store pairs with
	// the acquire load in GetPlatformFile, so a thread that sees the pointer also sees the
	// finished object.
	GTopmostPlatformFile.store(&NewTopmostPlatformFile, std::memory_order_release);
}

IPlatformFile* FPlatformFileManager::FindPlatformFile(const TCHAR* Name)
{
	const FString Wanted(Name ? Name : TEXT(""));
	// Searches from the topmost layer down, so the upper one wins if two share a name.
	for (IPlatformFile* Layer = &GetPlatformFile(); Layer; Layer = Layer->GetLowerLevel())
	{
		if (Wanted == Layer->GetName())
		{
			return Layer;
		}
	}
	return nullptr;
}
