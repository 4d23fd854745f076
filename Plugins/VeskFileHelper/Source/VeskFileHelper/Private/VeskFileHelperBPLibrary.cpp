/*
 * Offers whole-file reading and writing, bitmap creation, a file name check and a search for the
 * newest file as static functions without shared state. The plain load and save calls translate
 * their options and hand the work to FFileHelper, returning its result. Bitmap creation goes
 * through VeskBitmapFile, while the suffix filter, the name check and the ANSI line splitter are
 * worked out here.
 */
#include "VeskFileHelperBPLibrary.h"
#include "VeskBitmapFile.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

namespace
{
	// Any value other than 1 or 2 falls to None, so an enum value from outside the declared range
	// asks for no hash check.
	FFileHelper::EHashOptions ToHashOptions(EVeskHashOptions Options)
	{
		switch (uint8(Options))
		{
		case 1:
			return FFileHelper::EHashOptions::EnableVerify;
		case 2:
			return FFileHelper::EHashOptions::ErrorMissingHash;
		default:
			return FFileHelper::EHashOptions::None;
		}
	}

	FFileHelper::EEncodingOptions ToEncoding(EVeskEncodingOptions Options)
	{
		// The number is carried over unchanged, so the values of EVeskEncodingOptions have to stay
		// equal to those of the engine's enum. Reordering either one would silently select another
		// encoding.
		return FFileHelper::EEncodingOptions(uint8(Options));
	}
}

bool UVeskFileHelperBPLibrary::CreateBitmap(const FString& Pattern, int32 DataWidth, int32 DataHeight, const FColor& Data, const FVeskVector4& SubRectangle,
	FString& OutFilename, bool bInWriteAlpha)
{
	FVeskBitmapRect Rect;
	// W needs no test: with X, Y and Z all 0 the rectangle has no width, and the writer would take
	// the whole image anyway.
	const bool bUseRect = FMath::Abs(SubRectangle.X) > 0 || FMath::Abs(SubRectangle.Y) > 0 || FMath::Abs(SubRectangle.Z) > 0;
	if (bUseRect)
	{
		// The casts cut towards zero, so a maximum of 10.9 becomes 10.
		Rect = FVeskBitmapRect{int32(SubRectangle.X), int32(SubRectangle.Y), int32(SubRectangle.Z), int32(SubRectangle.W)};
	}
	FString Filename;
	// The extension is compared without regard to case, so "a.BMP" is also used as given, with no
	// search for a free name. Other patterns get a number: "a" becomes "a00000.bmp" if that is
	// free.
	if (FPaths::GetExtension(Pattern).Equals(TEXT("bmp"), ESearchCase::IgnoreCase))
	{
		Filename = Pattern;
	}
	else if (!VeskBitmapFile::NextFilename(Pattern, TEXT("bmp"), Filename))
	{
		return false;
	}
	// Data is one colour: the writer is told so and fills the image with it.
	if (!VeskBitmapFile::Write(Filename, DataWidth, DataHeight, &Data, 1, bUseRect ? &Rect : nullptr, bInWriteAlpha))
	{
		return false;
	}
	if (!OutFilename.IsEmpty())
	{
		OutFilename = Filename;
	}
	return true;
}

bool UVeskFileHelperBPLibrary::GenerateNextBitmapFilename(const FString& Pattern, const FString& Extension, FString& OutFilename)
{
	return VeskBitmapFile::NextFilename(Pattern, Extension, OutFilename);
}

bool UVeskFileHelperBPLibrary::GetRecentlyModifiedFile(FString& OutPath, const FString& FilePath, bool bRecurse, const FString& InSuffix)
{
	// Cleared first, so a search that finds nothing returns false with an empty path and not with
	// the caller's old one.
	OutPath.Empty();
	TArray<FString> Parts;
	// Empty parts are dropped: ".sav,,.bak" gives two suffixes. An empty InSuffix gives none,
	// which switches the filter off.
	InSuffix.ParseIntoArray(Parts, TEXT(","), true);

	TArray<FString> Files;
	if (bRecurse)
	{
		IFileManager::Get().FindFilesRecursive(Files, *FilePath, TEXT("*.*"), true, false, true);
	}
	else
	{
		// The listing gives bare names; they are taken in the folder of the
		// wildcard, not in the working directory.
		IFileManager::Get().FindFiles(Files, *FilePath, true, false);
		const FString Folder = FPaths::GetPath(FilePath);
		for (FString& Name : Files)
		{
			Name = Folder.IsEmpty() ? Name : FPaths::Combine(Folder, Name);
		}
	}

	int64 Newest = 0;
	for (const FString& File : Files)
	{
		if (Parts.Num() > 0)
		{
			bool bMatches = false;
			// A suffix ends the file's name: "a.arpg" matches ".arpg", while
			// "a.arpg.tmp-7" and files in a folder named "x.arpg.d" do not.
			for (const FString& Part : Parts)
			{
				if (File.EndsWith(Part, ESearchCase::IgnoreCase))
				{
					bMatches = true;
					break;
				}
			}
			if (!bMatches)
			{
				continue;
			}
		}
		const int64 Ticks = IFileManager::Get().GetTimeStamp(*File).GetTicks();
		// The comparison is strict, so of two files with the same time stamp the one listed first
		// wins. A file with a stamp of 0 ticks can never be chosen.
		if (Ticks > Newest)
		{
			OutPath = File;
			Newest = Ticks;
		}
	}
	return Files.Num() > 0 && !OutPath.IsEmpty();
}

