// Runs the staged ZARUDriver as a new user would, for tests: a fresh copy of
// the staged client folder, its net configuration pointing at a local cloud's
// account server, the service addresses of that cloud in the environment, a
// script file, and the driver's output, exit code and report collected.
#pragma once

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
			std::vector<std::string> Args = {Binary, "-ProjectDir=" + Project.string() + "/", "-Script=" + Script.string(), "-Report=" + Report.string()};
			std::vector<char*> Argv;
			for (std::string& Arg : Args)
			{
				Argv.push_back(Arg.data());
			}
			Argv.push_back(nullptr);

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
			std::vector<char*> Envp;
			for (std::string& Entry : EnvText)
			{
				Envp.push_back(Entry.data());
			}
			Envp.push_back(nullptr);

			const std::string OutFile = (Root / "driver.out").string();
			const std::string ErrFile = (Root / "driver.err").string();
			posix_spawn_file_actions_t Actions;
			posix_spawn_file_actions_init(&Actions);
			posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, OutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
			posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, ErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
			pid_t Pid = -1;
			FDriverResult Result;
			const int Spawned = posix_spawn(&Pid, Binary.c_str(), &Actions, nullptr, Argv.data(), Envp.data());
			posix_spawn_file_actions_destroy(&Actions);
			if (Spawned != 0)
			{
				Result.Err = "cannot start " + Binary;
				return Result;
			}
			const auto Until = std::chrono::steady_clock::now() + Bound;
			int Status = 0;
			bool bEnded = false;
			while (std::chrono::steady_clock::now() < Until)
			{
				if (waitpid(Pid, &Status, WNOHANG) == Pid)
				{
					bEnded = true;
					break;
				}
				std::this_thread::sleep_for(std::chrono::milliseconds(100));
			}
			if (!bEnded)
			{
				kill(Pid, SIGKILL);
				waitpid(Pid, &Status, 0);
			}
			Result.ExitCode = bEnded && WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
			Result.Out = ReadFile(OutFile);
			Result.Err = ReadFile(ErrFile);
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
