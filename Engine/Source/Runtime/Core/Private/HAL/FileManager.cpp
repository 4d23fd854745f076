/*
 * Carries out file operations by checking the caller's flags and then handing the work to the
 * current platform file. That object is fetched anew for each call, so a layer installed later
 * takes effect at once. Searches walk a folder through it and filter the entry names against a
 * wildcard. Move and Copy create the destination's parent folders before they touch the
 * destination path.
 */
#include "HAL/FileManager.h"
#include "HAL/PlatformFileManager.h"
#include "Misc/MiscText.h"
#include "Misc/Paths.h"

#include <string>

namespace
{
	IPlatformFile& Platform()
	{
		return FPlatformFileManager::Get().GetPlatformFile();
	}

	// '*' any run, '?' one character; ASCII letters match either case.
	bool MatchesWildcard(const TCHAR* Name, const TCHAR* Pattern)
	{
		// One backtrack point is enough: StarPattern is the pattern just after the latest '*',
		// StarName the place in the name where that rest is being tried. For "aab" against "*ab",
		// the first 'a' matches, then 'b' fails on the second 'a', so the rest "ab" is tried again
		// from index 1 and matches.
		const TCHAR* StarPattern = nullptr;
		const TCHAR* StarName = nullptr;
		while (*Name)
		{
			if (*Pattern == '*')
			{
				StarPattern = ++Pattern;
				StarName = Name;
			}
			else if (*Pattern == '?' || (*Pattern && VeskText::ToLowerAscii(*Pattern) == VeskText::ToLowerAscii(*Name)))
			{
				++Pattern;
				++Name;
			}
			else if (StarPattern)
			{
				Pattern = StarPattern;
				Name = ++StarName;
			}
			else
			{
				return false;
			}
		}
		// The name is used up, and trailing stars may match an empty run, so "abc" matches "abc*".
		while (*Pattern == '*')
		{
			++Pattern;
		}
		return *Pattern == 0;
	}

	std::u16string WildcardOf(const std::u16string& Pattern)
	{
		// Taken literally, "*.*" would miss names without a dot, such as "Makefile". Only this
		// exact pattern is widened.
		return Pattern == u"*.*" ? std::u16string(u"*") : Pattern;
	}

	void MakeParentOf(const TCHAR* Path)
	{
		const FString Parent = FPaths::GetPath(FString(Path));
		if (!Parent.IsEmpty())
		{
			// The result is not checked here; if the folder could not be made, the move or copy
			// that follows fails by itself.
			Platform().CreateDirectoryTree(*Parent);
		}
	}
}

IFileManager& IFileManager::Get()
{
	static IFileManager Manager;
	return Manager;
}

bool IFileManager::FileExists(const TCHAR* Filename)
{
	return Platform().FileExists(Filename);
}

bool IFileManager::DirectoryExists(const TCHAR* InDirectory)
{
	return Platform().DirectoryExists(InDirectory);
}

bool IFileManager::MakeDirectory(const TCHAR* Path, bool Tree)
{
	return Tree ? Platform().CreateDirectoryTree(Path) : Platform().CreateDirectory(Path);
}

bool IFileManager::Delete(const TCHAR* Filename, bool RequireExists, bool EvenReadOnly, bool Quiet)
{
	if (!Platform().FileExists(Filename))
	{
		// A missing file counts as deleted unless the caller insists that it exists.
		return !RequireExists;
	}
	if (!EvenReadOnly && Platform().IsReadOnly(Filename))
	{
		return false;
	}
	return Platform().DeleteFile(Filename);
}

bool IFileManager::DeleteDirectory(const TCHAR* Path, bool RequireExists, bool Tree)
{
	if (!Platform().DirectoryExists(Path))
	{
		return !RequireExists;
	}
	return Tree ? Platform().DeleteDirectoryRecursively(Path) : Platform().DeleteDirectory(Path);
}

