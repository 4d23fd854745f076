// LocalCloud --config <file.json> --ports-file <file> [--record-dir <dir>] [--free-ports]
//
// Paths on the command line are taken from the current folder; paths inside
// the config ("users_file", "folder", "log_file" of a service) from the
// config file's own folder.
//
// Starts every service of the config on 127.0.0.1 (with --free-ports, or the
// config's "free_ports": true, each on a free port whatever its entry says),
// writes the bound ports to
// the ports file ({"services": {name: port}}, replaced atomically once every
// listener accepts), prints READY on stdout and serves until SIGTERM or
// SIGINT. Exit codes: 0 after a signal, 1 when a listener cannot be opened (the
// message names the port and the reason) or
// the ports file cannot be written, 2 for a bad command line or config.
#include "Host.h"

#include "Misc/ProgramFlags.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
	FVeskProgramFlags CloudFlags()
	{
		FVeskProgramFlags Flags;
		Flags.Program = "LocalCloud";
		Flags.Usage = "--config <file.json> --ports-file <file> [--record-dir <dir>] [--free-ports]";
		Flags.About = "Every outside service of the system on 127.0.0.1 (account and chat servers, chat, speech, lip-sync,\n"
					  "object storage, SMS, version and vendor services), small deterministic doubles for tests and the demo.\n"
					  "Prints READY once every listener accepts and serves until SIGTERM or SIGINT.";
		Flags.Add("--config", "the services (e.g. Tools/LocalCloud/default.json); paths inside it are taken from its folder", true)
			.Add("--ports-file", "where the bound ports go, as {\"services\": {name: port}}", true)
			.Add("--record-dir", "where each service records what it received", true)
			.Add("--free-ports", "every listener on a free port, whatever the config says");
		return Flags;
	}

	int Usage(const std::string& Why)
	{
		std::fprintf(stderr, "LocalCloud: %s\nusage: LocalCloud %s (LocalCloud --help lists the flags)\n", Why.c_str(), CloudFlags().Usage.c_str());
		return 2;
	}

	// Relative paths of the services' entries, from the config file's folder.
	void ResolveConfigPaths(LocalCloud::Json& Config, const std::filesystem::path& ConfigFolder)
	{
		if (!Config.is_object() || !Config.contains("services") || !Config["services"].is_object())
		{
			return;
		}
		for (auto& [Name, Service] : Config["services"].items())
		{
			for (const char* Key : {"users_file", "folder", "log_file"})
			{
				if (Service.is_object() && Service.contains(Key) && Service[Key].is_string())
				{
					const std::filesystem::path Path = Service[Key].get<std::string>();
					if (!Path.empty() && Path.is_relative())
					{
						Service[Key] = (ConfigFolder / Path).lexically_normal().string();
					}
				}
			}
		}
	}

	bool WritePortsFile(const std::string& Path, const LocalCloud::Json& Ports)
	{
		const std::string Temporary = Path + ".tmp." + std::to_string(getpid());
		{
			std::ofstream File(Temporary, std::ios::trunc | std::ios::binary);
			File << Ports.dump() << '\n';
			if (!File.flush())
			{
				return false;
			}
		}
		return std::rename(Temporary.c_str(), Path.c_str()) == 0;
	}
}

int main(int argc, char** argv)
{
	std::string ConfigPath;
	std::string PortsPath;
	std::string RecordFolder;
	bool bFreePorts = false;
	if (const int Code = CloudFlags().Check(argc, argv); Code >= 0)
	{
		return Code;
	}
	for (int Index = 1; Index < argc; ++Index)
	{
		const std::string Arg = argv[Index];
		if (Arg == "--free-ports")
		{
			bFreePorts = true;
			continue;
		}
		if (Index + 1 >= argc)
		{
			return Usage("missing value after " + Arg);
		}
		if (Arg == "--config")
		{
			ConfigPath = argv[++Index];
		}
		else if (Arg == "--ports-file")
		{
			PortsPath = argv[++Index];
		}
		else if (Arg == "--record-dir")
		{
			RecordFolder = argv[++Index];
		}
		else
		{
			return Usage("unknown flag " + Arg);
		}
	}
	if (ConfigPath.empty() || PortsPath.empty())
	{
		return Usage("--config and --ports-file are required");
	}

	std::ifstream ConfigFile(ConfigPath, std::ios::binary);
	if (!ConfigFile)
	{
		return Usage("cannot read the config " + ConfigPath);
	}
	std::stringstream ConfigText;
	ConfigText << ConfigFile.rdbuf();
	LocalCloud::Json Config = LocalCloud::Json::parse(ConfigText.str(), nullptr, false);
	if (Config.is_discarded())
	{
		return Usage(ConfigPath + " is not JSON");
	}
	std::error_code PathError;
	ResolveConfigPaths(Config, std::filesystem::absolute(ConfigPath, PathError).parent_path());
	if (bFreePorts && Config.is_object())
	{
		Config["free_ports"] = true;
	}

	std::error_code FolderError;
	if (!RecordFolder.empty() && (std::filesystem::create_directories(RecordFolder, FolderError), FolderError))
	{
		return Usage("cannot create " + RecordFolder);
	}

	// The signals are taken by sigwait below; every thread started from here on
	// inherits the mask. A peer that hangs up mid-answer must not kill us.
	sigset_t StopSignals;
	sigemptyset(&StopSignals);
	sigaddset(&StopSignals, SIGTERM);
	sigaddset(&StopSignals, SIGINT);
	pthread_sigmask(SIG_BLOCK, &StopSignals, nullptr);
	std::signal(SIGPIPE, SIG_IGN);

	LocalCloud::FHost Host(RecordFolder);
	std::string Error;
	const LocalCloud::EStartResult Started = Host.Start(Config, Error);
	if (Started != LocalCloud::EStartResult::Started)
	{
		std::fprintf(stderr, "LocalCloud: %s\n", Error.c_str());
		return Started == LocalCloud::EStartResult::ListenFailed ? 1 : 2;
	}
	if (!WritePortsFile(PortsPath, Host.PortsJson()))
	{
		std::fprintf(stderr, "LocalCloud: cannot write %s\n", PortsPath.c_str());
		Host.Stop();
		return 1;
	}
	std::fputs("READY\n", stdout);
	std::fflush(stdout);

	int Signal = 0;
	sigwait(&StopSignals, &Signal);
	std::fprintf(stderr, "LocalCloud: stopping on signal %d\n", Signal);
	Host.Stop();
	return 0;
}
