/*
 * Starts the LocalCloud program as a child, learns its ports and later ends it, so that a test can
 * talk to it over loopback. Start writes the config, spawns the child with its stdout on a pipe,
 * reads until READY and only then parses the ports file into a map. Url and the calls to the
 * control service look their port up in that map, so they need a Start that succeeded. Pid is the
 * shared state: above zero it names a child not yet reaped, and WaitForExit sets it back to -1.
 */
#include "LocalCloudProcess.h"
#include "VeskSpawn.h"

#include <httplib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace LocalCloud
{
	namespace
	{
		// Guards against a child that never gets ready; nothing waits this long normally.
		constexpr double StartGuardSeconds = 60.0;
		// Applies to each signal separately: a child that ignores SIGTERM holds up its caller for
		// 20 seconds before SIGKILL.
		constexpr double StopGraceSeconds = 20.0;
	}

	FLocalCloudProcess::FLocalCloudProcess()
	{
		const char* Base = std::getenv("TMPDIR");
		std::string Pattern = std::string(Base && *Base ? Base : "/tmp") + "/LocalCloud-XXXXXX";
		// mkdtemp fills in the X's in place, so Pattern then holds the real name. On failure
		// TempFolder stays empty, which Start refuses and the destructor skips.
		if (mkdtemp(Pattern.data()))
		{
			TempFolder = Pattern;
		}
	}

	FLocalCloudProcess::~FLocalCloudProcess()
	{
		if (Pid > 0)
		{
			kill(Pid, SIGTERM);
			// -2 means the child outlived the grace time and Pid is still set, so it can still be
			// killed; the second wait reaps it.
			if (WaitForExit(StopGraceSeconds) == -2)
			{
				kill(Pid, SIGKILL);
				WaitForExit(StopGraceSeconds);
			}
		}
		if (StdoutFd >= 0)
		{
			close(StdoutFd);
		}
		if (!TempFolder.empty())
		{
			std::error_code Ignored;
			std::filesystem::remove_all(TempFolder, Ignored);
		}
	}

	std::string FLocalCloudProcess::ExecutablePath()
	{
		return LOCALCLOUD_EXECUTABLE;
	}

	bool FLocalCloudProcess::Fail(const std::string& Why)
	{
		LastError = Why;
		return false;
	}

	bool FLocalCloudProcess::Start(const std::string& ConfigJson, const std::vector<std::string>& ExtraArguments)
	{
		if (TempFolder.empty())
		{
			return Fail("no temporary folder");
		}
		if (Pid > 0)
		{
			return Fail("already started");
		}
		const std::string ConfigPath = TempFolder + "/config.json";
		{
			std::ofstream File(ConfigPath, std::ios::trunc | std::ios::binary);
			File << ConfigJson;
			if (!File.flush())
			{
				return Fail("cannot write " + ConfigPath);
			}
		}
		// Drops the ports of an earlier run in this folder, so that they cannot be taken for this
		// child's.
		std::filesystem::remove(PortsFile());

		int Pipe[2];
		if (pipe2(Pipe, O_CLOEXEC) != 0)
		{
			return Fail("pipe failed");
		}
		VeskTest::FSpawnOptions Options;
		Options.StdoutFd = Pipe[1];
		Options.StderrFile = MessagesFile();
		const std::string Executable = ExecutablePath();
		std::vector<std::string> Args = {Executable, "--config", ConfigPath, "--ports-file", PortsFile(), "--record-dir", RecordFolder()};
		Args.insert(Args.end(), ExtraArguments.begin(), ExtraArguments.end());
		Pid = VeskTest::Spawn(Args, Options);
		// The parent must close its copy of the write end: while that stays open, read would not
		// report end of file when the child dies.
		close(Pipe[1]);
		if (Pid < 0)
		{
			close(Pipe[0]);
			return Fail("cannot start " + Executable);
		}
		StdoutFd = Pipe[0];

		// Wait for the READY line.
		std::string Output;
		const auto Deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(StartGuardSeconds);
		while (Output.find("READY\n") == std::string::npos)
		{
			if (std::chrono::steady_clock::now() > Deadline)
			{
				// The child keeps running with Pid set, so Stop or the destructor can still end
				// it.
				return Fail("LocalCloud did not get ready");
			}
			pollfd Poll{StdoutFd, POLLIN, 0};
			// Waits at most 100 ms at a time, so that a silent child still meets the deadline
			// check above.
			if (poll(&Poll, 1, 100) <= 0)
			{
				continue;
			}
			char Buffer[256];
			const ssize_t Count = read(StdoutFd, Buffer, sizeof(Buffer));
			// Zero is end of file: stdout closed before READY. The child is reaped for its exit
			// code, and its stderr becomes part of the error.
			if (Count <= 0)
			{
				const int Code = WaitForExit(StopGraceSeconds);
				std::ifstream MessagesIn(Options.StderrFile, std::ios::binary);
				std::stringstream MessagesText;
				MessagesText << MessagesIn.rdbuf();
				return Fail("LocalCloud ended before READY (exit code " + std::to_string(Code) + "): " + MessagesText.str());
			}
			// Text is collected across reads because READY may arrive split, say "REA" and then
			// "DY\n".
			Output.append(Buffer, static_cast<std::size_t>(Count));
		}

		std::ifstream PortsIn(PortsFile(), std::ios::binary);
		std::stringstream PortsText;
		PortsText << PortsIn.rdbuf();
		const nlohmann::json PortsJson = nlohmann::json::parse(PortsText.str(), nullptr, false);
		// With exceptions off, broken JSON comes back as a discarded value and is reported here
		// instead of throwing.
		if (PortsJson.is_discarded() || !PortsJson.contains("services") || !PortsJson["services"].is_object())
		{
			return Fail("the ports file is not understood: " + PortsText.str());
		}
		for (const auto& [Name, Port] : PortsJson["services"].items())
		{
			ServicePorts[Name] = Port.get<int>();
		}
		return true;
	}

	int FLocalCloudProcess::Port(const std::string& Service) const
	{
		const auto It = ServicePorts.find(Service);
		return It == ServicePorts.end() ? 0 : It->second;
	}

	std::string FLocalCloudProcess::Url(const std::string& Service, const std::string& Path) const
	{
		return "http://127.0.0.1:" + std::to_string(Port(Service)) + Path;
	}

	bool FLocalCloudProcess::SetScript(const std::string& RulesJson)
	{
		httplib::Client Client("127.0.0.1", Port("control"));
		const httplib::Result Result = Client.Post("/control/script", RulesJson, "application/json");
		if (!Result || Result->status != 200)
		{
			return Fail("the script was refused: " + (Result ? Result->body : std::string("no answer")));
		}
		return true;
	}

	nlohmann::json FLocalCloudProcess::Records(const std::string& Service) const
	{
		httplib::Client Client("127.0.0.1", Port("control"));
		const httplib::Result Result = Client.Get(("/control/records?service=" + Service).c_str());
		if (!Result || Result->status != 200)
		{
			return nlohmann::json::array();
		}
		const nlohmann::json Answer = nlohmann::json::parse(Result->body, nullptr, false);
		return Answer.is_object() && Answer.contains("records") ? Answer["records"] : nlohmann::json::array();
	}

	bool FLocalCloudProcess::ClearRecords()
	{
		httplib::Client Client("127.0.0.1", Port("control"));
		const httplib::Result Result = Client.Delete("/control/records");
		return Result && Result->status == 200;
	}

	void FLocalCloudProcess::Signal(int SignalNumber)
	{
		if (Pid > 0)
		{
			kill(Pid, SignalNumber);
		}
	}

	int FLocalCloudProcess::Stop()
	{
		if (Pid <= 0)
		{
			return -1;
		}
		kill(Pid, SIGTERM);
		const int Code = WaitForExit(StopGraceSeconds);
		if (Code == -2)
		{
			kill(Pid, SIGKILL);
			WaitForExit(StopGraceSeconds);
			return -1;
		}
		return Code;
	}

	// Polls without blocking, so that the time limit holds. Returns the exit code, -1 when a
	// signal ended the child or there is none to wait for, and -2 when it still runs; only -2
	// leaves Pid set.
	int FLocalCloudProcess::WaitForExit(double Seconds)
	{
		const auto Deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(Seconds);
		while (Pid > 0)
		{
			int Status = 0;
			const pid_t Done = waitpid(Pid, &Status, WNOHANG);
			if (Done == Pid)
			{
				Pid = -1;
				return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
			}
			if (Done < 0 && errno != EINTR)
			{
				Pid = -1;
				return -1;
			}
			if (std::chrono::steady_clock::now() > Deadline)
			{
				return -2;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		return -1;
	}
}
