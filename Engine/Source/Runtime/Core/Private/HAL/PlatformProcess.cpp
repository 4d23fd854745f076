/*
 * Starts, watches and kills child processes, moves bytes through pipes, and records or forwards
 * requests to open URLs. A launch resolves the program, spawns it and puts its pid in a state
 * object behind the handle; later calls lock that state and poll it with waitpid. Once the process
 * is reaped, the state keeps the return code and the pid is no longer waited for or signalled
 * through it. Pipe ends travel as void* but are FVeskPipe objects, made by CreatePipe and freed by
 * ClosePipe. The URL hook and the list of recorded URLs share one mutex.
 */
#include "HAL/PlatformProcess.h"
#include "Containers/StringConv.h"
#include "HAL/ProcessArguments.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
	// Folds a waitpid status into one number: the exit code as it is, or 128 plus the signal
	// number, as shells do. A child ended by SIGKILL (9) gives 137.
	int32 DecodeWaitStatus(int Status)
	{
		if (WIFEXITED(Status))
		{
			return WEXITSTATUS(Status);
		}
		if (WIFSIGNALED(Status))
		{
			return 128 + WTERMSIG(Status);
		}
		return -1;
	}

	// A child nobody waits for any more is waited for on a thread of its own,
	// so it never lingers as a zombie.
	void ReapInBackground(pid_t Pid)
	{
		// The pid is captured by value, since the state it came from is being destroyed while the
		// thread runs.
		std::thread([Pid] {
			int Status = 0;
			while (::waitpid(Pid, &Status, 0) < 0 && errno == EINTR)
			{
			}
		}).detach();
	}

	// The object behind the void* pipe handles. Pending is used on the reading end only, where
	// ReadPipe carries a split character over to its next call.
	struct FVeskPipe
	{
		int Fd = -1;
		// Bytes of a UTF-8 character split across reads.
		std::string Pending;
	};

	// A name with a slash is taken as a path; any other is looked up in the PATH folders in order,
	// and the first executable candidate wins. With no match the name comes back unchanged and the
	// spawn call decides.
	std::string ResolveProgram(const std::string& Program)
	{
		if (Program.find('/') != std::string::npos)
		{
			return Program;
		}
		const char* Path = std::getenv("PATH");
		std::string Dirs = Path ? Path : "/usr/local/bin:/usr/bin:/bin";
		size_t Start = 0;
		// The comparison includes the size itself so that a trailing empty entry counts: for
		// "/bin:" the second round starts at 5, equal to the size, and tries the current folder.
		while (Start <= Dirs.size())
		{
			size_t End = Dirs.find(':', Start);
			if (End == std::string::npos)
			{
				End = Dirs.size();
			}
			// An empty entry means the current folder.
			const std::string Candidate = (End > Start ? Dirs.substr(Start, End - Start) : std::string(1, '.')) + "/" + Program;
			if (::access(Candidate.c_str(), X_OK) == 0)
			{
				return Candidate;
			}
			Start = End + 1;
		}
		return Program;
	}

	// Takes one snapshot of pid and parent pairs from /proc, then walks down from Root. With the
	// pairs (20, 10) and (30, 20), a Root of 10 yields 20 and 30; Root itself is not added.
	void CollectDescendants(pid_t Root, std::vector<pid_t>& Out)
	{
		std::vector<std::pair<pid_t, pid_t>> Parents;
		if (DIR* Proc = ::opendir("/proc"))
		{
			while (dirent* Entry = ::readdir(Proc))
			{
				char* EndPtr = nullptr;
				const long Pid = std::strtol(Entry->d_name, &EndPtr, 10);
				// Only entries that are wholly numeric are processes; names such as "self" or
				// "meminfo" are skipped.
				if (Pid <= 0 || *EndPtr != 0)
				{
					continue;
				}
				const std::string StatPath = std::string("/proc/") + Entry->d_name + "/stat";
				FILE* Stat = std::fopen(StatPath.c_str(), "r");
				// The process may have ended since the folder entry was read.
				if (!Stat)
				{
					continue;
				}
				char Buffer[512] = {};
				const size_t Read = std::fread(Buffer, 1, sizeof(Buffer) - 1, Stat);
				std::fclose(Stat);
				// The parent id follows the ")" that closes the command name.
				const std::string Text(Buffer, Read);
				// The command name may itself contain ")", so the last one is searched for: "42
				// (a) b) S 7" gives state S and parent 7.
				const size_t Close = Text.rfind(')');
				if (Close == std::string::npos)
				{
					continue;
				}
				int ParentPid = 0;
				char State = 0;
				if (std::sscanf(Text.c_str() + Close + 1, " %c %d", &State, &ParentPid) == 2)
				{
					Parents.emplace_back(static_cast<pid_t>(Pid), static_cast<pid_t>(ParentPid));
				}
			}
			::closedir(Proc);
		}
		std::vector<pid_t> Frontier{Root};
		while (!Frontier.empty())
		{
			const pid_t Parent = Frontier.back();
			Frontier.pop_back();
			for (const auto& [Pid, ParentPid] : Parents)
			{
				if (ParentPid == Parent)
				{
					Out.push_back(Pid);
					Frontier.push_back(Pid);
				}
			}
		}
	}

	struct FLaunchURLState
	{
		std::mutex Mutex;
		FVeskLaunchURLHook Hook;
		TArray<FVeskLaunchedURL> Launched;
	};

	FLaunchURLState& LaunchURLState()
	{
		static FLaunchURLState State;
		return State;
	}
}

