// What the fuzz targets over files share: a failed check ends the run as a
// crash libFuzzer keeps, and a temporary folder of the target's own that is
// removed when the target ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>

inline void VeskFuzzCheck(bool bCondition)
{
	if (!bCondition)
	{
		__builtin_trap();
	}
}

struct FVeskFuzzTempFolder
{
	std::string Dir;

	// Below the system's temporary folder, named after Prefix, with the given
	// subfolders made.
	explicit FVeskFuzzTempFolder(const char* Prefix, std::initializer_list<const char*> Subfolders = {})
	{
		std::string Template = (std::filesystem::temp_directory_path() / (std::string(Prefix) + "-XXXXXX")).string();
		VeskFuzzCheck(::mkdtemp(Template.data()) != nullptr);
		Dir = Template;
		for (const char* Subfolder : Subfolders)
		{
			std::filesystem::create_directories(Dir + "/" + Subfolder);
		}
	}
	~FVeskFuzzTempFolder()
	{
		std::error_code Error;
		std::filesystem::remove_all(Dir, Error);
	}
	FVeskFuzzTempFolder(const FVeskFuzzTempFolder&) = delete;
	FVeskFuzzTempFolder& operator=(const FVeskFuzzTempFolder&) = delete;
};
