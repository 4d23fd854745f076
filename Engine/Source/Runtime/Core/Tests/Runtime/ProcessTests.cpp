/*
 * Starts real child processes through FPlatformProcess and checks what comes back: exit codes,
 * ids, piped text and the state the kernel keeps for them. Tests that capture output create a
 * pipe, give its write end to CreateProc, drain the read end while the child runs, then read the
 * exit code before closing handle and pipe. Two tests start this same executable again with a
 * gtest filter, so that a disabled ProcessHelper test becomes the child and reports through its
 * standard output. Argument splitting and URL launching are checked without a process; the URL
 * hook and list are static state that outlives a test.
 */
#include "HAL/PlatformProcess.h"
#include "HAL/ProcessArguments.h"
#include "Containers/StringConv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
	struct FSplitCase
	{
		// Holds arguments only, with no program name in front: the first word already counts as
		// the first expected argument.
		const char16_t* Parms;
		std::vector<std::u16string> Expected;
	};

	TEST(ProcessArguments, SplitByTheWindowsCommandLineRules)
	{
		// Backslashes are special only in front of a quote. An even run is halved and the quote
		// then opens or closes a group, so two of them before a quote leave one. An odd run is
		// halved too, but its quote becomes text: three backslashes and a quote give one backslash
		// and a quote. Elsewhere they stay as written, as in the path case. Inside a group a
		// doubled quote gives one quote, an empty group still gives an empty argument, and a
		// missing closing quote ends the group at the end of the text.
		const FSplitCase Cases[] = {
			{u"", {}},
			{u"   \t ", {}},
			{u"-Log -LocalPort=10000", {u"-Log", u"-LocalPort=10000"}},
			{u"  a   b  ", {u"a", u"b"}},
			{u"\"two words\" x", {u"two words", u"x"}},
			{u"pre\"mid dle\"post", {u"premid dlepost"}},
			{u"\"\" x", {u"", u"x"}},
			{u"a\\\"b", {u"a\"b"}},
			{u"a\\\\\"b c\"", {u"a\\b c"}},
			{u"a\\\\\\\"b", {u"a\\\"b"}},
			{u"C:\\Path\\To\\ dir\\", {u"C:\\Path\\To\\", u"dir\\"}},
			{u"\"say \"\"hi\"\"\"", {u"say \"hi\""}},
			{u"\"unterminated group", {u"unterminated group"}},
			{u"Ünï \"κόσμε\"", {u"Ünï", u"κόσμε"}},
		};
		for (const FSplitCase& Case : Cases)
		{
			SCOPED_TRACE(VeskStringToUtf8(FString(Case.Parms)));
			EXPECT_EQ(VeskSplitProcessArguments(Case.Parms), Case.Expected);
		}
		// Null counts as an empty command line, so callers may leave the parameters out.
		EXPECT_TRUE(VeskSplitProcessArguments(nullptr).empty());
	}

	// Owns a uniquely named folder for one scope; the tests can leave files in it because the
	// destructor deletes it with its content.
	class FTempFolder
	{
	public:
		FTempFolder()
		{
			// mkdtemp replaces the six X characters in place, so the pattern has to be a writable
			// string and not a literal.
			std::string Pattern = (std::filesystem::temp_directory_path() / "VeskProcessTest.XXXXXX").string();
			Path = ::mkdtemp(Pattern.data());
		}
		~FTempFolder() { std::filesystem::remove_all(Path); }
		std::filesystem::path Path;
	};

	// Reads everything the child writes until it ends.
	FString RunToEnd(FProcHandle& Proc, void* ReadEnd)
	{
		FString Output;
		// Reading has to go on while the child runs: a pipe holds a limited amount, and a child
		// that fills it blocks in its write and would never end.
		while (FPlatformProcess::IsProcRunning(Proc))
		{
			Output += FPlatformProcess::ReadPipe(ReadEnd);
			FPlatformProcess::Sleep(0.001f);
		}
		// The child may have written between the last read of the loop and its end, so one more
		// read picks up that remainder.
		Output += FPlatformProcess::ReadPipe(ReadEnd);
		return Output;
	}

	struct FExitCase
	{
		const TCHAR* Program;
		const TCHAR* Parms;
		bool bTerminate;
		// A child ended by a signal reports 128 plus the signal number, as shells do; SIGKILL is
		// 9, which makes 137.
		int32 ExpectedCode;
	};

	TEST(Process, ReportsExitCodesOfRealChildren)
	{
		const FExitCase Cases[] = {
			{TEXT("/bin/true"), TEXT(""), false, 0},
			{TEXT("/bin/false"), TEXT(""), false, 1},
			{TEXT("false"), nullptr, false, 1}, // found through PATH
			{TEXT("/bin/sleep"), TEXT("30"), true, 128 + SIGKILL},
		};
		for (const FExitCase& Case : Cases)
		{
			SCOPED_TRACE(VeskStringToUtf8(FString(Case.Program)));
			uint32 ProcessId = 0;
			FProcHandle Proc = FPlatformProcess::CreateProc(Case.Program, Case.Parms, false, true, true, &ProcessId, 0, nullptr, nullptr);
			ASSERT_TRUE(Proc.IsValid());
			EXPECT_NE(ProcessId, 0u);
			if (Case.bTerminate)
			{
				// Only the long sleep can be asserted to be running. The other programs may end
				// before this line is reached, so such a check would depend on timing.
				EXPECT_TRUE(FPlatformProcess::IsProcRunning(Proc));
				// The odd start value shows that a failed query leaves the output alone while the
				// child still runs.
				int32 NotYet = -7;
				EXPECT_FALSE(FPlatformProcess::GetProcReturnCode(Proc, &NotYet));
				EXPECT_EQ(NotYet, -7);
				FPlatformProcess::TerminateProc(Proc, true);
			}
			FPlatformProcess::WaitForProc(Proc);
			EXPECT_FALSE(FPlatformProcess::IsProcRunning(Proc));
			// The exit code stays readable after the wait, until CloseProc gives up the handle;
			// reading it later would be too late.
			int32 Code = -1;
			EXPECT_TRUE(FPlatformProcess::GetProcReturnCode(Proc, &Code));
			EXPECT_EQ(Code, Case.ExpectedCode);
			FPlatformProcess::CloseProc(Proc);
			EXPECT_FALSE(Proc.IsValid());
		}
	}

	TEST(Process, MissingProgramGivesAnInvalidHandle)
	{
		// Starts at a nonzero value, so the zero below proves that a failed launch writes the id.
		uint32 ProcessId = 99;
		FProcHandle Proc = FPlatformProcess::CreateProc(TEXT("/nonexistent/VeskNoSuchProgram"), TEXT("a"), false, false, false, &ProcessId, 0, nullptr, nullptr);
		EXPECT_FALSE(Proc.IsValid());
		EXPECT_EQ(ProcessId, 0u);
		EXPECT_FALSE(FPlatformProcess::IsProcRunning(Proc));
		// A name without a slash is looked up on PATH, which is a different way to fail than a
		// missing absolute path. The id pointer is null here, so it is optional.
		FProcHandle NoName = FPlatformProcess::CreateProc(TEXT("VeskNoSuchProgramOnPath"), TEXT(""), false, false, false, nullptr, 0, nullptr, nullptr);
		EXPECT_FALSE(NoName.IsValid());
	}

	TEST(Process, QuotedArgumentsArriveIntactInTheWorkingDirectory)
	{
		// cat prints the files its arguments name, so each argument must reach
		// it exactly: blanks, quotes and backslashes included.
		FTempFolder Folder;
		// Each name tests one hazard on the way from command line to argument: a blank, a quote, a
		// backslash and characters outside ASCII.
		const std::pair<const char*, const char*> Files[] = {{"a b.txt", "one\n"}, {"q\"uote.txt", "two\n"}, {"back\\slash.txt", "three\n"}, {"ünï code.txt", "vier\n"}};
		for (const auto& [Name, Content] : Files)
		{
			std::ofstream(Folder.Path / Name) << Content;
		}

		void* ReadEnd = nullptr;
		void* WriteEnd = nullptr;
		ASSERT_TRUE(FPlatformProcess::CreatePipe(ReadEnd, WriteEnd));
		const FString WorkingDirectory = VeskUtf8ToString(Folder.Path.string());
		// The names are relative, so cat finds them only if it really starts in the temporary
		// folder. The escaped quote in the second name becomes part of the argument, while the
		// single backslash in the third is kept because no quote follows it.
		FProcHandle Proc = FPlatformProcess::CreateProc(TEXT("/bin/cat"), TEXT("\"a b.txt\" q\\\"uote.txt back\\slash.txt \"ünï code.txt\""),
			false, true, true, nullptr, 0, *WorkingDirectory, WriteEnd);
		ASSERT_TRUE(Proc.IsValid());
		const FString Output = RunToEnd(Proc, ReadEnd);
		// RunToEnd returns only once the child has stopped running, so the exit code is available
		// without a WaitForProc.
		int32 Code = -1;
		EXPECT_TRUE(FPlatformProcess::GetProcReturnCode(Proc, &Code));
		EXPECT_EQ(Code, 0);
		// cat prints files in argument order, so this one comparison checks the names, their
		// number and their order.
		EXPECT_EQ(VeskStringToUtf8(Output), "one\ntwo\nthree\nvier\n");
		FPlatformProcess::CloseProc(Proc);
		FPlatformProcess::ClosePipe(ReadEnd, WriteEnd);
	}

	TEST(Process, PipesCarryTextBothWays)
	{
		// The names take the child's view: it reads from ChildStdinRead and writes to
		// ChildStdoutWrite, while this test holds the opposite ends.
		void* ChildStdinRead = nullptr;
		void* ChildStdinWrite = nullptr;
		void* ChildStdoutRead = nullptr;
		void* ChildStdoutWrite = nullptr;
		// The extra true goes with a pipe that this process writes to. cat sees the end of its
		// input only when no process holds the write end open any more, so the child must not keep
		// a copy of it.
		ASSERT_TRUE(FPlatformProcess::CreatePipe(ChildStdinRead, ChildStdinWrite, true));
		ASSERT_TRUE(FPlatformProcess::CreatePipe(ChildStdoutRead, ChildStdoutWrite));
		// Nothing written yet: reading returns at once with nothing.
		EXPECT_TRUE(FPlatformProcess::ReadPipe(ChildStdoutRead).IsEmpty());

		FProcHandle Proc = FPlatformProcess::CreateProc(TEXT("/bin/cat"), nullptr, false, true, true, nullptr, 0, nullptr, ChildStdoutWrite, ChildStdinRead);
		ASSERT_TRUE(Proc.IsValid());
		FString Written;
		EXPECT_TRUE(FPlatformProcess::WritePipe(ChildStdinWrite, TEXT("hello"), &Written));
		// The reported text is what the caller passed, without the line end that WritePipe adds
		// and that shows up in the output below.
		EXPECT_TRUE(Written == FString(TEXT("hello")));
		// The last character lies outside the basic plane and takes four bytes in UTF-8, so the
		// text checks the conversion in both directions.
		EXPECT_TRUE(FPlatformProcess::WritePipe(ChildStdinWrite, TEXT("wörld ✓ 😀")));
		// Closing our end of its stdin lets cat finish.
		FPlatformProcess::ClosePipe(nullptr, ChildStdinWrite);
		const FString Output = RunToEnd(Proc, ChildStdoutRead);
		EXPECT_EQ(VeskStringToUtf8(Output), "hello\nwörld ✓ 😀\n");
		FPlatformProcess::CloseProc(Proc);
		// The write end was closed above to end cat's input, so only the read end is left; null
		// stands for an end that needs no closing.
		FPlatformProcess::ClosePipe(ChildStdinRead, nullptr);
		FPlatformProcess::ClosePipe(ChildStdoutRead, ChildStdoutWrite);
	}

	TEST(Process, PipeToArrayAndWriteToAGoneReader)
	{
		void* ReadEnd = nullptr;
		void* WriteEnd = nullptr;
		ASSERT_TRUE(FPlatformProcess::CreatePipe(ReadEnd, WriteEnd, true));
		TArray<uint8> Bytes;
		EXPECT_FALSE(FPlatformProcess::ReadPipeToArray(nullptr, Bytes));
		ASSERT_TRUE(FPlatformProcess::WritePipe(WriteEnd, TEXT("ab")));
		EXPECT_TRUE(FPlatformProcess::ReadPipeToArray(ReadEnd, Bytes));
		// Two letters and the line end added by WritePipe make three bytes.
		ASSERT_EQ(Bytes.Num(), 3);
		EXPECT_EQ(Bytes[0], 'a');
		EXPECT_EQ(Bytes[2], '\n');

		// With the reader gone the write fails instead of killing this process.
		FPlatformProcess::ClosePipe(ReadEnd, nullptr);
		// Old text in the output shows that a failed write empties it.
		FString Written = TEXT("stale");
		EXPECT_FALSE(FPlatformProcess::WritePipe(WriteEnd, TEXT("nobody listens"), &Written));
		EXPECT_TRUE(Written.IsEmpty());
		FPlatformProcess::ClosePipe(nullptr, WriteEnd);
	}

	bool IsReaped(pid_t Pid)
	{
		int Status = 0;
		// ECHILD means that the kernel no longer knows this id as a child of ours. A child that
		// still runs makes waitpid return 0 under WNOHANG, which counts as not reaped.
		return ::waitpid(Pid, &Status, WNOHANG) < 0 && errno == ECHILD;
	}

	TEST(Process, CloseProcLeavesNoZombie)
	{
		// Ended but not yet waited for: CloseProc reaps it.
		uint32 Finished = 0;
		FProcHandle Proc = FPlatformProcess::CreateProc(TEXT("/bin/true"), nullptr, false, false, false, &Finished, 0, nullptr, nullptr);
		ASSERT_TRUE(Proc.IsValid());
		siginfo_t Info{};
		// WNOWAIT blocks until the child has ended but leaves its status in place to be collected
		// later.
		ASSERT_EQ(::waitid(P_PID, Finished, &Info, WEXITED | WNOWAIT), 0);
		EXPECT_FALSE(IsReaped(static_cast<pid_t>(Finished)));
		FPlatformProcess::CloseProc(Proc);
		EXPECT_TRUE(IsReaped(static_cast<pid_t>(Finished)));

		// Still running when closed (detached too): reaped once it ends.
		uint32 Running = 0;
		Proc = FPlatformProcess::CreateProc(TEXT("/bin/sleep"), TEXT("30"), true, false, false, &Running, 0, nullptr, nullptr);
		ASSERT_TRUE(Proc.IsValid());
		FPlatformProcess::CloseProc(Proc);
		::kill(static_cast<pid_t>(Running), SIGKILL);
		// The background reaper takes it; wait for that, with no deadline of our own.
		while (::kill(static_cast<pid_t>(Running), 0) == 0)
		{
			// Signal 0 delivers nothing and only asks whether the id exists. It also succeeds for
			// a zombie, so the loop ends when the child has been reaped, not merely when it has
			// died.
			FPlatformProcess::Sleep(0.001f);
		}
		EXPECT_EQ(errno, ESRCH);
	}

	// Run only as the child of KillTreeEndsGrandchildren: starts a grandchild,
	// says its id and waits for it (a minute at most).
	TEST(ProcessHelper, DISABLED_StartSleepAndWait)
	{
		uint32 SleepId = 0;
		FProcHandle Sleep = FPlatformProcess::CreateProc(TEXT("/bin/sleep"), TEXT("60"), false, false, false, &SleepId, 0, nullptr, nullptr);
		std::printf("VESK_GRANDCHILD=%u\n", SleepId);
		// Standard output is a pipe here and therefore buffered. Without the flush the line would
		// stay in this process during the wait below, and the parent would keep polling for it.
		std::fflush(stdout);
		FPlatformProcess::WaitForProc(Sleep);
	}

	// waitpid works only on direct children, so the state of a grandchild is read from /proc
	// instead.
	bool IsGoneOrZombie(uint32 Pid)
	{
		std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
		std::string Text;
		if (!std::getline(Stat, Text))
		{
			// No readable stat entry means that the process has ended and been reaped.
			return true;
		}
		// The line has the form "42 (sleep) Z 1". The name may itself contain a closing bracket,
		// so the last one is searched; here it is at index 9 and the state letter two further on,
		// at 11.
		const size_t Close = Text.rfind(')');
		return Close != std::string::npos && Close + 2 < Text.size() && Text[Close + 2] == 'Z';
	}

	TEST(Process, KillTreeEndsGrandchildren)
	{
		void* ReadEnd = nullptr;
		void* WriteEnd = nullptr;
		ASSERT_TRUE(FPlatformProcess::CreatePipe(ReadEnd, WriteEnd));
		// The link names the running executable whatever the working directory or the way it was
		// started.
		const FString Self = VeskUtf8ToString(std::filesystem::read_symlink("/proc/self/exe").string());
		// The filter alone would not run the helper, since gtest skips names that begin with
		// DISABLED_ unless told otherwise.
		FProcHandle Proc = FPlatformProcess::CreateProc(*Self, TEXT("--gtest_filter=ProcessHelper.DISABLED_StartSleepAndWait --gtest_also_run_disabled_tests"),
			false, true, true, nullptr, 0, nullptr, WriteEnd);
		ASSERT_TRUE(Proc.IsValid());

		std::string Output;
		size_t Marker = std::string::npos;
		// Waits for the line end as well as the marker, because a read can stop in the middle of
		// the number and 1234 would then pass for 12.
		while ((Marker = Output.find("VESK_GRANDCHILD=")) == std::string::npos || Output.find('\n', Marker) == std::string::npos)
		{
			// Ends the test if the helper stops without reporting; otherwise this loop would never
			// finish.
			ASSERT_TRUE(FPlatformProcess::IsProcRunning(Proc)) << Output;
			Output += VeskStringToUtf8(FPlatformProcess::ReadPipe(ReadEnd));
			FPlatformProcess::Sleep(0.001f);
		}
		// The marker is 16 characters long, and stoul stops at the line end after the digits.
		const uint32 Grandchild = static_cast<uint32>(std::stoul(Output.substr(Marker + 16)));
		// Zero is the id that a failed CreateProc leaves, so it would mean the helper could not
		// start its sleep.
		ASSERT_NE(Grandchild, 0u);
		EXPECT_FALSE(IsGoneOrZombie(Grandchild));

		FPlatformProcess::TerminateProc(Proc, true);
		FPlatformProcess::WaitForProc(Proc);
		int32 Code = 0;
		EXPECT_TRUE(FPlatformProcess::GetProcReturnCode(Proc, &Code));
		EXPECT_EQ(Code, 128 + SIGKILL);
		// The grandchild dies too; whoever inherited it reaps it.
		while (!IsGoneOrZombie(Grandchild))
		{
			FPlatformProcess::Sleep(0.001f);
		}
		FPlatformProcess::CloseProc(Proc);
		FPlatformProcess::ClosePipe(ReadEnd, WriteEnd);
	}

	// Run only as the child of ChildInheritsNoOtherDescriptors: says whether
	// the descriptor named by VESK_PROBE_FD is open in this process.
	TEST(ProcessHelper, DISABLED_ReportProbeDescriptor)
	{
		const char* Probe = std::getenv("VESK_PROBE_FD");
		ASSERT_NE(Probe, nullptr);
		// F_GETFD only queries the descriptor and fails when it is not open, so the probe changes
		// nothing.
		std::printf("VESK_FD_OPEN=%d\n", ::fcntl(std::atoi(Probe), F_GETFD) != -1 ? 1 : 0);
		std::fflush(stdout);
	}

	TEST(Process, ChildInheritsNoOtherDescriptors)
	{
		// A descriptor opened without close-on-exec, as a socket library may do.
		const int Leaky = ::open("/dev/null", O_RDONLY);
		ASSERT_GE(Leaky, 0);
		::setenv("VESK_PROBE_FD", std::to_string(Leaky).c_str(), 1);
		void* ReadEnd = nullptr;
		void* WriteEnd = nullptr;
		ASSERT_TRUE(FPlatformProcess::CreatePipe(ReadEnd, WriteEnd));
		const FString Self = VeskUtf8ToString(std::filesystem::read_symlink("/proc/self/exe").string());
		// The child learns the descriptor number from the environment, so the variable must be set
		// before this call.
		FProcHandle Proc = FPlatformProcess::CreateProc(*Self, TEXT("--gtest_filter=ProcessHelper.DISABLED_ReportProbeDescriptor --gtest_also_run_disabled_tests"),
			false, true, true, nullptr, 0, nullptr, WriteEnd);
		ASSERT_TRUE(Proc.IsValid());
		const std::string Output = VeskStringToUtf8(RunToEnd(Proc, ReadEnd));
		::unsetenv("VESK_PROBE_FD");
		::close(Leaky);
		// gtest prints its own lines around the report, so the output is searched and not compared
		// as a whole.
		EXPECT_NE(Output.find("VESK_FD_OPEN=0"), std::string::npos) << Output;
		FPlatformProcess::CloseProc(Proc);
		FPlatformProcess::ClosePipe(ReadEnd, WriteEnd);
	}

	TEST(Process, CurrentProcessId)
	{
		EXPECT_EQ(FPlatformProcess::GetCurrentProcessId(), static_cast<uint32>(::getpid()));
	}

	TEST(LaunchURL, GoesToTheHookAndNeverOpensAnything)
	{
		// Removes what an earlier test may have left, since the counts below assume an empty list
		// and no hook.
		FPlatformProcess::SetLaunchURLHook(nullptr);
		FPlatformProcess::ClearLaunchedURLs();
		EXPECT_TRUE(FPlatformProcess::CanLaunchURL(TEXT("https://example.invalid/")));
		EXPECT_FALSE(FPlatformProcess::CanLaunchURL(nullptr));

		// A launch that succeeds empties the error text, which the old content makes visible.
		FString Error = TEXT("old");
		FPlatformProcess::LaunchURL(TEXT("https://example.invalid/page"), TEXT("-x"), &Error);
		FPlatformProcess::LaunchURL(TEXT("mailto:someone@example.invalid"), nullptr, nullptr);
		EXPECT_TRUE(Error.IsEmpty());
		TArray<FVeskLaunchedURL> Launched = FPlatformProcess::GetLaunchedURLs();
		ASSERT_EQ(Launched.Num(), 2);
		EXPECT_TRUE(Launched[0].URL == FString(TEXT("https://example.invalid/page")));
		EXPECT_TRUE(Launched[0].Parms == FString(TEXT("-x")));
		EXPECT_TRUE(Launched[1].URL == FString(TEXT("mailto:someone@example.invalid")));
		EXPECT_TRUE(Launched[1].Parms.IsEmpty());

		std::vector<std::string> Seen;
		FPlatformProcess::SetLaunchURLHook([&Seen](const FString& URL, const FString& Parms, FString* OutError) {
			Seen.push_back(VeskStringToUtf8(URL));
			// LaunchURL callers may pass no error string, so a hook has to check before writing.
			if (OutError)
			{
				*OutError = TEXT("refused");
			}
		});
		FPlatformProcess::LaunchURL(TEXT("https://example.invalid/other"), TEXT(""), &Error);
		EXPECT_EQ(Seen, std::vector<std::string>{"https://example.invalid/other"});
		EXPECT_TRUE(Error == FString(TEXT("refused")));
		// While a hook is set, launches go to it alone and the list keeps its two entries.
		EXPECT_EQ(FPlatformProcess::GetLaunchedURLs().Num(), 2);

		// The hook refers to the local Seen, so it must be gone before this test returns. Launches
		// are then listed again, which makes the next one the third.
		FPlatformProcess::SetLaunchURLHook(nullptr);
		FPlatformProcess::LaunchURL(TEXT("https://example.invalid/again"), nullptr, nullptr);
		EXPECT_EQ(FPlatformProcess::GetLaunchedURLs().Num(), 3);
		FPlatformProcess::ClearLaunchedURLs();
		EXPECT_EQ(FPlatformProcess::GetLaunchedURLs().Num(), 0);
	}
}