// The record behind the handles of one process. Poll takes no lock itself, so callers hold Mutex
// around it. Once bReaped is set, ReturnCode is final and Pid must not be used again, as the
// system may give that number to another process.
struct FVeskProcState
{
	std::mutex Mutex;
	pid_t Pid = 0;
	bool bReaped = false;
	int32 ReturnCode = 0;

	// Needs no lock, because no handle refers to the state any more. A child that still runs is
	// not killed, but somebody has to wait for it.
	~FVeskProcState()
	{
		if (!bReaped && !Poll(false))
		{
			ReapInBackground(Pid);
		}
	}

	// Updates the state; true when the process has ended (and is reaped).
	bool Poll(bool bBlock)
	{
		if (bReaped)
		{
			return true;
		}
		int Status = 0;
		pid_t Result;
		do
		{
			// With WNOHANG the result is 0 while the child still runs, which falls through to the
			// final false. A wait interrupted by a signal is simply repeated.
			Result = ::waitpid(Pid, &Status, bBlock ? 0 : WNOHANG);
		} while (Result < 0 && errno == EINTR);
		if (Result == Pid)
		{
			bReaped = true;
			ReturnCode = DecodeWaitStatus(Status);
			return true;
		}
		if (Result < 0)
		{
			// Not our child (any more): nothing left to wait for.
			bReaped = true;
			// The real exit code cannot be known here, so GetProcReturnCode succeeds and reports
			// -1.
			ReturnCode = -1;
			return true;
		}
		return false;
	}
};

void FPlatformProcess::Sleep(float Seconds)
{
	SleepNoStats(Seconds);
}

void FPlatformProcess::SleepNoStats(float Seconds)
{
	// Zero or a negative time gives up the rest of the time slice instead of sleeping.
	if (Seconds <= 0.0f)
	{
		std::this_thread::yield();
		return;
	}
	std::this_thread::sleep_for(std::chrono::duration<double>(Seconds));
}

