// A temporary project folder and a local cloud whose version server serves a
// version folder written by the test, with the runtime settings pointing at
// it; HTTP events are pumped on this thread as the engine loop would.
#pragma once

#include "CoreMinimal.h"
#include "HttpManager.h"
#include "HttpModule.h"
#include "LocalCloudProcess.h"
#include "Misc/Paths.h"
#include "Settings/ObjectStorageSettings.h"
#include "VeskPakArchive.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace HotUpdateTest
{
	namespace fs = std::filesystem;

	inline std::string ReadText(const fs::path& Path)
	{
		std::ifstream In(Path, std::ios::binary);
		return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
	}

	inline void WriteText(const fs::path& Path, const std::string& Text)
	{
		fs::create_directories(Path.parent_path());
		std::ofstream(Path, std::ios::binary) << Text;
	}

	// Writes a pak holding one content file under the project's content folder.
	inline std::string PakBytes(const fs::path& Scratch, const std::string& EntryPath, const std::string& Text)
	{
		TArray<VeskPak::FSource> Files;
		Files.Add(VeskPak::FSource{FString(UTF8_TO_TCHAR(EntryPath.c_str())), std::vector<uint8>(Text.begin(), Text.end())});
		FString Error;
		EXPECT_TRUE(VeskPak::Write(FString(UTF8_TO_TCHAR(Scratch.c_str())), TEXT("../../../ZARU/Content/"), Files, nullptr, Error));
		return ReadText(Scratch);
	}

	class FHotUpdateFixture : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			char Template[] = "/tmp/vesk-hotupdate-XXXXXX";
			Root = mkdtemp(Template);
			Project = Root / "ZARU";
			Versions = Root / "versions";
			fs::create_directories(Project / "Content" / "Paks");
			fs::create_directories(Project / "Config");
			fs::create_directories(Versions);
			FPaths::SetProjectDirForTesting(FString(UTF8_TO_TCHAR(Project.c_str())));
			UObjectStorageSettingsRuntime* Settings = GetMutableDefault<UObjectStorageSettingsRuntime>();
			SavedConfig = Settings->VersionConfig;
			Settings->VersionConfig = FObjectVersionConfig();
			FHttpModule::Get().GetHttpManager().SetFlushTimeLimits(2.0, 4.0);
		}

		void TearDown() override
		{
			GetMutableDefault<UObjectStorageSettingsRuntime>()->VersionConfig = SavedConfig;
			FHttpModule::Get().GetHttpManager().UpdateConfigs();
			Cloud.reset();
			FPaths::SetProjectDirForTesting(FString());
			std::error_code Error;
			fs::permissions(Project / "Content" / "Paks", fs::perms::owner_all, fs::perm_options::add, Error);
			fs::remove_all(Root, Error);
		}

		// Starts the local cloud on the version folder as it stands now.
		bool StartCloud(const nlohmann::json& VersionDescription)
		{
			WriteText(Versions / "version.json", VersionDescription.dump());
			Cloud = std::make_unique<LocalCloud::FLocalCloudProcess>();
			const nlohmann::json Config = {{"services", {{"version", {{"kind", "version_server"}, {"folder", Versions.string()}}}, {"control", {{"kind", "control"}}}}}};
			if (!Cloud->Start(Config.dump()))
			{
				ADD_FAILURE() << Cloud->Error();
				return false;
			}
			FObjectVersionConfig& Settings = GetMutableDefault<UObjectStorageSettingsRuntime>()->VersionConfig;
			Settings.LinkURL = FString(UTF8_TO_TCHAR(("/127.0.0.1:" + std::to_string(Cloud->Port("version"))).c_str()));
			Settings.bHttps = false;
			return true;
		}

		// Ticks the HTTP manager until Condition holds (a bound on wall time
		// only stops a test that would hang).
		template <typename FunctorType>
		bool PumpUntil(FunctorType&& Condition, double Seconds = 20.0)
		{
			const auto End = std::chrono::steady_clock::now() + std::chrono::duration<double>(Seconds);
			while (!Condition())
			{
				if (std::chrono::steady_clock::now() > End)
				{
					return false;
				}
				FHttpModule::Get().GetHttpManager().Tick(0.f);
				std::this_thread::sleep_for(std::chrono::milliseconds(2));
			}
			return true;
		}

		fs::path ClientVersionFile() const { return Project / "Saved" / ".Vesk" / "ClientVersion.con"; }

		fs::path Root;
		fs::path Project;
		fs::path Versions;
		std::unique_ptr<LocalCloud::FLocalCloudProcess> Cloud;
		FObjectVersionConfig SavedConfig;
	};
}