// Runs the checks in order and stops at the first that fails, with its reason in OutError; on
// success OutError is left as it was.
bool UVeskFileHelperBPLibrary::IsFilenameValidForSaving(const FString& Filename, FText& OutError)
{
	if (Filename.IsEmpty())
	{
		OutError = FText::FromString(TEXT("The file name is empty."));
		return false;
	}
	// The base name has neither folder nor last extension, so the character check below sees only
	// "a?b" of "Maps/a?b.sav". Separators and a drive colon in the folder part are therefore
	// accepted.
	const FString Clean = FPaths::GetBaseFilename(Filename);
	if (Clean.IsEmpty())
	{
		OutError = FText::FromString(TEXT("The file name has no name part."));
		return false;
	}
	for (int32 Index = 0; Index < Clean.Len(); ++Index)
	{
		const TCHAR Char = Clean[Index];
		if (Char < 32 || FString(TEXT("<>:\"|?*/\\")).Contains(FString::Chr(Char), ESearchCase::CaseSensitive))
		{
			OutError = FText::FromString(FString::Printf(TEXT("The file name may not contain %s."), *FString::Chr(Char)));
			return false;
		}
	}
	// Unlike the character check, this counts the full name with its folder: 1023 characters pass,
	// 1024 do not.
	if (Filename.Len() >= 1024)
	{
		OutError = FText::FromString(TEXT("The file name is too long."));
		return false;
	}
	return true;
}

// Lines are added to OutStrings without clearing it, so a caller who reuses an array keeps its
// earlier lines in front. Each byte becomes the character of the same number, with no decoding of
// multi-byte text.
bool UVeskFileHelperBPLibrary::LoadANSITextFileToStrings(const FString& InFilename, TArray<FString>& OutStrings)
{
	TArray<uint8> Bytes;
	if (!FFileHelper::LoadFileToArray(Bytes, *InFilename))
	{
		return false;
	}
	// One character per byte, lines split at LF with a CR before it dropped.
	FString Line;
	for (int32 Index = 0; Index < Bytes.Num(); ++Index)
	{
		const uint8 Byte = Bytes[Index];
		if (Byte == '\n')
		{
			Line.RemoveFromEnd(TEXT("\r"));
			OutStrings.Add(Line);
			Line.Empty();
		}
		else
		{
			Line.AppendChar(TCHAR(Byte));
		}
	}
	// Only a last line without LF is still held here. "a\nb" gives two lines and "a\nb\n" gives
	// the same two, whereas an empty line in the middle is kept by the loop.
	if (!Line.IsEmpty())
	{
		OutStrings.Add(Line);
	}
	return true;
}

bool UVeskFileHelperBPLibrary::LoadFileToArray(TArray<uint8>& Result, const FString& Filename, int32 Flags)
{
	return FFileHelper::LoadFileToArray(Result, *Filename, uint32(Flags));
}

bool UVeskFileHelperBPLibrary::LoadFileToString(FString& Result, const FString& Filename, EVeskHashOptions VerifyFlags)
{
	return FFileHelper::LoadFileToString(Result, *Filename, ToHashOptions(VerifyFlags), 0);
}

bool UVeskFileHelperBPLibrary::LoadFileToStringArray(TArray<FString>& Result, const FString& Filename, EVeskHashOptions VerifyFlags)
{
	return FFileHelper::LoadFileToStringArray(Result, *Filename, ToHashOptions(VerifyFlags));
}

bool UVeskFileHelperBPLibrary::SaveArrayToFile(const TArray<uint8>& Array, const FString& Filename, int32 WriteFlags)
{
	// The file manager is passed explicitly only because the write flags come after it in the
	// parameter list.
	return FFileHelper::SaveArrayToFile(Array, *Filename, &IFileManager::Get(), uint32(WriteFlags));
}

bool UVeskFileHelperBPLibrary::SaveStringArrayToFile(const TArray<FString>& Lines, const FString& Filename, EVeskEncodingOptions EncodingOptions, int32 WriteFlags)
{
	return FFileHelper::SaveStringArrayToFile(Lines, *Filename, ToEncoding(EncodingOptions), &IFileManager::Get(), uint32(WriteFlags));
}

bool UVeskFileHelperBPLibrary::SaveStringToFile(const FString& String, const FString& Filename, EVeskEncodingOptions EncodingOptions, int32 WriteFlags)
{
	return FFileHelper::SaveStringToFile(String, *Filename, ToEncoding(EncodingOptions), &IFileManager::Get(), uint32(WriteFlags));
}

IMPLEMENT_VESK_CLASS(UVeskFileHelperBPLibrary, "/Script/VeskFileHelper")
{
	VESK_FUNCTION(GenerateNextBitmapFilename);
	VESK_FUNCTION(GetRecentlyModifiedFile);
	VESK_FUNCTION(IsFilenameValidForSaving);
	VESK_FUNCTION(LoadANSITextFileToStrings);
	VESK_FUNCTION(LoadFileToArray);
	VESK_FUNCTION(LoadFileToString);
	VESK_FUNCTION(LoadFileToStringArray);
	VESK_FUNCTION(SaveArrayToFile);
	VESK_FUNCTION(SaveStringArrayToFile);
	VESK_FUNCTION(SaveStringToFile);
}
