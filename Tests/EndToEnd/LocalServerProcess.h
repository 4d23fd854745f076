// What the end-to-end tests of the staged local server share: the server as a
// child process with its output read through a pipe, waiting on another
// process's events, free loopback ports and the messages a peer collects.
#pragma once

#include "Containers/StringConv.h"
#include "HAL/PlatformProcess.h"
#include "VeskChildProcess.h"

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
	using VeskTest::WaitFor;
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
	// The staged local server, started on a project folder.
	class FServerProcess : public VeskTest::FChildProcess
	{
	public:
		bool Start(const std::string& ProjectDir, const std::string& Arguments)
		{
			return FChildProcess::Start(TEXT(VESK_LOCAL_SERVER_PATH), Arguments + " -ProjectDir=" + ProjectDir);
		}
	};
	struct FMessage
	{
		uint32 Number = 0;
		TArray<uint8> Bytes;
	};
}

using namespace VeskEndToEnd;
