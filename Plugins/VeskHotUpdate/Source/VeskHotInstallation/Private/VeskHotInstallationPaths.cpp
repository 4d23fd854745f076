/*
 * Turns a record's link and installation path into a target path by working on the strings alone.
 * TargetFile takes the name from CleanFileName and the folder from TargetFolder, then has
 * IsAllowedTarget judge the joined path. No state is kept between calls.
 */
#include "VeskHotInstallationPaths.h"
#include "VeskHotObject.h"
#include "Misc/Paths.h"

FString FVeskHotInstallationPaths::CleanFileName(const FString& Link)
{
	FString Name = Link;
	int32 Slash = INDEX_NONE;
	int32 Backslash = INDEX_NONE;
	Name.FindLastChar(TEXT('/'), Slash);
	Name.FindLastChar(TEXT('\\'), Backslash);
	// INDEX_NONE is below any position, so the larger value is the last separator of either kind:
	// "a/b\c.pak" gives "c.pak".
	const int32 Cut = FMath::Max(Slash, Backslash);
	if (Cut != INDEX_NONE)
	{
		Name = Name.Mid(Cut + 1);
	}
	if (Name.IsEmpty() || Name == TEXT(".") || Name == TEXT("..") || Name.Contains(TEXT(":")))
	{
		return FString();
	}
	return Name;
}

bool FVeskHotInstallationPaths::GoesToPakFolder(const FRemoteDataDescribe& Record)
{
	return Record.bMajorVersion || Record.InstallationPath.Equals(TEXT("NONE"), ESearchCase::IgnoreCase);
}

bool FVeskHotInstallationPaths::IsAllowedTarget(const FString& Path, const FString& ProjectFolder)
{
	FString Project = FPaths::ConvertRelativePathToFull(ProjectFolder);
	// Without the closing slash, a sibling such as /p/ZARU2 would pass as lying inside /p/ZARU.
	if (!Project.EndsWith(TEXT("/")))
	{
		Project += TEXT("/");
	}
	const FString Full = FPaths::ConvertRelativePathToFull(Path);
	if (!Full.StartsWith(Project, ESearchCase::IgnoreCase) || Full.Len() == Project.Len())
	{
		return false;
	}
	// The added slash lets a path that is just "Binaries" match as well, while "BinariesOld" does
	// not.
	const FString Inside = Full.Mid(Project.Len()) + TEXT("/");
	return !Inside.StartsWith(TEXT("Binaries/"), ESearchCase::IgnoreCase) && !Inside.StartsWith(TEXT("Config/"), ESearchCase::IgnoreCase);
}

bool FVeskHotInstallationPaths::TargetFolder(const FRemoteDataDescribe& Record, const FString& ProjectFolder, const FString& PakFolder, FString& OutFolder)
{
	if (GoesToPakFolder(Record))
	{
		OutFolder = PakFolder;
	}
	else
	{
		FString Relative = Record.InstallationPath.Replace(TEXT("\\"), TEXT("/"));
		if (Relative.EndsWith(TEXT("/")))
		{
			Relative = Relative.LeftChop(1);
		}
		if (Relative.StartsWith(TEXT("/")))
		{
			Relative = Relative.RightChop(1);
		}
		// One slash at each end is already gone, so "\Content\Movies\" has become
		// "Content/Movies". A drive colon or a second leading slash is refused.
		if (Relative.Contains(TEXT(":")) || Relative.StartsWith(TEXT("/")))
		{
			return false;
		}
		OutFolder = FPaths::Combine(ProjectFolder, Relative);
		// The project folder itself may hold files; only what lies below it
		// is checked, so compare with a file inside the folder.
		return IsAllowedTarget(FPaths::Combine(OutFolder, FString(TEXT("x"))), ProjectFolder);
	}
	return true;
}

bool FVeskHotInstallationPaths::TargetFile(const FRemoteDataDescribe& Record, const FString& ProjectFolder, const FString& PakFolder, FString& OutFile)
{
	const FString Name = CleanFileName(Record.Link);
	FString Folder;
	if (Name.IsEmpty() || !TargetFolder(Record, ProjectFolder, PakFolder, Folder))
	{
		return false;
	}
	OutFile = FPaths::Combine(Folder, Name);
	// Pak folder targets are checked here for the first time. OutFile is filled in even when the
	// answer is false, so use it only on true.
	return IsAllowedTarget(OutFile, ProjectFolder);
}