FProcHandle FPlatformProcess::CreateProc(const TCHAR* URL, const TCHAR* Parms, bool bLaunchDetached, bool bLaunchHidden,
	bool bLaunchReallyHidden, uint32* OutProcessID, int32 PriorityModifier, const TCHAR* OptionalWorkingDirectory,
	void* PipeWriteChild, void* PipeReadChild)
{
	TArray<FString> Arguments;
	// The single parameter string is split here, so that both launch functions share one path that
	// works on separate arguments.
	for (const std::u16string& Arg : VeskSplitProcessArguments(Parms))
	{
		Arguments.Add(FString(Arg.c_str()));
	}
	return VeskCreateProcWithArgs(URL, Arguments, bLaunchDetached, OutProcessID, OptionalWorkingDirectory, PipeWriteChild, PipeReadChild);
}

FProcHandle FPlatformProcess::VeskCreateProcWithArgs(const TCHAR* URL, const TArray<FString>& Arguments, bool bLaunchDetached, uint32* OutProcessID,
	const TCHAR* OptionalWorkingDirectory, void* PipeWriteChild, void* PipeReadChild)
{
	FProcHandle Handle;
	if (OutProcessID)
	{
		*OutProcessID = 0;
	}
	if (!URL || !*URL)
	{
		return Handle;
	}

	const std::string Program = ResolveProgram(VeskStringToUtf8(FString(URL)));
	std::vector<std::string> Args{Program};
	for (const FString& Arg : Arguments)
	{
		Args.push_back(VeskStringToUtf8(Arg));
	}
	// Pointers are taken only once Args is complete, since growing it could move the strings.
	// posix_spawn expects the array to end with a null pointer.
	std::vector<char*> Argv;
	for (std::string& Arg : Args)
	{
		Argv.push_back(Arg.data());
	}
	Argv.push_back(nullptr);

	// The child performs these actions in the order they are added: the pipe ends are copied onto
	// the standard streams first, and only then is everything above stderr closed. The other way
	// round, the pipe ends would be gone before they could be copied.
	posix_spawn_file_actions_t Actions;
	posix_spawn_file_actions_init(&Actions);
	if (PipeReadChild)
	{
		posix_spawn_file_actions_adddup2(&Actions, static_cast<FVeskPipe*>(PipeReadChild)->Fd, STDIN_FILENO);
	}
	if (PipeWriteChild)
	{
		// Output and errors share one pipe, so the reader gets them mixed in the order they were
		// written.
		const int Fd = static_cast<FVeskPipe*>(PipeWriteChild)->Fd;
		posix_spawn_file_actions_adddup2(&Actions, Fd, STDOUT_FILENO);
		posix_spawn_file_actions_adddup2(&Actions, Fd, STDERR_FILENO);
	}
	// Nothing else of this process leaks into the child: sockets, files and
	// pipes opened without close-on-exec stay ours.
	posix_spawn_file_actions_addclosefrom_np(&Actions, STDERR_FILENO + 1);
	std::string WorkingDirectory;
	if (OptionalWorkingDirectory && *OptionalWorkingDirectory)
	{
		WorkingDirectory = VeskStringToUtf8(FString(OptionalWorkingDirectory));
		posix_spawn_file_actions_addchdir_np(&Actions, WorkingDirectory.c_str());
	}

	posix_spawnattr_t Attributes;
	posix_spawnattr_init(&Attributes);
	// The child starts with default signal handling whatever this process set.
	sigset_t Defaults;
	sigemptyset(&Defaults);
	sigaddset(&Defaults, SIGPIPE);
	sigaddset(&Defaults, SIGINT);
	sigaddset(&Defaults, SIGTERM);
	posix_spawnattr_setsigdefault(&Attributes, &Defaults);
	// Without an empty mask the child would inherit the signals blocked on the calling thread.
	sigset_t NoMask;
	sigemptyset(&NoMask);
	posix_spawnattr_setsigmask(&Attributes, &NoMask);
	short Flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
	if (bLaunchDetached)
	{
		// Its own process group: a terminal's Ctrl+C does not reach it.
		Flags |= POSIX_SPAWN_SETPGROUP;
		// Group 0 means that the child's own pid becomes its group id.
		posix_spawnattr_setpgroup(&Attributes, 0);
	}
	posix_spawnattr_setflags(&Attributes, Flags);

	pid_t Pid = 0;
	const int Result = ::posix_spawn(&Pid, Program.c_str(), &Actions, &Attributes, Argv.data(), environ);
	posix_spawnattr_destroy(&Attributes);
	posix_spawn_file_actions_destroy(&Actions);
	// A failed launch returns a handle without state, and OutProcessID keeps the zero set above.
	if (Result != 0)
	{
		return Handle;
	}

	// From here on the state is responsible for reaping the child.
	Handle.State = std::make_shared<FVeskProcState>();
	Handle.State->Pid = Pid;
	if (OutProcessID)
	{
		*OutProcessID = static_cast<uint32>(Pid);
	}
	return Handle;
}

