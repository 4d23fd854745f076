// Stand-in for the engine's process helpers: sleeping, child processes started
// by posix_spawn (never through a shell), pipes, synchronisation-event pool and
// URL launching behind a recording hook.
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Templates/Function.h"

#include <memory>

class FEvent;
struct FVeskProcState;

// A started child process. Copies refer to the same process. A child that is
// still running when the last handle goes away is reaped later, so no zombie
// is left behind.
class FProcHandle
{
public:
	FProcHandle() = default;
	bool IsValid() const { return State != nullptr; }
	void Reset() { State.reset(); }

private:
	friend struct FPlatformProcess;
	std::shared_ptr<FVeskProcState> State;
};

// One call of FPlatformProcess::LaunchURL as the default hook records it.
struct FVeskLaunchedURL
{
	FString URL;
	FString Parms;
};

// Receives LaunchURL calls. Writing to Error reports a failure to the caller.
using FVeskLaunchURLHook = TFunction<void(const FString& URL, const FString& Parms, FString* Error)>;

struct FPlatformProcess
{
	static void Sleep(float Seconds);
	static void SleepNoStats(float Seconds);

	// Starts URL (a path; without a slash it is looked up in PATH) with Parms
	// split into arguments by the Windows command-line rules: blanks separate,
	// double quotes group, 2n backslashes before a quote give n backslashes and
	// a grouping quote, 2n+1 give n backslashes and a literal quote, "" inside
	// a group is a literal quote. PipeWriteChild becomes the child's stdout
	// and stderr, PipeReadChild its stdin (see CreatePipe). bLaunchHidden,
	// bLaunchReallyHidden and PriorityModifier have no meaning here. Returns an
	// invalid handle when the program cannot be started.
	static FProcHandle CreateProc(const TCHAR* URL, const TCHAR* Parms, bool bLaunchDetached, bool bLaunchHidden,
		bool bLaunchReallyHidden, uint32* OutProcessID, int32 PriorityModifier, const TCHAR* OptionalWorkingDirectory,
		void* PipeWriteChild, void* PipeReadChild = nullptr);

	// As CreateProc, with the program's arguments given one by one (each
	// reaches the program as it stands, whatever characters it holds).
	static FProcHandle VeskCreateProcWithArgs(const TCHAR* URL, const TArray<FString>& Arguments, bool bLaunchDetached, uint32* OutProcessID,
		const TCHAR* OptionalWorkingDirectory, void* PipeWriteChild = nullptr, void* PipeReadChild = nullptr);

	static bool IsProcRunning(FProcHandle& ProcessHandle);
	static void WaitForProc(FProcHandle& ProcessHandle);
	// False while the process runs. A process ended by a signal reports
	// 128 + the signal number, as a shell would.
	static bool GetProcReturnCode(FProcHandle& ProcHandle, int32* ReturnCode);
	// Kills the process (and, with KillTree, every descendant first).
	static void TerminateProc(FProcHandle& ProcessHandle, bool KillTree = false);
	// Releases the handle; reaps the process if it has ended, or later if not.
	static void CloseProc(FProcHandle& ProcessHandle);

	// A pipe for talking to a child. Reads from the local end never block;
	// writes wait until the child has taken the bytes. By default ReadPipe is the local
	// end (pass WritePipe as a child's PipeWriteChild); with bWritePipeLocal
	// WritePipe is local (pass ReadPipe as a child's PipeReadChild).
	static bool CreatePipe(void*& ReadPipe, void*& WritePipe, bool bWritePipeLocal = false);
	static void ClosePipe(void* ReadPipe, void* WritePipe);
	// Everything available now, as UTF-8 text; an incomplete trailing
	// character waits for the next call.
	static FString ReadPipe(void* ReadPipe);
	// Everything available now; false when nothing was read.
	static bool ReadPipeToArray(void* ReadPipe, TArray<uint8>& Output);
	// Writes Message and a line feed as UTF-8. False when the reader has gone.
	static bool WritePipe(void* WritePipe, const FString& Message, FString* OutWritten = nullptr);

	static uint32 GetCurrentProcessId();

	// Nothing is ever opened by this program: every LaunchURL goes to the hook,
	// and the default hook records the call (GetLaunchedURLs) and succeeds.
	static bool CanLaunchURL(const TCHAR* URL);
	static void LaunchURL(const TCHAR* URL, const TCHAR* Parms, FString* Error);
	// An empty hook restores the recording default.
	static void SetLaunchURLHook(FVeskLaunchURLHook Hook);
	static TArray<FVeskLaunchedURL> GetLaunchedURLs();
	static void ClearLaunchedURLs();

	// Events are kept for reuse; an event returned is reset first.
	static FEvent* GetSynchEventFromPool(bool bIsManualReset = false);
	static void ReturnSynchEventToPool(FEvent* Event);
};
