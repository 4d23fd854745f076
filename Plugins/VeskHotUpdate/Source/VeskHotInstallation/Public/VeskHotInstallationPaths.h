// Where a file of a version goes, one rule for download targets, installs
// and discards: a main-version file, or one whose installation path is
// "NONE" (any letter case), goes into the content pak folder; any other into
// the project folder joined with its installation path. Targets are
// confined: a file name that is not a plain name, or a target outside the
// project folder or inside its Binaries/ or Config/ folder, is refused.
#pragma once

#include "CoreMinimal.h"

struct FRemoteDataDescribe;

struct FVeskHotInstallationPaths
{
	// The plain file name of a link (after its last '/' or '\'); empty when
	// that is not a name a file may have here ("", ".", "..").
	static FString CleanFileName(const FString& Link);
	// True when the record's file belongs in the content pak folder.
	static bool GoesToPakFolder(const FRemoteDataDescribe& Record);
	// The folder a record's file is installed in: PakFolder, or ProjectFolder
	// joined with the installation path ('\' as '/', one leading and one
	// trailing separator dropped). False when that folder is refused.
	static bool TargetFolder(const FRemoteDataDescribe& Record, const FString& ProjectFolder, const FString& PakFolder, FString& OutFolder);
	// TargetFolder joined with the record's clean file name.
	static bool TargetFile(const FRemoteDataDescribe& Record, const FString& ProjectFolder, const FString& PakFolder, FString& OutFile);
	// True when Path (made full) lies inside ProjectFolder and not in its
	// Binaries/ or Config/ folder.
	static bool IsAllowedTarget(const FString& Path, const FString& ProjectFolder);
};