bool FPlatformProcess::IsProcRunning(FProcHandle& ProcessHandle)
{
	if (!ProcessHandle.State)
	{
		return false;
	}
	std::lock_guard<std::mutex> Guard(ProcessHandle.State->Mutex);
	// Polling also reaps, so the call that first sees the end of the process records its return
	// code as well.
	return !ProcessHandle.State->Poll(false);
}

void FPlatformProcess::WaitForProc(FProcHandle& ProcessHandle)
{
	if (!ProcessHandle.State)
	{
		return;
	}
	std::lock_guard<std::mutex> Guard(ProcessHandle.State->Mutex);
	ProcessHandle.State->Poll(true);
}

bool FPlatformProcess::GetProcReturnCode(FProcHandle& ProcHandle, int32* ReturnCode)
{
	if (!ProcHandle.State)
	{
		return false;
	}
	std::lock_guard<std::mutex> Guard(ProcHandle.State->Mutex);
	// While the process still runs the answer is false and ReturnCode is left untouched.
	if (!ProcHandle.State->Poll(false))
	{
		return false;
	}
	if (ReturnCode)
	{
		*ReturnCode = ProcHandle.State->ReturnCode;
	}
	return true;
}

void FPlatformProcess::TerminateProc(FProcHandle& ProcessHandle, bool KillTree)
{
	if (!ProcessHandle.State)
	{
		return;
	}
	std::lock_guard<std::mutex> Guard(ProcessHandle.State->Mutex);
	// Checked under the lock just before the kill: a child that has not been reaped keeps its pid
	// reserved, so the signal cannot reach another process that was given the same number.
	if (ProcessHandle.State->Poll(false))
	{
		return;
	}
	const pid_t Pid = ProcessHandle.State->Pid;
	if (KillTree)
	{
		std::vector<pid_t> Descendants;
		// Gathered before anything is killed, because orphaned children get a new parent and could
		// no longer be traced from Pid.
		CollectDescendants(Pid, Descendants);
		for (const pid_t Descendant : Descendants)
		{
			::kill(Descendant, SIGKILL);
		}
	}
	::kill(Pid, SIGKILL);
}

void FPlatformProcess::CloseProc(FProcHandle& ProcessHandle)
{
	// The last handle's state reaps the process, now or in the background.
	ProcessHandle.Reset();
}

bool FPlatformProcess::CreatePipe(void*& ReadPipe, void*& WritePipe, bool bWritePipeLocal)
{
	ReadPipe = nullptr;
	WritePipe = nullptr;
	int Fds[2];
	// Close-on-exec keeps both ends out of spawned children, except for the copies that a launch
	// puts on the standard streams.
	if (::pipe2(Fds, O_CLOEXEC) != 0)
	{
		return false;
	}
	// When this process is the reader, its end must not block. When the child reads, its end stays
	// blocking, as the flag would be shared with the child's copy.
	if (!bWritePipeLocal)
	{
		::fcntl(Fds[0], F_SETFL, ::fcntl(Fds[0], F_GETFL) | O_NONBLOCK);
	}
	ReadPipe = new FVeskPipe{Fds[0], {}};
	WritePipe = new FVeskPipe{Fds[1], {}};
	return true;
}

