// What the end-to-end tests of the staged local server share: the server as a
// child process with its output read through a pipe, waiting on another
// process's events, free loopback ports and the messages a peer collects.
#pragma once

#include "Containers/StringConv.h"
#include "HAL/PlatformProcess.h"
#include "VeskChildProcess.h"
#include "VeskFreePort.h"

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
	inline int FreeUdpPort() { return VeskTest::FreeLoopbackUdpPort(); }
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
