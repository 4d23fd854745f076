// Starting a program of the build (or a tool of the machine) from a test with
// posix_spawn: no shell, standard output and error to files or a pipe, an
// environment of the test's choice; and waiting for its end within a bound.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace VeskTest
{
	struct FSpawnOptions
	{
		// Standard output: a pipe's write end when >= 0, else a file (truncated) when named, else this process's.
		int StdoutFd = -1;
		std::string StdoutFile;
		// Standard error: a file (truncated) when named, else this process's.
		std::string StderrFile;
		// "NAME=value" entries; null: this process's environment.
		const std::vector<std::string>* Environment = nullptr;
	};

	// Starts Args[0] with Args; the process id, or -1 when it cannot start.
	inline pid_t Spawn(const std::vector<std::string>& Args, const FSpawnOptions& Options = FSpawnOptions())
	{
		if (Args.empty())
		{
			return -1;
		}
		std::vector<char*> Argv;
		for (const std::string& Arg : Args)
		{
			Argv.push_back(const_cast<char*>(Arg.c_str()));
		}
		Argv.push_back(nullptr);
		std::vector<char*> Envp;
		if (Options.Environment)
		{
			for (const std::string& Entry : *Options.Environment)
			{
				Envp.push_back(const_cast<char*>(Entry.c_str()));
			}
			Envp.push_back(nullptr);
		}
		posix_spawn_file_actions_t Actions;
		posix_spawn_file_actions_init(&Actions);
		if (Options.StdoutFd >= 0)
		{
			posix_spawn_file_actions_adddup2(&Actions, Options.StdoutFd, STDOUT_FILENO);
		}
		else if (!Options.StdoutFile.empty())
		{
			posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, Options.StdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		}
		if (!Options.StderrFile.empty())
		{
			posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, Options.StderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		}
		pid_t Pid = -1;
		const int Error = posix_spawn(&Pid, Argv[0], &Actions, nullptr, Argv.data(), Options.Environment ? Envp.data() : environ);
		posix_spawn_file_actions_destroy(&Actions);
		return Error == 0 ? Pid : -1;
	}

	// Polls until Pid ended (true, its wait status in OutStatus) or Bound passed (false).
	inline bool WaitForExit(pid_t Pid, std::chrono::milliseconds Bound, int& OutStatus, std::chrono::milliseconds Poll = std::chrono::milliseconds(50))
	{
		const auto Until = std::chrono::steady_clock::now() + Bound;
		while (true)
		{
			if (waitpid(Pid, &OutStatus, WNOHANG) == Pid)
			{
				return true;
			}
			if (std::chrono::steady_clock::now() >= Until)
			{
				return false;
			}
			std::this_thread::sleep_for(Poll);
		}
	}
}
