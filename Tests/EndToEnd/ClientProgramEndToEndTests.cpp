// The staged client as a new user starts it: a copy of the staged folder,
// the program inside it with -ProjectDir= naming the copy, headless.
#include "VeskSpawn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
	namespace fs = std::filesystem;

	class FStagedClient
	{
	public:
		FStagedClient()
		{
			char Template[] = "/tmp/vesk-client-e2e-XXXXXX";
			const char* Made = mkdtemp(Template);
			EXPECT_NE(Made, nullptr);
			Dir = Made;
			fs::copy(VESK_CLIENT_STAGE_DIR, Dir, fs::copy_options::recursive);
			// Logs of earlier runs of the staged folder are not this run's.
			fs::remove_all(Dir / "Saved");
		}

		~FStagedClient()
		{
			if (Pid > 0)
			{
				kill(Pid, SIGKILL);
				waitpid(Pid, nullptr, 0);
			}
			std::error_code Error;
			fs::remove_all(Dir, Error);
		}

		bool Start(std::initializer_list<std::string> Extra)
		{
			const std::string Binary = (Dir / "Binaries" / "Linux" / "ZARU").string();
			std::vector<std::string> Args = {Binary, "-ProjectDir=" + Dir.string() + "/"};
			Args.insert(Args.end(), Extra.begin(), Extra.end());
			Pid = VeskTest::Spawn(Args);
			return Pid > 0;
		}

		std::string Log() const
		{
			std::ifstream File(Dir / "Saved" / "Logs" / "ZARU.log");
			std::stringstream Text;
			Text << File.rdbuf();
			return Text.str();
		}

		// Polls the log until it holds Needle, the process ends, or the bound passes.
		bool WaitForLog(const std::string& Needle, std::chrono::seconds Bound = std::chrono::seconds(90))
		{
			const auto Until = std::chrono::steady_clock::now() + Bound;
			while (std::chrono::steady_clock::now() < Until)
			{
				if (Log().find(Needle) != std::string::npos)
				{
					return true;
				}
				int Status = 0;
				if (waitpid(Pid, &Status, WNOHANG) == Pid)
				{
					Pid = -1;
					ExitStatus = Status;
					return Log().find(Needle) != std::string::npos;
				}
				std::this_thread::sleep_for(std::chrono::milliseconds(50));
			}
			return false;
		}

		// The exit code, or -1 when it did not exit normally within the bound.
		int WaitForExit(std::chrono::seconds Bound = std::chrono::seconds(60))
		{
			const auto Until = std::chrono::steady_clock::now() + Bound;
			while (Pid > 0 && std::chrono::steady_clock::now() < Until)
			{
				int Status = 0;
				if (waitpid(Pid, &Status, WNOHANG) == Pid)
				{
					Pid = -1;
					ExitStatus = Status;
					break;
				}
				std::this_thread::sleep_for(std::chrono::milliseconds(20));
			}
			return Pid <= 0 && WIFEXITED(ExitStatus) ? WEXITSTATUS(ExitStatus) : -1;
		}

		void Terminate() const { kill(Pid, SIGTERM); }

		fs::path Dir;
		pid_t Pid = -1;
		int ExitStatus = 0;
	};
}

TEST(ClientProgram, LoadsItsMapShowsAndRemovesAHudMessageAndExitsCleanlyOnSigterm)
{
	FStagedClient Client;
	ASSERT_TRUE(Client.Start({}));
	ASSERT_TRUE(Client.WaitForLog("Loading map LoginMap")) << Client.Log();
	ASSERT_TRUE(Client.WaitForLog("HUD message shown: <gray>LoginMap loaded</>")) << Client.Log();
	// The message lives 7 s of frame time, then leaves the screen.
	ASSERT_TRUE(Client.WaitForLog("HUD message removed: <gray>LoginMap loaded</>")) << Client.Log();
	EXPECT_EQ(Client.Pid > 0, true) << "the client ended by itself";
	Client.Terminate();
	EXPECT_EQ(Client.WaitForExit(), 0) << Client.Log();
	EXPECT_NE(Client.Log().find("exited cleanly"), std::string::npos) << Client.Log();
}

TEST(ClientProgram, RunForEndsTheRunWithExitCodeZero)
{
	FStagedClient Client;
	ASSERT_TRUE(Client.Start({"-RunFor=0.5", "-FPS=20"}));
	EXPECT_EQ(Client.WaitForExit(), 0) << Client.Log();
	const std::string Log = Client.Log();
	EXPECT_NE(Log.find("Loading map LoginMap"), std::string::npos) << Log;
	EXPECT_NE(Log.find("-RunFor=0.5 reached"), std::string::npos) << Log;
	EXPECT_NE(Log.find("Game instance shut down"), std::string::npos) << Log;
}
