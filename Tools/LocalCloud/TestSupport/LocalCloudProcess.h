#pragma once

// Runs the LocalCloud program as a child process for a test: a temporary
// folder with the config, the ports file and the record files; READY awaited;
// the ports read back; SIGTERM (then SIGKILL) and the folder removed on
// destruction.

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace LocalCloud
{
	class FLocalCloudProcess
	{
	public:
		FLocalCloudProcess();
		~FLocalCloudProcess();
		FLocalCloudProcess(const FLocalCloudProcess&) = delete;
		FLocalCloudProcess& operator=(const FLocalCloudProcess&) = delete;

		// Starts LocalCloud with this config (the JSON text of the config file)
		// and any further command-line arguments, and returns once it printed
		// READY and its ports were read. False when it could not be started or
		// ended first; Error() tells why, with what it wrote on stderr.
		bool Start(const std::string& ConfigJson, const std::vector<std::string>& ExtraArguments = {});

		// The port of a service instance, 0 when it is not running.
		int Port(const std::string& Service) const;
		// "http://127.0.0.1:<port>" followed by Path.
		std::string Url(const std::string& Service, const std::string& Path = "/") const;
		const std::map<std::string, int>& Ports() const { return ServicePorts; }

		// Replaces the failure script through the control service; the JSON text
		// of an array of rules. False when LocalCloud refused it.
		bool SetScript(const std::string& RulesJson);
		// The records of one service (all when empty), through the control service.
		nlohmann::json Records(const std::string& Service = std::string()) const;
		bool ClearRecords();

		// SIGTERM and wait: the exit code, or -1 when it ended otherwise.
		int Stop();
		// Sends any signal (for tests of the signal handling).
		void Signal(int SignalNumber);
		bool IsRunning() const { return Pid > 0; }
		pid_t ProcessId() const { return Pid; }

		const std::string& Folder() const { return TempFolder; }
		std::string RecordFolder() const { return TempFolder + "/records"; }
		std::string PortsFile() const { return TempFolder + "/ports.json"; }
		// What the program wrote on stderr.
		std::string MessagesFile() const { return TempFolder + "/stderr.log"; }
		const std::string& Error() const { return LastError; }

		static std::string ExecutablePath();

	private:
		bool Fail(const std::string& Why);
		int WaitForExit(double Seconds);

		std::string TempFolder;
		std::map<std::string, int> ServicePorts;
		std::string LastError;
		pid_t Pid = -1;
		int StdoutFd = -1;
	};
}
