// What the vendor module's tests share: a temporary project folder and UTF-8 text.
#pragma once

#include "CoreMinimal.h"
#include "Misc/Paths.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace VisemeSDKTest
{
	inline std::string Utf8(const FString& Text) { return std::string(TCHAR_TO_UTF8(*Text)); }
	inline FString Wide(const std::string& Text) { return FString(UTF8_TO_TCHAR(Text.c_str())); }

	// A temporary project folder (Config/, Saved/) for the length of a test.
	class FTempProject
	{
	public:
		FTempProject()
		{
			char Template[] = "/tmp/vesk-visemesdk-XXXXXX";
			Folder = mkdtemp(Template);
			std::filesystem::create_directories(Folder + "/Config");
			FPaths::SetProjectDirForTesting(Wide(Folder + "/"));
		}
		~FTempProject()
		{
			std::error_code Ignored;
			std::filesystem::remove_all(Folder, Ignored);
		}
		std::string Folder;
	};
}
