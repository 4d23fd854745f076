/*
 * Splits, joins and cleans path text, asks the OS whether paths exist, and works out the program's
 * base and project folders. Most functions only edit text and never touch the disk. Full paths
 * come from joining a relative path to a base folder, turning '\' into '/', dropping doubled
 * slashes and folding "." and "..". The base and launch folders are computed once and kept,
 * whereas the project folder is worked out on each call, so that an override set by a test takes
 * effect at once.
 */
#include "Misc/Paths.h"
#include "Misc/CommandLine.h"
#include "Misc/MiscText.h"
#include "Misc/Parse.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace
{
	std::mutex GProjectDirMutex;
	// Guarded by GProjectDirMutex. Empty means no override; otherwise it holds a path that ends
	// with '/'.
	std::u16string GProjectDirOverride;

	bool IsSlash(TCHAR C)
	{
		return C == '/' || C == '\\';
	}

	std::u16string Normalized(const FString& InPath)
	{
		std::u16string Text = VeskText::ToStd(InPath);
		for (TCHAR& C : Text)
		{
			if (C == '\\')
			{
				C = '/';
			}
		}
		return Text;
	}

	size_t LastSlash(const std::u16string& Text)
	{
		const size_t Pos = Text.find_last_of(u"/\\");
		return Pos;
	}

	// The folder the program was started from (its working folder when first
	// asked), ending with '/'.
	FString LaunchDir()
	{
		// Kept from the first call, so a later change of the working folder does not move it. If
		// the working folder is / this gives "//", which ConvertRelativePathToFull reduces to one
		// slash.
		static const FString Dir = []
		{
			std::string Cwd(4096, '\0');
			if (!getcwd(Cwd.data(), Cwd.size()))
			{
				return FPaths::BaseDir();
			}
			Cwd.resize(std::strlen(Cwd.c_str()));
			return VeskText::FromOsPath(Cwd + "/");
		}();
		return Dir;
	}

	std::u16string WithTrailingSlash(std::u16string Text)
	{
		if (Text.empty() || Text.back() != '/')
		{
			Text.push_back('/');
		}
		return Text;
	}
}

FString FPaths::BaseDir()
{
	static const FString Dir = []
	{
		std::string Exe(4096, '\0');
		// readlink writes no terminator and returns the length, so the string is cut to that
		// length below. On failure it becomes empty, no slash is found and "./" is used.
		const ssize_t Len = readlink("/proc/self/exe", Exe.data(), Exe.size() - 1);
		Exe.resize(Len > 0 ? size_t(Len) : 0);
		const size_t Slash = Exe.rfind('/');
		return VeskText::FromOsPath(Slash == std::string::npos ? std::string("./") : Exe.substr(0, Slash + 1));
	}();
	return Dir;
}

// The test override wins, then -ProjectDir= on the command line, then the folder two levels above
// the executable's: a base of "/opt/app/bin/x/" gives "/opt/app/". Each way the result ends with
// '/', so file names can be appended directly.
FString FPaths::ProjectDir()
{
	{
		std::lock_guard<std::mutex> Lock(GProjectDirMutex);
		if (!GProjectDirOverride.empty())
		{
			return VeskText::ToFString(GProjectDirOverride);
		}
	}
	FString FromCommandLine;
	if (FParse::Value(FCommandLine::Get(), TEXT("-ProjectDir="), FromCommandLine) && !FromCommandLine.IsEmpty())
	{
		// Relative to where the program was started from, as any path a user types.
		return VeskText::ToFString(WithTrailingSlash(VeskText::ToStd(ConvertRelativePathToFull(LaunchDir(), FromCommandLine))));
	}
	return VeskText::ToFString(WithTrailingSlash(VeskText::ToStd(ConvertRelativePathToFull(BaseDir() + TEXT("../../")))));
}

void FPaths::SetProjectDirForTesting(const FString& Dir)
{
	// Stays empty for an empty Dir, which removes the override.
	std::u16string Full;
	if (!Dir.IsEmpty())
	{
		Full = WithTrailingSlash(VeskText::ToStd(ConvertRelativePathToFull(Dir)));
	}
	std::lock_guard<std::mutex> Lock(GProjectDirMutex);
	GProjectDirOverride = Full;
}

bool FPaths::FileExists(const FString& InPath)
{
	struct stat Info;
	// stat follows symbolic links, so a link to a regular file counts, while a folder of that name
	// does not.
	return !InPath.IsEmpty() && stat(VeskText::ToOsPath(InPath).c_str(), &Info) == 0 && S_ISREG(Info.st_mode);
}

