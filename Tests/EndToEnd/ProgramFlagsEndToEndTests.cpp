// Every program a user can start, as a user first meets it: --help lists its
// flags and exits 0, a misspelt flag is named and ends with 2, and paths on
// the command line or in a config file are taken from where the user stands
// or from the file that names them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
	namespace fs = std::filesystem;

	struct FRun
	{
		int ExitCode = -1;
		std::string Out;
		std::string Err;
	};

	std::string ReadFile(const fs::path& Path)
	{
		std::ifstream In(Path, std::ios::binary);
		std::stringstream Text;
		Text << In.rdbuf();
		return Text.str();
	}

	class FTempFolder
	{
	public:
		FTempFolder()
		{
			char Template[] = "/tmp/vesk-flags-XXXXXX";
			const char* Made = mkdtemp(Template);
			EXPECT_NE(Made, nullptr);
			Path = Made ? Made : "";
		}
		~FTempFolder()
		{
			std::error_code Error;
			fs::remove_all(Path, Error);
		}
		fs::path Path;
	};

	// Starts Program with Args in the folder Cwd; Stop() (or the destructor)
	// ends it. Its output goes to files in Cwd.
	class FProgram
	{
	public:
		FProgram(const std::string& Program, std::vector<std::string> Args, const fs::path& InCwd)
			: Cwd(InCwd)
		{
			Args.insert(Args.begin(), Program);
			std::vector<char*> Argv;
			for (std::string& Arg : Args)
			{
				Argv.push_back(Arg.data());
			}
			Argv.push_back(nullptr);
			const std::string OutFile = (Cwd / "program.out").string();
			const std::string ErrFile = (Cwd / "program.err").string();
			posix_spawn_file_actions_t Actions;
			posix_spawn_file_actions_init(&Actions);
			posix_spawn_file_actions_addchdir_np(&Actions, Cwd.c_str());
			posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
			posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, OutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
			posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, ErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
			if (posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), environ) != 0)
			{
				Pid = -1;
			}
			posix_spawn_file_actions_destroy(&Actions);
		}
		~FProgram()
		{
			Stop();
		}

		// Its end within Bound, else it is killed (-1).
		FRun Wait(std::chrono::seconds Bound = std::chrono::seconds(60))
		{
			FRun Result;
			const auto Until = std::chrono::steady_clock::now() + Bound;
			int Status = 0;
			while (Pid > 0 && std::chrono::steady_clock::now() < Until)
			{
				if (waitpid(Pid, &Status, WNOHANG) == Pid)
				{
					Pid = -1;
					Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
					break;
				}
				std::this_thread::sleep_for(std::chrono::milliseconds(20));
			}
			Stop();
			Result.Out = ReadFile(Cwd / "program.out");
			Result.Err = ReadFile(Cwd / "program.err");
			return Result;
		}

		void Stop()
		{
			if (Pid > 0)
			{
				kill(Pid, SIGTERM);
				waitpid(Pid, nullptr, 0);
				Pid = -1;
			}
		}

		std::string Out() const { return ReadFile(Cwd / "program.out"); }

	private:
		fs::path Cwd;
		pid_t Pid = -1;
	};

	FRun RunIn(const fs::path& Cwd, const std::string& Program, std::vector<std::string> Args)
	{
		FProgram Started(Program, std::move(Args), Cwd);
		return Started.Wait();
	}

	struct FProgramCase
	{
		const char* Name;
		const char* Path;
		// A flag its help must list.
		const char* Flag;
	};

	const FProgramCase Programs[] = {
		{"ZARU", VESK_ZARU_PATH, "-ProjectDir="},
		{"ZARUDriver", VESK_ZARUDRIVER_PATH, "-Script="},
		{"MirevoLocalServer", VESK_LOCAL_SERVER_PATH, "-LocalPort="},
		{"LocalCloud", VESK_LOCALCLOUD_PATH, "--free-ports"},
		{"NetEcho", VESK_NETECHO_PATH, "--listen"},
		{"VeskPak", VESK_VESKPAK_PATH, "-keyfile="},
		{"VeskInstallationProgress", VESK_INSTALLER_STUB_PATH, "-ProjectRootPath="},
		{"VeskVoiceClient", VESK_VOICE_CLIENT_PATH, "-Contents="},
		{"LaunchTestHost", VESK_LAUNCH_TEST_HOST_PATH, "-RunFor="},
	};
}