void FPlatformProcess::ClosePipe(void* ReadPipe, void* WritePipe)
{
	// Either end may be null and is then skipped. The object is deleted, so a handle must not be
	// closed twice or used afterwards.
	for (void* Pipe : {ReadPipe, WritePipe})
	{
		if (FVeskPipe* Typed = static_cast<FVeskPipe*>(Pipe))
		{
			::close(Typed->Fd);
			delete Typed;
		}
	}
}

bool FPlatformProcess::ReadPipeToArray(void* ReadPipe, TArray<uint8>& Output)
{
	Output.Reset();
	FVeskPipe* Pipe = static_cast<FVeskPipe*>(ReadPipe);
	if (!Pipe)
	{
		return false;
	}
	uint8 Buffer[4096];
	for (;;)
	{
		pollfd Poll{Pipe->Fd, POLLIN, 0};
		// A zero timeout drains what is there without waiting. POLLHUP is accepted too, since data
		// may remain after the writer has gone; the read then returns 0 at the end.
		if (::poll(&Poll, 1, 0) <= 0 || !(Poll.revents & (POLLIN | POLLHUP)))
		{
			break;
		}
		const ssize_t Read = ::read(Pipe->Fd, Buffer, sizeof(Buffer));
		if (Read <= 0)
		{
			break;
		}
		Output.Append(Buffer, static_cast<int32>(Read));
	}
	// False means that no bytes came, whether the writer is merely quiet or has closed its end.
	return Output.Num() > 0;
}

FString FPlatformProcess::ReadPipe(void* ReadPipe)
{
	FVeskPipe* Pipe = static_cast<FVeskPipe*>(ReadPipe);
	TArray<uint8> Bytes;
	// With no new bytes the call leaves Pending as it is for a later read.
	if (!Pipe || !ReadPipeToArray(ReadPipe, Bytes))
	{
		return FString();
	}
	std::string Text = std::move(Pipe->Pending);
	Text.append(reinterpret_cast<const char*>(Bytes.GetData()), Bytes.Num());
	// Keep back the start of a character whose last bytes have not come yet.
	size_t Complete = Text.size();
	size_t Lead = Text.size();
	// Steps back over trailing continuation bytes (10xxxxxx) to find the last lead byte. If the
	// text ends in E2 82, Lead stops just after E2, which needs 3 bytes but has 2, so both go to
	// Pending. When AC arrives in the next read, the character is complete.
	while (Lead > 0 && Text.size() - Lead < 4 && (static_cast<unsigned char>(Text[Lead - 1]) & 0xC0) == 0x80)
	{
		--Lead;
	}
	if (Lead > 0)
	{
		const unsigned char First = static_cast<unsigned char>(Text[Lead - 1]);
		const size_t Needed = First >= 0xF0 ? 4 : First >= 0xE0 ? 3 : First >= 0xC0 ? 2 : 1;
		if (Text.size() - (Lead - 1) < Needed)
		{
			Complete = Lead - 1;
		}
	}
	Pipe->Pending = Text.substr(Complete);
	Text.resize(Complete);
	return VeskUtf8ToString(Text);
}