bool IFileManager::Move(const TCHAR* Dest, const TCHAR* Src, bool Replace, bool EvenIfReadOnly, bool Attributes, bool bDoNotRetryOrError)
{
	// The source may be a file or a folder.
	if (!Platform().FileExists(Src) && !Platform().DirectoryExists(Src))
	{
		return false;
	}
	if (!Replace && (Platform().FileExists(Dest) || Platform().DirectoryExists(Dest)))
	{
		return false;
	}
	if (!EvenIfReadOnly && Platform().IsReadOnly(Dest))
	{
		return false;
	}
	MakeParentOf(Dest);
	return Platform().MoveFile(Dest, Src);
}

uint32 IFileManager::Copy(const TCHAR* Dest, const TCHAR* Src, bool Replace, bool EvenIfReadOnly, bool Attributes, FCopyProgress* Progress,
	uint32 ReadFlags, uint32 WriteFlags)
{
	// Polled before anything is changed, so a cancel at this point leaves the destination
	// untouched.
	if (Progress && !Progress->Poll(0.f))
	{
		return COPY_Canceled;
	}
	if (Platform().FileExists(Dest) && (!Replace || (!EvenIfReadOnly && Platform().IsReadOnly(Dest))))
	{
		return COPY_Fail;
	}
	// An existing read-only file gets this far only with both Replace and EvenIfReadOnly set. The
	// flag is cleared so that the copy can open the file for writing.
	if (Platform().IsReadOnly(Dest))
	{
		Platform().SetReadOnly(Dest, false);
	}
	MakeParentOf(Dest);
	if (!Platform().CopyFile(Dest, Src))
	{
		return COPY_Fail;
	}
	if (Progress)
	{
		Progress->Poll(1.f);
	}
	return COPY_OK;
}

int64 IFileManager::FileSize(const TCHAR* Filename)
{
	return Platform().FileSize(Filename);
}

FDateTime IFileManager::GetTimeStamp(const TCHAR* Filename)
{
	return Platform().GetTimeStamp(Filename);
}

void IFileManager::FindFiles(TArray<FString>& FileNames, const TCHAR* Filename, bool Files, bool Directories)
{
	const FString Path(Filename);
	const FString Directory = FPaths::GetPath(Path);
	// "dir/" alone lists everything in it.
	std::u16string Pattern = WildcardOf(VeskText::ToStd(FPaths::GetCleanFilename(Path)));
	if (Pattern.empty())
	{
		Pattern.push_back(u'*');
	}
	Platform().IterateDirectory(*Directory, [&](const TCHAR* Entry, bool bIsDirectory)
	{
		const FString Name = FPaths::GetCleanFilename(FString(Entry));
		if ((bIsDirectory ? Directories : Files) && MatchesWildcard(*Name, Pattern.c_str()))
		{
			FileNames.Add(Name);
		}
		// Returning true keeps the walk going whether or not the entry matched.
		return true;
	});
}

// A null Filename matches everything. The pattern is tested against the last path component only,
// but the whole path is added, unlike in FindFiles, because results can come from different
// folders.
void IFileManager::FindFilesRecursive(TArray<FString>& FileNames, const TCHAR* StartDirectory, const TCHAR* Filename, bool Files, bool Directories, bool bClearFileNames)
{
	if (bClearFileNames)
	{
		FileNames.Empty();
	}
	const std::u16string Pattern = WildcardOf(Filename ? Filename : u"*");
	Platform().IterateDirectoryRecursively(StartDirectory, [&](const TCHAR* Entry, bool bIsDirectory)
	{
		const FString Name = FPaths::GetCleanFilename(FString(Entry));
		if ((bIsDirectory ? Directories : Files) && MatchesWildcard(*Name, Pattern.c_str()))
		{
			FileNames.Add(FString(Entry));
		}
		return true;
	});
}

bool IFileManager::IterateDirectory(const TCHAR* Directory, IPlatformFile::FDirectoryVisitor& Visitor)
{
	return Platform().IterateDirectory(Directory, Visitor);
}

bool IFileManager::IterateDirectoryRecursively(const TCHAR* Directory, IPlatformFile::FDirectoryVisitor& Visitor)
{
	return Platform().IterateDirectoryRecursively(Directory, Visitor);
}
