// What the end-to-end tests of the staged local server share: the server as a
// child process with its output read through a pipe, waiting on another
// process's events, free loopback ports and the messages a peer collects.
#pragma once

#include "Containers/StringConv.h"
#include "HAL/PlatformProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#ifndef VESK_LOCAL_SERVER_PATH
#define VESK_LOCAL_SERVER_PATH ""
#endif

namespace VeskEndToEnd
{
	inline std::string Utf8(const FString& Text) { return std::string(TCHAR_TO_UTF8(*Text)); }
	inline FString Wide(const std::string& Text) { return FString(UTF8_TO_TCHAR(Text.c_str())); }
	// Waits for an event of another process, never for a time-out of ours.
	inline bool WaitFor(const std::function<bool()>& Done)
	{
		const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		while (!Done())
		{
			if (std::chrono::steady_clock::now() > Limit)
			{
				return false;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return true;
	}
	inline int FreeUdpPort()
	{
		const int Fd = socket(AF_INET, SOCK_DGRAM, 0);
		sockaddr_in Address{};
		Address.sin_family = AF_INET;
		Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof(Address));
		socklen_t Length = sizeof(Address);
		getsockname(Fd, reinterpret_cast<sockaddr*>(&Address), &Length);
		close(Fd);
		return ntohs(Address.sin_port);
	}
	class FServerProcess
	{
	public:
		bool Start(const std::string& ProjectDir, const std::string& Arguments)
		{
			FPlatformProcess::CreatePipe(ReadEnd, WriteEnd);
			const FString Params = Wide(Arguments + " -ProjectDir=" + ProjectDir);
			Proc = FPlatformProcess::CreateProc(TEXT(VESK_LOCAL_SERVER_PATH), *Params, false, true, true, &Pid, 0, nullptr, WriteEnd, nullptr);
			return Proc.IsValid();
		}
		void Poll() { Output += Utf8(FPlatformProcess::ReadPipe(ReadEnd)); }
		bool Saw(const std::string& Text)
		{
			Poll();
			return Output.find(Text) != std::string::npos;
		}
		bool WaitFor(const std::string& Text)
		{
			return VeskEndToEnd::WaitFor([&] { return Saw(Text) || !FPlatformProcess::IsProcRunning(Proc); }) && Saw(Text);
		}
		bool Running() { return FPlatformProcess::IsProcRunning(Proc); }
		int32 Wait()
		{
			VeskEndToEnd::WaitFor([&] {
				Poll();
				return !FPlatformProcess::IsProcRunning(Proc);
			});
			int32 Code = -100;
			FPlatformProcess::GetProcReturnCode(Proc, &Code);
			Poll();
			return Code;
		}
		~FServerProcess()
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
	struct FMessage
	{
		uint32 Number = 0;
		TArray<uint8> Bytes;
	};
}

using namespace VeskEndToEnd;
