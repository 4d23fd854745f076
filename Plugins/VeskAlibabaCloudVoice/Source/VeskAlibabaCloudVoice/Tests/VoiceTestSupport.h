// A temporary project folder and a fresh speech manager per test; helpers to
// tick the HTTP manager and the game thread's posted work.
#pragma once

#include "VeskAlibabaCloudVoiceManage.h"
#include "VeskNlsGlobalConfig.h"

#include "Async/TaskGraphInterfaces.h"
#include "Containers/StringConv.h"
#include "HttpManager.h"
#include "HttpModule.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace VoiceTest
{
	// TCHAR_TO_UTF8 yields a pointer into a temporary, so the bytes are copied into the
	// std::string before the full expression ends.
	inline std::string Utf8(const FString& Text) { return std::string(TCHAR_TO_UTF8(*Text)); }
	inline FString Wide(const std::string& Text) { return FString(UTF8_TO_TCHAR(Text.c_str())); }

	// Binary mode keeps line endings as they are on disk. A file that cannot be opened reads as an
	// empty string, not as an error.
	inline std::string ReadFile(const std::string& Path)
	{
		std::ifstream In(Path, std::ios::binary);
		std::stringstream Text;
		Text << In.rdbuf();
		return Text.str();
	}

	// Ticks HTTP and runs the game thread's posted work until Done or 30 s pass.
	inline bool PumpUntil(const std::function<bool()>& Done)
	{
		// The steady clock keeps the limit unaffected by changes to the system time.
		const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
		while (!Done())
		{
			// Done is asked before the limit, so a condition that already holds returns true
			// without a single tick.
			if (std::chrono::steady_clock::now() > Limit)
			{
				return false;
			}
			FHttpModule::Get().GetHttpManager().Tick(0.01f);
			// Work that the tick above posts to the game thread runs in the same round, before
			// Done is asked again.
			FTaskGraphInterface::Get().ProcessThreadUntilIdle(ENamedThreads::GameThread);
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return true;
	}

	// Lets every outstanding request finish.
	inline void Drain()
	{
		PumpUntil([] { return FHttpModule::Get().GetHttpManager().GetNumOutstandingRequests() == 0; });
		// PumpUntil returns at once when no request is outstanding, so work already posted still
		// has to be run here.
		FTaskGraphInterface::Get().ProcessThreadUntilIdle(ENamedThreads::GameThread);
	}

	class FVoiceTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The process id keeps parallel runs apart, and the test name separates tests within
			// one run.
			Dir = std::filesystem::temp_directory_path() / ("vesk-voice-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
			std::filesystem::create_directories(Dir / "Config");
			// Dir has no trailing slash, so one is added.
			FPaths::SetProjectDirForTesting(Wide(Dir.string() + "/"));
			FVeskAlibabaCloudVoiceManage::Destroy();
			FVeskNlsGlobalConfig::Get().ResetForTesting();
		}
		void TearDown() override
		{
			// Draining comes first so that outstanding requests complete while the manager still
			// exists.
			Drain();
			FVeskAlibabaCloudVoiceManage::Destroy();
			FVeskNlsGlobalConfig::Get().ResetForTesting();
			FVeskAlibabaCloudVoiceManage::SetNowForTesting(nullptr);
			// Unloaded while Dir still names this test's file, so the next test does not meet its
			// cached values.
			GConfig->UnloadFile(ConfigFile());
			FPaths::SetProjectDirForTesting(FString());
			std::filesystem::remove_all(Dir);
		}
		FString ConfigFile() const { return Wide((Dir / "Config" / "NlsConfig.ini").string()); }
		std::string ConfigText() const { return ReadFile((Dir / "Config" / "NlsConfig.ini").string()); }
		void WriteConfig(const std::string& Text) const
		{
			// Opening truncates, so each call replaces the whole file. The Config folder must
			// exist already; SetUp creates it.
			std::ofstream Out(Dir / "Config" / "NlsConfig.ini", std::ios::binary);
			Out << Text;
		}

		std::filesystem::path Dir;
	};
}