bool FPlatformProcess::WritePipe(void* WritePipe, const FString& Message, FString* OutWritten)
{
	if (OutWritten)
	{
		*OutWritten = FString();
	}
	FVeskPipe* Pipe = static_cast<FVeskPipe*>(WritePipe);
	if (!Pipe)
	{
		return false;
	}
	std::string Bytes = VeskStringToUtf8(Message);
	// The line end is sent to the reader but is not part of OutWritten, which receives the message
	// as given.
	Bytes.push_back('\n');

	// A reader that has gone raises SIGPIPE, which would end this process;
	// hold it back on this thread and take it off again.
	sigset_t PipeSignal, OldMask;
	sigemptyset(&PipeSignal);
	sigaddset(&PipeSignal, SIGPIPE);
	pthread_sigmask(SIG_BLOCK, &PipeSignal, &OldMask);
	sigset_t PendingBefore;
	sigpending(&PendingBefore);
	// A SIGPIPE that was already pending belongs to someone else and must not be taken off below.
	const bool bWasPending = sigismember(&PendingBefore, SIGPIPE);

	size_t Written = 0;
	bool bBroken = false;
	while (Written < Bytes.size())
	{
		// A write may accept only part of the bytes, so the loop goes on from Written until all
		// are out.
		const ssize_t Result = ::write(Pipe->Fd, Bytes.data() + Written, Bytes.size() - Written);
		if (Result > 0)
		{
			Written += static_cast<size_t>(Result);
			continue;
		}
		if (Result < 0 && errno == EINTR)
		{
			continue;
		}
		// The pipe is non-blocking and full: wait, with no time limit, until there is room.
		if (Result < 0 && errno == EAGAIN)
		{
			pollfd Poll{Pipe->Fd, POLLOUT, 0};
			::poll(&Poll, 1, -1);
			continue;
		}
		bBroken = true;
		break;
	}

	// The signal raised by the failed write has to be consumed before the old mask returns, or it
	// would be delivered at that moment. The zero timeout keeps this from waiting if none is
	// there.
	if (bBroken && !bWasPending)
	{
		const timespec NoWait{0, 0};
		sigtimedwait(&PipeSignal, nullptr, &NoWait);
	}
	pthread_sigmask(SIG_SETMASK, &OldMask, nullptr);

	if (bBroken)
	{
		return false;
	}
	if (OutWritten)
	{
		*OutWritten = Message;
	}
	return true;
}

uint32 FPlatformProcess::GetCurrentProcessId()
{
	return static_cast<uint32>(::getpid());
}

bool FPlatformProcess::CanLaunchURL(const TCHAR* URL)
{
	// Any text that is not empty qualifies; the URL is not parsed.
	return URL != nullptr && *URL != 0;
}

void FPlatformProcess::LaunchURL(const TCHAR* URL, const TCHAR* Parms, FString* Error)
{
	if (Error)
	{
		*Error = FString();
	}
	const FString URLText = URL ? FString(URL) : FString();
	const FString ParmsText = Parms ? FString(Parms) : FString();
	FVeskLaunchURLHook Hook;
	{
		FLaunchURLState& State = LaunchURLState();
		std::lock_guard<std::mutex> Guard(State.Mutex);
		// Without a hook nothing is opened; the request is only added to the list that
		// GetLaunchedURLs returns.
		if (!State.Hook)
		{
			State.Launched.Add(FVeskLaunchedURL{URLText, ParmsText});
			return;
		}
		// The hook is copied and called after the lock is released, so it may itself call
		// LaunchURL or SetLaunchURLHook without a deadlock.
		Hook = State.Hook;
	}
	Hook(URLText, ParmsText, Error);
}

void FPlatformProcess::SetLaunchURLHook(FVeskLaunchURLHook Hook)
{
	FLaunchURLState& State = LaunchURLState();
	std::lock_guard<std::mutex> Guard(State.Mutex);
	State.Hook = MoveTemp(Hook);
}

TArray<FVeskLaunchedURL> FPlatformProcess::GetLaunchedURLs()
{
	FLaunchURLState& State = LaunchURLState();
	std::lock_guard<std::mutex> Guard(State.Mutex);
	// The caller gets a copy made under the lock, so later launches do not change it.
	return State.Launched;
}

void FPlatformProcess::ClearLaunchedURLs()
{
	FLaunchURLState& State = LaunchURLState();
	std::lock_guard<std::mutex> Guard(State.Mutex);
	State.Launched.Reset();
}
