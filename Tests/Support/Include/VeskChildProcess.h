// A program of the build run by a test as a child process (no shell), its
// output read through a pipe; waiting polls for the other process's events,
// never for a time-out of ours. The child is ended when the object goes.
#pragma once

#include "Containers/StringConv.h"
#include "HAL/PlatformProcess.h"

#include <signal.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace VeskTest
{
	// Polls Done until it holds; false only when the other side never got
	// there within Seconds (a hung child, not a timing of the test).
	inline bool WaitFor(const std::function<bool()>& Done, int Seconds = 60)
	{
		const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
		while (!Done())
		{
			if (std::chrono::steady_clock::now() > Limit)
			{
				return false;
			}
			std::this_thread::sleep_for(std::chrono::microseconds(200));
		}
		return true;
	}

	class FChildProcess
	{
	public:
		FChildProcess() = default;
		FChildProcess(const FChildProcess&) = delete;
		FChildProcess& operator=(const FChildProcess&) = delete;

		// Starts Path with Arguments (split as a command line, no shell),
		// standard output into the pipe.
		bool Start(const TCHAR* Path, const std::string& Arguments)
		{
			FPlatformProcess::CreatePipe(ReadEnd, WriteEnd);
			const FString Params(UTF8_TO_TCHAR(Arguments.c_str()));
			Proc = FPlatformProcess::CreateProc(Path, *Params, false, true, true, &Pid, 0, nullptr, WriteEnd, nullptr);
			return Proc.IsValid();
		}
		// Adds what the child wrote since the last call to Output.
		void Poll() { Output += std::string(TCHAR_TO_UTF8(*FPlatformProcess::ReadPipe(ReadEnd))); }
		bool Saw(const std::string& Text)
		{
			Poll();
			return Output.find(Text) != std::string::npos;
		}
		// Until the child wrote Text; false when it ended without.
		bool WaitFor(const std::string& Text)
		{
			return VeskTest::WaitFor([&] { return Saw(Text) || !FPlatformProcess::IsProcRunning(Proc); }) && Saw(Text);
		}
		bool Running() { return FPlatformProcess::IsProcRunning(Proc); }
		// SIGTERM, then the exit code.
		int32 Stop()
		{
			if (FPlatformProcess::IsProcRunning(Proc))
			{
				::kill((pid_t)Pid, SIGTERM);
			}
			return Wait();
		}
		// The exit code once the child ended; its output is drained meanwhile,
		// so a full pipe cannot hold it up.
		int32 Wait()
		{
			VeskTest::WaitFor([&] {
				Poll();
				return !FPlatformProcess::IsProcRunning(Proc);
			});
			FPlatformProcess::WaitForProc(Proc);
			int32 Code = -100;
			FPlatformProcess::GetProcReturnCode(Proc, &Code);
			Poll();
			return Code;
		}
		~FChildProcess()
		{
			if (Proc.IsValid() && FPlatformProcess::IsProcRunning(Proc))
			{
				FPlatformProcess::TerminateProc(Proc);
				FPlatformProcess::WaitForProc(Proc);
			}
			FPlatformProcess::CloseProc(Proc);
			FPlatformProcess::ClosePipe(ReadEnd, WriteEnd);
		}

		FProcHandle Proc;
		uint32 Pid = 0;
		void* ReadEnd = nullptr;
		void* WriteEnd = nullptr;
		std::string Output;
	};
}
