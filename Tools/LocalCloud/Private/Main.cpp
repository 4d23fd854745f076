// LocalCloud --config <file.json> --ports-file <file> [--record-dir <dir>] [--free-ports]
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
	int Usage(const char* Why)
	{
		std::fprintf(stderr, "LocalCloud: %s\nusage: LocalCloud --config <file.json> --ports-file <file> [--record-dir <dir>] [--free-ports]\n", Why);
		return 2;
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
			return Usage(("missing value after " + Arg).c_str());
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
			return Usage(("unknown argument " + Arg).c_str());
		}
	}
	if (ConfigPath.empty() || PortsPath.empty())
	{
		return Usage("--config and --ports-file are required");
	}

	std::ifstream ConfigFile(ConfigPath, std::ios::binary);
	if (!ConfigFile)
	{
		return Usage(("cannot read " + ConfigPath).c_str());
	}
	std::stringstream ConfigText;
	ConfigText << ConfigFile.rdbuf();
	LocalCloud::Json Config = LocalCloud::Json::parse(ConfigText.str(), nullptr, false);
	if (Config.is_discarded())
	{
		return Usage((ConfigPath + " is not JSON").c_str());
	}
	if (bFreePorts && Config.is_object())
	{
		Config["free_ports"] = true;
	}

	std::error_code FolderError;
	if (!RecordFolder.empty() && (std::filesystem::create_directories(RecordFolder, FolderError), FolderError))
	{
		return Usage(("cannot create " + RecordFolder).c_str());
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
