// Helpers shared by the Misc tests: a private temporary folder per test and
// text conversions for readable expectations.
#pragma once

#include "CoreMinimal.h"
#include "Containers/StringConv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with everything
// in it when the test ends.
class FScopedTempDir
{
public:
	FScopedTempDir()
	{
		std::string Pattern = (std::filesystem::temp_directory_path() / "VeskMiscTest-XXXXXX").string();
		std::vector<char> Buffer(Pattern.begin(), Pattern.end());
		Buffer.push_back('\0');
		const char* Made = mkdtemp(Buffer.data());
		Path = Made ? std::string(Made) : std::string();
	}
	~FScopedTempDir()
	{
		std::error_code Error;
		if (!Path.empty())
		{
			std::filesystem::remove_all(Path, Error);
		}
	}
	FScopedTempDir(const FScopedTempDir&) = delete;
	FScopedTempDir& operator=(const FScopedTempDir&) = delete;

	// Engine path of the folder, without a trailing '/'.
	FString Dir() const { return FString(UTF8_TO_TCHAR(Path.c_str())); }
	// Engine path of a file in it.
	FString File(const char* Name) const { return Dir() + TEXT("/") + FString(UTF8_TO_TCHAR(Name)); }
	const std::string& OsPath() const { return Path; }

private:
	std::string Path;
};

inline std::string Utf8(const FString& Text)
{
	return std::string(TCHAR_TO_UTF8(*Text));
}

inline FString Wide(const char* Utf8Text)
{
	return FString(UTF8_TO_TCHAR(Utf8Text));
}

// Exact, case-sensitive comparison of code units (FString == ignores case).
inline bool IsExactly(const FString& Text, std::u16string_view Expected)
{
	return std::u16string_view(*Text, size_t(Text.Len())) == Expected;
}

inline std::vector<uint8> Bytes(const TArray<uint8>& Array)
{
	return std::vector<uint8>(Array.GetData(), Array.GetData() + Array.Num());
}
