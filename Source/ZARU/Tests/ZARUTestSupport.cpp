/*
 * Builds a throwaway project folder by copying the repository's Config and Content, adds a hall
 * map that uses the test game mode, and deletes the folder on destruction.
 */
#include "ZARUTestSupport.h"
#include "HAL/FileManager.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

FZARUTestProject::FZARUTestProject()
{
	// mkdtemp replaces the X's in place and returns this same buffer, so it must be a writable
	// array.
	char Template[] = "/tmp/vesk-zaru-XXXXXX";
	const char* Made = mkdtemp(Template);
	check(Made != nullptr);
	const std::filesystem::path Repo(VESK_REPO_DIR);
	std::filesystem::copy(Repo / "Config", std::filesystem::path(Made) / "Config", std::filesystem::copy_options::recursive);
	std::filesystem::copy(Repo / "Content", std::filesystem::path(Made) / "Content", std::filesystem::copy_options::recursive);
	Dir = FString(UTF8_TO_TCHAR(Made)) + TEXT("/");
	WriteFile(TEXT("Content/Maps/TestHallMap.json"), R"({ "Type": "Map", "GameMode": "/Script/ZARUTests.TestZARUGameMode" })");
}

FZARUTestProject::~FZARUTestProject()
{
	std::error_code Error;
	// The overload with an error code keeps a failed removal from throwing out of the destructor.
	std::filesystem::remove_all(std::filesystem::path(TCHAR_TO_UTF8(*Dir)), Error);
}

void FZARUTestProject::WriteFile(const FString& Relative, const std::string& Text) const
{
	const std::filesystem::path Path = std::filesystem::path(TCHAR_TO_UTF8(*(Dir + Relative)));
	std::filesystem::create_directories(Path.parent_path());
	std::ofstream(Path, std::ios::binary) << Text;
}

IMPLEMENT_VESK_CLASS(ATestZARUPlayerController, "/Script/ZARUTests") {}
IMPLEMENT_VESK_CLASS(ATestZARUGameMode, "/Script/ZARUTests") {}