TEST(ProgramFlags, EveryProgramAnswersHelpWithItsFlagsAndNamesAnUnknownFlag)
{
	FTempFolder Temp;
	for (const FProgramCase& Program : Programs)
	{
		SCOPED_TRACE(Program.Name);
		const FRun Help = RunIn(Temp.Path, Program.Path, {"--help"});
		EXPECT_EQ(Help.ExitCode, 0) << Help.Err;
		EXPECT_EQ(Help.Out.rfind(std::string("usage: ") + Program.Name, 0), 0u) << Help.Out;
		EXPECT_NE(Help.Out.find(Program.Flag), std::string::npos) << Help.Out;
		EXPECT_NE(Help.Out.find("--help"), std::string::npos) << Help.Out;

		// Named before anything starts.
		const FRun Unknown = RunIn(Temp.Path, Program.Path, {"-Frobnicate=3"});
		EXPECT_EQ(Unknown.ExitCode, 2) << Unknown.Out << Unknown.Err;
		EXPECT_NE(Unknown.Err.find(std::string(Program.Name) + ": unknown flag -Frobnicate=3"), std::string::npos) << Unknown.Err;
	}
}

TEST(ProgramFlags, TheClientTakesARelativeProjectFolderFromWhereItIsStarted)
{
	FTempFolder Temp;
	const fs::path Project = Temp.Path / "My Project";
	fs::create_directories(Project);
	fs::copy(fs::path(VESK_CLIENT_STAGE_DIR) / "Config", Project / "Config", fs::copy_options::recursive);
	fs::copy(fs::path(VESK_CLIENT_STAGE_DIR) / "Content", Project / "Content", fs::copy_options::recursive);

	const FRun Run = RunIn(Temp.Path, VESK_ZARU_PATH, {"-ProjectDir=My Project", "-RunFor=0.2", "-FPS=20"});
	EXPECT_EQ(Run.ExitCode, 0) << Run.Out << Run.Err;
	EXPECT_TRUE(fs::exists(Project / "Saved" / "Logs" / "ZARU.log")) << "the log lies in the folder named from where the client was started";

	// A folder that is not there is said on the terminal.
	const FRun Missing = RunIn(Temp.Path, VESK_ZARU_PATH, {"-ProjectDir=Nowhere", "-RunFor=0.2"});
	EXPECT_EQ(Missing.ExitCode, 1);
	EXPECT_NE(Missing.Err.find("ZARU: the project folder " + (Temp.Path / "Nowhere").string() + "/ does not exist"), std::string::npos) << Missing.Err;
}

TEST(ProgramFlags, TheLocalCloudTakesThePathsOfItsConfigFromTheConfigFilesFolder)
{
	// Started from anywhere but the repository: default.json names Users.json
	// and Versions/Demo beside it, and the ports file is taken from here.
	FTempFolder Temp;
	FProgram Cloud(VESK_LOCALCLOUD_PATH, {"--config", std::string(VESK_REPO_DIR) + "/Tools/LocalCloud/default.json", "--free-ports", "--ports-file", "ports.json"}, Temp.Path);
	const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while (!fs::exists(Temp.Path / "ports.json") && std::chrono::steady_clock::now() < Until)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	ASSERT_TRUE(fs::exists(Temp.Path / "ports.json")) << ReadFile(Temp.Path / "program.err");
	const nlohmann::json Ports = nlohmann::json::parse(ReadFile(Temp.Path / "ports.json"));
	EXPECT_TRUE(Ports["services"].contains("account")) << Ports.dump();
	EXPECT_TRUE(Ports["services"].contains("version")) << Ports.dump();
	const FRun Stopped = Cloud.Wait(std::chrono::seconds(0));
	EXPECT_EQ(Stopped.Err.find("users file"), std::string::npos) << Stopped.Err;

	// A config that names a users file that is not there says so on the terminal.
	std::ofstream(Temp.Path / "broken.json") << R"({"services": {"account": {"kind": "account_server", "users_file": "missing-users.json"}}})";
	const FRun Broken = RunIn(Temp.Path, VESK_LOCALCLOUD_PATH, {"--config", "broken.json", "--ports-file", "ports2.json"});
	EXPECT_NE(Broken.ExitCode, 0);
	EXPECT_NE(Broken.Err.find("the users file"), std::string::npos) << Broken.Err;
}