bool FPaths::DirectoryExists(const FString& InPath)
{
	struct stat Info;
	return !InPath.IsEmpty() && stat(VeskText::ToOsPath(InPath).c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
}

bool FPaths::IsRelative(const FString& InPath)
{
	const std::u16string Text = Normalized(InPath);
	if (!Text.empty() && Text[0] == '/')
	{
		return false;
	}
	// A drive letter such as "C:" also makes a path absolute, though the OS calls here take paths
	// with '/'. An empty path counts as relative.
	const bool bDrive = Text.size() >= 2 && Text[1] == ':' && ((Text[0] >= 'A' && Text[0] <= 'Z') || (Text[0] >= 'a' && Text[0] <= 'z'));
	return !bDrive;
}

FString FPaths::GetCleanFilename(const FString& InPath)
{
	const std::u16string Text = VeskText::ToStd(InPath);
	const size_t Slash = LastSlash(Text);
	return Slash == std::u16string::npos ? InPath : VeskText::ToFString(Text.substr(Slash + 1));
}

// Only the last extension goes: "a.tar.gz" gives "a.tar". With the path kept, the dot must come
// after the last slash, or "dir.v1/file" would be cut to "dir".
FString FPaths::GetBaseFilename(const FString& InPath, bool bRemovePath)
{
	const std::u16string Text = VeskText::ToStd(bRemovePath ? GetCleanFilename(InPath) : InPath);
	const size_t Slash = LastSlash(Text);
	const size_t Dot = Text.rfind(u'.');
	if (Dot != std::u16string::npos && (Slash == std::u16string::npos || Dot > Slash))
	{
		return VeskText::ToFString(Text.substr(0, Dot));
	}
	return VeskText::ToFString(Text);
}

FString FPaths::GetExtension(const FString& InPath, bool bIncludeDot)
{
	const std::u16string Clean = VeskText::ToStd(GetCleanFilename(InPath));
	const size_t Dot = Clean.rfind(u'.');
	if (Dot == std::u16string::npos)
	{
		return FString();
	}
	return VeskText::ToFString(Clean.substr(bIncludeDot ? Dot : Dot + 1));
}

// The result has no trailing slash: "a/b/c.txt" gives "a/b". A path without a slash gives an empty
// one.
FString FPaths::GetPath(const FString& InPath)
{
	const std::u16string Text = VeskText::ToStd(InPath);
	const size_t Slash = LastSlash(Text);
	return Slash == std::u16string::npos ? FString() : VeskText::ToFString(Text.substr(0, Slash));
}

// Replaces an extension but never adds one: a name without a dot comes back unchanged. The new one
// may come with or without its dot, and an empty one strips the old, so "a.txt" becomes "a".
FString FPaths::ChangeExtension(const FString& InPath, const FString& InNewExtension)
{
	const std::u16string Text = VeskText::ToStd(InPath);
	const size_t Slash = LastSlash(Text);
	const size_t Dot = Text.rfind(u'.');
	if (Dot == std::u16string::npos || (Slash != std::u16string::npos && Dot < Slash))
	{
		return InPath;
	}
	std::u16string Ext = VeskText::ToStd(InNewExtension);
	if (!Ext.empty() && Ext[0] != '.')
	{
		Ext = std::u16string(u".") + Ext;
	}
	return VeskText::ToFString(Text.substr(0, Dot) + Ext);
}

FString FPaths::SetExtension(const FString& InPath, const FString& InNewExtension)
{
	// The second test catches a name that ends in a dot, whose extension is empty: "a." goes on to
	// ChangeExtension and becomes "a.txt", not "a..txt".
	if (!GetExtension(InPath).IsEmpty() || VeskText::ToStd(GetCleanFilename(InPath)).find(u'.') != std::u16string::npos)
	{
		return ChangeExtension(InPath, InNewExtension);
	}
	std::u16string Ext = VeskText::ToStd(InNewExtension);
	if (!Ext.empty() && Ext[0] != '.')
	{
		Ext = std::u16string(u".") + Ext;
	}
	return VeskText::ToFString(VeskText::ToStd(InPath) + Ext);
}

void FPaths::NormalizeFilename(FString& InPath)
{
	InPath = VeskText::ToFString(Normalized(InPath));
}

void FPaths::NormalizeDirectoryName(FString& InPath)
{
	std::u16string Text = Normalized(InPath);
	// The slash stays on "/" and on a drive root such as "C:/", where removing it would change
	// what the path means.
	if (Text.size() > 1 && Text.back() == '/' && !(Text.size() == 3 && Text[1] == ':'))
	{
		Text.pop_back();
	}
	InPath = VeskText::ToFString(Text);
}

// Splits at the slashes, drops "." and empty parts, and lets each ".." remove the folder before
// it: "/a/./b/../c/" becomes "/a/c/". A ".." with no folder left to remove returns false and
// leaves InPath as it was.
bool FPaths::CollapseRelativeDirectories(FString& InPath)
{
	const std::u16string Text = Normalized(InPath);
	const bool bAbsolute = !Text.empty() && Text[0] == '/';
	const bool bTrailing = !Text.empty() && Text.back() == '/';

	std::vector<std::u16string> Parts;
	size_t Start = 0;
	// The <= lets the text after a final slash become a last empty part, and lets an empty path
	// yield one part.
	while (Start <= Text.size())
	{
		size_t End = Text.find(u'/', Start);
		if (End == std::u16string::npos)
		{
			End = Text.size();
		}
		Parts.push_back(Text.substr(Start, End - Start));
		Start = End + 1;
	}

	// A leading empty part marks an absolute path; other empty parts are the
	// gaps of duplicate slashes and go away.
	std::vector<std::u16string> Kept;
	for (size_t i = 0; i < Parts.size(); ++i)
	{
		const std::u16string& Part = Parts[i];
		if (Part.empty())
		{
			if (i == 0)
			{
				Kept.push_back(Part);
			}
			continue;
		}
		if (Part == u".")
		{
			continue;
		}
		if (Part == u"..")
		{
			// Only a real folder name can be folded away.
			if (Kept.empty() || Kept.back().empty() || Kept.back() == u"..")
			{
				return false;
			}
			Kept.pop_back();
			continue;
		}
		Kept.push_back(Part);
	}

	std::u16string Out;
	for (size_t i = 0; i < Kept.size(); ++i)
	{
		if (i > 0)
		{
			Out.push_back('/');
		}
		Out += Kept[i];
	}
	// For the root, only the empty leading part is left and it joins to nothing, so the slash has
	// to be put back.
	if (bAbsolute && Out.empty())
	{
		Out.push_back(u'/');
	}
	// Skipped when nothing is left: adding a slash to the empty result of "a/../" would turn a
	// relative path into the root.
	if (bTrailing && !Out.empty() && Out.back() != '/')
	{
		Out.push_back('/');
	}
	InPath = VeskText::ToFString(Out);
	return true;
}

// Sees only '/', so a path with '\' has to be normalized first.
void FPaths::RemoveDuplicateSlashes(FString& InPath)
{
	std::u16string Text = VeskText::ToStd(InPath);
	std::u16string Out;
	Out.reserve(Text.size());
	for (TCHAR C : Text)
	{
		if (C == '/' && !Out.empty() && Out.back() == '/')
		{
			continue;
		}
		Out.push_back(C);
	}
	InPath = VeskText::ToFString(Out);
}

FString FPaths::ConvertRelativePathToFull(const FString& InPath)
{
	return ConvertRelativePathToFull(BaseDir(), InPath);
}

FString FPaths::ConvertRelativePathToFull(const FString& BasePath, const FString& InPath)
{
	FString Full = IsRelative(InPath) ? Combine(BasePath, InPath) : InPath;
	NormalizeFilename(Full);
	RemoveDuplicateSlashes(Full);
	// The result is ignored: a path that climbs too high, such as "/../a", keeps its ".." parts.
	CollapseRelativeDirectories(Full);
	return Full;
}

void FPaths::AppendPath(FString& Out, const FString& Part)
{
	std::u16string Text = VeskText::ToStd(Out);
	const std::u16string Add = VeskText::ToStd(Part);
	if (Add.empty())
	{
		return;
	}
	// A slash is added only when neither side has one, and none is added in front when Out is
	// empty, which would make a relative path absolute. If both sides have one, both stay: "a/"
	// and "/b" give "a//b".
	if (!Text.empty() && !IsSlash(Text.back()) && !IsSlash(Add.front()))
	{
		Text.push_back('/');
	}
	Text += Add;
	Out = VeskText::ToFString(Text);
}
