// Stand-in for the engine's FPaths: the program's folders and the path text
// helpers. Paths use '/'; '\' is read as '/'.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

#include <type_traits>

class FPaths
{
public:
	// Folder of the running executable (from /proc/self/exe), ending with '/'.
	static FString BaseDir();
	// The project folder, ending with '/': the folder given by -ProjectDir=<dir>
	// on the command line (made absolute against the working folder), else two folders above
	// BaseDir, as a staged binary sits in <Project>/Binaries/Linux/.
	static FString ProjectDir();
	static FString ProjectConfigDir() { return ProjectDir() + TEXT("Config/"); }
	static FString ProjectContentDir() { return ProjectDir() + TEXT("Content/"); }
	static FString ProjectSavedDir() { return ProjectDir() + TEXT("Saved/"); }
	static FString ProjectLogDir() { return ProjectSavedDir() + TEXT("Logs/"); }

	// Replaces what ProjectDir() reports; an empty text restores the normal rule.
	static void SetProjectDirForTesting(const FString& Dir);

	static bool FileExists(const FString& InPath);
	static bool DirectoryExists(const FString& InPath);
	// Not starting with '/' (nor with a drive letter and ':').
	static bool IsRelative(const FString& InPath);

	// After the last '/' or '\'.
	static FString GetCleanFilename(const FString& InPath);
	// The clean filename without its extension; with bRemovePath false the
	// folder part is kept.
	static FString GetBaseFilename(const FString& InPath, bool bRemovePath = true);
	// The text after the last '.' of the clean filename, empty when there is none.
	static FString GetExtension(const FString& InPath, bool bIncludeDot = false);
	// Everything before the last '/' or '\', without it.
	static FString GetPath(const FString& InPath);
	// Replaces an existing extension (a dot is added when InNewExtension has
	// none); a path without extension is returned as it is.
	static FString ChangeExtension(const FString& InPath, const FString& InNewExtension);
	// As ChangeExtension, but also adds the extension when there is none.
	static FString SetExtension(const FString& InPath, const FString& InNewExtension);

	// '\' becomes '/'.
	static void NormalizeFilename(FString& InPath);
	// As NormalizeFilename, then drops a trailing '/' (but keeps "/" itself).
	static void NormalizeDirectoryName(FString& InPath);
	// Removes "." segments and duplicate slashes and folds "folder/.." pairs.
	// False, with the path unchanged, when a ".." would climb above the start.
	static bool CollapseRelativeDirectories(FString& InPath);
	static void RemoveDuplicateSlashes(FString& InPath);

	// A relative path is taken relative to BaseDir(); the result is normalized,
	// collapsed and free of duplicate slashes.
	static FString ConvertRelativePathToFull(const FString& InPath);
	static FString ConvertRelativePathToFull(const FString& BasePath, const FString& InPath);

	// Joins the parts with '/', adding one only where neither side has it.
	template <typename... PathTypes>
	static FString Combine(PathTypes&&... InPaths)
	{
		FString Out;
		(AppendPath(Out, ToPathText(InPaths)), ...);
		return Out;
	}

private:
	static void AppendPath(FString& Out, const FString& Part);
	static const FString& ToPathText(const FString& Part) { return Part; }
	static FString ToPathText(const TCHAR* Part) { return FString(Part); }
};
