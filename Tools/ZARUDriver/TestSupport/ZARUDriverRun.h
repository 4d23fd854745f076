// Runs the staged ZARUDriver as a new user would, for tests: a fresh copy of
// the staged client folder, its net configuration pointing at a local cloud's
// account server, the service addresses of that cloud in the environment, a
// script file, and the driver's output, exit code and report collected.
#pragma once

#include "VeskSpawn.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ZARUDriverTest
{
	namespace fs = std::filesystem;

	inline std::string ReadFile(const fs::path& Path)
	{
		std::ifstream In(Path, std::ios::binary);
		std::stringstream Text;
		Text << In.rdbuf();
		return Text.str();
	}

	// The local cloud's config for a whole session, every port free.
	inline std::string SessionCloudConfig(const std::string& UsersFile, int StreamIntervalMs)
	{
		const nlohmann::json Config = {{"services",
			{{"chat", {{"kind", "chat"}, {"stream_interval_ms", StreamIntervalMs}, {"blank_lines_first", false}}},
				{"speech", {{"kind", "speech"}}},
				{"gateway", {{"kind", "nls_gateway"}}},
				{"lipsync", {{"kind", "lipsync"}}},
				{"chatserver", {{"kind", "chat_server"}, {"chat_service", "chat"}, {"speech_service", "speech"}}},
				{"account", {{"kind", "account_server"}, {"users_file", UsersFile}, {"chat_server", "chatserver"}}}}}};
		return Config.dump();
	}

	struct FDriverResult
	{
		int ExitCode = -1;
		std::string Out;
		std::string Err;
		nlohmann::json Report;
	};

	class FDriverRun
	{
	public:
		// StageDir: the staged client folder (its Binaries/Linux holds ZARUDriver).
		explicit FDriverRun(const std::string& StageDir)
		{
			char Template[] = "/tmp/zaru-driver-XXXXXX";
			const char* Made = mkdtemp(Template);
			Root = Made ? Made : "";
			Project = Root / "ZARU";
			fs::copy(StageDir, Project, fs::copy_options::recursive);
			// What earlier runs of the staged folder left is not this run's.
			fs::remove_all(Project / "Saved");
			fs::remove(Project / "VeskNetConfig.ini");
		}

		~FDriverRun()
		{
			std::error_code Error;
			if (!bKeep)
			{
				fs::remove_all(Root, Error);
			}
		}

		void PointAtAccountServer(int Port)
		{
			std::ofstream(Project / "VeskNetConfig.ini") << "URL=127.0.0.1\r\nPort=" << Port << "\r\n";
		}

		// The service addresses of a cloud with speech, gateway and lipsync services.
		void UseCloudServices(int SpeechPort, int GatewayPort, int LipsyncPort)
		{
			const std::string Speech = "http://127.0.0.1:" + std::to_string(SpeechPort);
			Env["VESK_NLS_REST_URL"] = Speech;
			Env["VESK_NLS_TOKEN_URL"] = Speech + "/token";
			Env["VESK_ATL_URL"] = "http://127.0.0.1:" + std::to_string(LipsyncPort) + "/";
			Env["VESK_NLS_GATEWAY_URL"] = "ws://127.0.0.1:" + std::to_string(GatewayPort) + "/ws/v1";
		}

		// Runs the driver with this script to its end; a run that takes longer
		// than Bound is killed (exit code -1).
		FDriverResult Run(const std::string& ScriptText, std::chrono::seconds Bound = std::chrono::seconds(900))
		{
			const fs::path Script = Root / "session.script";
			std::ofstream(Script) << ScriptText;
			const fs::path Report = Root / "report.json";
			fs::remove(Report);
			const std::string Binary = (Project / "Binaries" / "Linux" / "ZARUDriver").string();
			const std::vector<std::string> Args = {Binary, "-ProjectDir=" + Project.string() + "/", "-Script=" + Script.string(), "-Report=" + Report.string()};

			std::map<std::string, std::string> All;
			for (char** Entry = environ; *Entry; ++Entry)
			{
				const std::string Text = *Entry;
				const size_t Eq = Text.find('=');
				if (Eq != std::string::npos)
				{
					All[Text.substr(0, Eq)] = Text.substr(Eq + 1);
				}
			}
			All.erase("VESK_MIC_FILE");
			All["VESK_AUDIO_DEVICE"] = "null";
			for (const auto& [Name, Value] : Env)
			{
				All[Name] = Value;
			}
			std::vector<std::string> EnvText;
			for (const auto& [Name, Value] : All)
			{
				EnvText.push_back(Name + "=" + Value);
			}
			VeskTest::FSpawnOptions Options;
			Options.StdoutFile = (Root / "driver.out").string();
			Options.StderrFile = (Root / "driver.err").string();
			Options.Environment = &EnvText;
			FDriverResult Result;
			const pid_t Pid = VeskTest::Spawn(Args, Options);
			if (Pid < 0)
			{
				Result.Err = "cannot start " + Binary;
				return Result;
			}
			int Status = 0;
			const bool bEnded = VeskTest::WaitForExit(Pid, Bound, Status, std::chrono::milliseconds(100));
			if (!bEnded)
			{
				kill(Pid, SIGKILL);
				waitpid(Pid, &Status, 0);
			}
			Result.ExitCode = bEnded && WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
			Result.Out = ReadFile(Options.StdoutFile);
			Result.Err = ReadFile(Options.StderrFile);
			if (fs::exists(Report))
			{
				Result.Report = nlohmann::json::parse(ReadFile(Report), nullptr, false);
			}
			return Result;
		}

		fs::path Root;
		fs::path Project;
		std::map<std::string, std::string> Env;
		// Leaves the folder for a look after a failure.
		bool bKeep = false;
	};
}
