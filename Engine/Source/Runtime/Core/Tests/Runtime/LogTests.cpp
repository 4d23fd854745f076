/*
 * Checks the log macros from the call site to the sinks: line format, verbosity filtering,
 * concurrent writers, the console switch, and fatal and ensure reports. A capture records lines in
 * memory while the file sink writes the same lines to a temporary file, so both can be compared.
 * Category verbosity, the console switch and the open log file are process-wide state, so tests in
 * this process put back what they change. Reports that end the process or can fire only once run
 * in a child process.
 */
#include "Logging/LogCapture.h"
#include "Logging/LogMacros.h"
#include "Logging/LogSinks.h"
#include "Misc/AssertionMacros.h"
#include "Containers/StringConv.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

DECLARE_LOG_CATEGORY_EXTERN(LogVeskTestDefault, Log, All);
DEFINE_LOG_CATEGORY(LogVeskTestDefault);
// The second argument is the verbosity at start and the third the ceiling fixed at compile time.
// This category starts at Warning but can be opened fully at run time, while the next one can't go
// beyond Log.
DEFINE_LOG_CATEGORY_STATIC(LogVeskTestQuiet, Warning, All);
DEFINE_LOG_CATEGORY_STATIC(LogVeskTestCapped, Log, Log);

namespace
{
	struct FCategoryHolder
	{
		DECLARE_LOG_CATEGORY_CLASS(LogVeskTestMember, Display, All);
	};
}
// The macro in the class just declares a static member, so it needs this definition outside the
// class.
DEFINE_LOG_CATEGORY_CLASS(FCategoryHolder, LogVeskTestMember);

namespace
{
	// Owns a uniquely named empty file and removes it at the end of the scope, so concurrent test
	// runs don't share a log file.
	class FTempFile
	{
	public:
		FTempFile()
		{
			std::string Pattern = (std::filesystem::temp_directory_path() / "VeskLogTest.XXXXXX").string();
			// mkstemp creates the file and replaces the X characters in Pattern in place, so the
			// real name is known only after this call. The descriptor is then closed because the
			// log sink opens the file by path.
			const int Fd = ::mkstemp(Pattern.data());
			::close(Fd);
			Path = Pattern;
		}
		~FTempFile() { std::filesystem::remove(Path); }
		std::string Read() const
		{
			std::ifstream In(Path);
			std::stringstream Buffer;
			Buffer << In.rdbuf();
			return Buffer.str();
		}
		std::string Path;
	};

	TEST(Log, LinesReadCategoryVerbosityMessageInFileAndCapture)
	{
		FTempFile File;
		// The file must be open before the first line below, since its exact contents are compared
		// later.
		ASSERT_TRUE(FVeskLogSinks::OpenFile(VeskUtf8ToString(File.Path)));
		EXPECT_TRUE(FVeskLogSinks::GetFilePath() == VeskUtf8ToString(File.Path));
		// Independent of the file sink: it goes on recording after CloseFile.
		FVeskLogCapture Capture;

		UE_LOG(LogVeskTestDefault, Log, TEXT("plain %s %i"), TEXT("line"), 1);
		UE_LOG(LogVeskTestDefault, Display, TEXT("shown %d"), 2);
		UE_LOG(LogVeskTestDefault, Warning, TEXT("careful %.2f"), 3.14159);
		UE_LOG(LogVeskTestDefault, Error, TEXT("broken: %s"), TEXT("ünï"));
		UE_LOG(LogVeskTestDefault, Log, TEXT("100%% literal, no args"));
		UE_CLOG(false, LogVeskTestDefault, Error, TEXT("never"));
		UE_CLOG(true, LogVeskTestDefault, Log, TEXT("conditional"));
		// Closing first makes sure the written lines are in the file before it is read back.
		FVeskLogSinks::CloseFile();
		// Reaches the capture but not the file, which is why the capture holds seven lines and the
		// file six.
		UE_LOG(LogVeskTestDefault, Log, TEXT("after close"));
		EXPECT_TRUE(FVeskLogSinks::GetFilePath().IsEmpty());

		// Plain Log lines carry no verbosity word, while the other levels name theirs after the
		// category. "never" is absent because its condition was false.
		EXPECT_EQ(File.Read(),
			"LogVeskTestDefault: plain line 1\n"
			"LogVeskTestDefault: Display: shown 2\n"
			"LogVeskTestDefault: Warning: careful 3.14\n"
			"LogVeskTestDefault: Error: broken: ünï\n"
			"LogVeskTestDefault: 100% literal, no args\n"
			"LogVeskTestDefault: conditional\n");

		const TArray<FVeskLogLine> Lines = Capture.Lines();
		ASSERT_EQ(Lines.Num(), 7);
		EXPECT_TRUE(Lines[2].Category == FName(TEXT("LogVeskTestDefault")));
		EXPECT_EQ(Lines[2].Verbosity, ELogVerbosity::Warning);
		EXPECT_EQ(VeskStringToUtf8(Lines[2].Message), "careful 3.14");
		EXPECT_TRUE(Capture.Contains(TEXT("broken: ünï")));
		// The search is case-sensitive.
		EXPECT_FALSE(Capture.Contains(TEXT("BROKEN")));
		// Counts lines at exactly this level, not at this level and above: plain, 100%,
		// conditional and after close.
		EXPECT_EQ(Capture.Count(ELogVerbosity::Log), 4);
		EXPECT_EQ(Capture.Count(FName(TEXT("LogVeskTestDefault"))), 7);
		EXPECT_EQ(Capture.Count(FName(TEXT("LogVeskTestDefault")), ELogVerbosity::Error), 1);
		EXPECT_EQ(Capture.Count(FName(TEXT("LogOther"))), 0);
		Capture.Clear();
		EXPECT_EQ(Capture.Num(), 0);
	}

	int32 GFormatted = 0;
	// Used as a log argument, so GFormatted grows only when the macro evaluates its arguments.
	int32 CountFormatting()
	{
		return ++GFormatted;
	}

	struct FFilterCase
	{
		const char* Name;
		ELogVerbosity::Type SetTo;
		int32 ExpectedDefault; // of Error, Warning, Display, Log, Verbose, VeryVerbose into LogVeskTestQuiet
		int32 ExpectedCapped;  // the same into LogVeskTestCapped (compiled up to Log)
	};

	TEST(Log, VerbosityFiltersAtRunTimeWithinTheCompiledCeiling)
	{
		const FFilterCase Cases[] = {
			{"Default", ELogVerbosity::NoLogging, 2, 4},
			{"Error", ELogVerbosity::Error, 1, 1},
			{"Display", ELogVerbosity::Display, 3, 3},
			{"All", ELogVerbosity::All, 6, 4},
			{"NoLogging", ELogVerbosity::NoLogging, 0, 0},
		};
		for (const FFilterCase& Case : Cases)
		{
			SCOPED_TRACE(Case.Name);
			// This case must stay first, since it checks the starting levels before later cases
			// change them. Its SetTo is not applied.
			if (std::string(Case.Name) == "Default")
			{
				EXPECT_EQ(LogVeskTestQuiet.GetVerbosity(), ELogVerbosity::Warning);
			}
			else
			{
				LogVeskTestQuiet.SetVerbosity(Case.SetTo);
				LogVeskTestCapped.SetVerbosity(Case.SetTo);
			}
			FVeskLogCapture Capture;
			// Reset for each case, so it can be compared with that case's line count alone.
			GFormatted = 0;
			UE_LOG(LogVeskTestQuiet, Error, TEXT("%d"), CountFormatting());
			UE_LOG(LogVeskTestQuiet, Warning, TEXT("%d"), CountFormatting());
			UE_LOG(LogVeskTestQuiet, Display, TEXT("%d"), CountFormatting());
			UE_LOG(LogVeskTestQuiet, Log, TEXT("%d"), CountFormatting());
			UE_LOG(LogVeskTestQuiet, Verbose, TEXT("%d"), CountFormatting());
			UE_LOG(LogVeskTestQuiet, VeryVerbose, TEXT("%d"), CountFormatting());
			// With Display set, for example, Error, Warning and Display pass, which gives 3.
			EXPECT_EQ(Capture.Count(LogVeskTestQuiet.GetCategoryName()), Case.ExpectedDefault);
			// A dropped message is not even formatted.
			EXPECT_EQ(GFormatted, Case.ExpectedDefault);

			UE_LOG(LogVeskTestCapped, Error, TEXT("e"));
			UE_LOG(LogVeskTestCapped, Warning, TEXT("w"));
			UE_LOG(LogVeskTestCapped, Display, TEXT("d"));
			UE_LOG(LogVeskTestCapped, Log, TEXT("l"));
			UE_LOG(LogVeskTestCapped, Verbose, TEXT("v"));
			UE_LOG(LogVeskTestCapped, VeryVerbose, TEXT("vv"));
			// Setting All gives 4 here against 6 above, as Verbose and VeryVerbose lie beyond this
			// category's ceiling.
			EXPECT_EQ(Capture.Count(LogVeskTestCapped.GetCategoryName()), Case.ExpectedCapped);
		}
		LogVeskTestCapped.SetVerbosity(ELogVerbosity::All);
		// A level above the ceiling is lowered to it and not stored as given.
		EXPECT_EQ(LogVeskTestCapped.GetVerbosity(), ELogVerbosity::Log);
		// Categories live as long as the process, so their starting levels are put back for a
		// repeated run.
		LogVeskTestQuiet.SetVerbosity(ELogVerbosity::Warning);
		LogVeskTestCapped.SetVerbosity(ELogVerbosity::Log);

		FVeskLogCapture Capture;
		UE_LOG(FCategoryHolder::LogVeskTestMember, Log, TEXT("member hidden"));
		UE_LOG(FCategoryHolder::LogVeskTestMember, Display, TEXT("member shown"));
		// The member category starts at Display, so its Log line is dropped.
		ASSERT_EQ(Capture.Num(), 1);
		EXPECT_TRUE(Capture.Lines()[0].Category == FName(TEXT("LogVeskTestMember")));
	}

	TEST(Log, CaptureRecordsEveryLineFromManyThreadsInEachThreadsOrder)
	{
		FTempFile File;
		ASSERT_TRUE(FVeskLogSinks::OpenFile(VeskUtf8ToString(File.Path)));
		FVeskLogCapture Capture;
		// A second capture shows that several can record at once without taking lines from one
		// another.
		FVeskLogCapture Second;
		constexpr int32 Threads = 8;
		constexpr int32 PerThread = 200;
		std::vector<std::thread> Workers;
		for (int32 Thread = 0; Thread < Threads; ++Thread)
		{
			// Thread is captured by value because the loop changes it while the workers run.
			Workers.emplace_back([Thread] {
				for (int32 Index = 0; Index < PerThread; ++Index)
				{
					UE_LOG(LogVeskTestDefault, Log, TEXT("t%d n%d"), Thread, Index);
				}
			});
		}
		for (std::thread& Worker : Workers)
		{
			// All workers must be done before the file is closed and the lines are counted.
			Worker.join();
		}
		FVeskLogSinks::CloseFile();

		ASSERT_EQ(Capture.Num(), Threads * PerThread);
		EXPECT_EQ(Second.Num(), Threads * PerThread);
		// Holds the next index expected from each thread. Threads may interleave freely, so t3 n0,
		// t5 n0, t3 n1 passes, but t3 n1 ahead of t3 n0 fails.
		std::vector<int32> Next(Threads, 0);
		for (const FVeskLogLine& Line : Capture.Lines())
		{
			int32 Thread = -1;
			int32 Index = -1;
			// An assertion and not an expectation, because Thread is used as an index on the next
			// line and would still be -1 after a failed parse.
			ASSERT_EQ(std::sscanf(VeskStringToUtf8(Line.Message).c_str(), "t%d n%d", &Thread, &Index), 2);
			EXPECT_EQ(Index, Next[Thread]++);
		}
		// Whole lines in the file: none torn by another thread.
		std::istringstream FileLines(File.Read());
		std::string FileLine;
		int32 FileCount = 0;
		while (std::getline(FileLines, FileLine))
		{
			int32 Thread = -1;
			int32 Index = -1;
			EXPECT_EQ(std::sscanf(FileLine.c_str(), "LogVeskTestDefault: t%d n%d", &Thread, &Index), 2) << FileLine;
			++FileCount;
		}
		// 8 * 200 = 1600 lines, so none was lost even if those present are whole.
		EXPECT_EQ(FileCount, Threads * PerThread);
	}

	TEST(Log, ConsoleSinkCanBeTurnedOff)
	{
		// Holds back what goes to standard output, so the test also fixes that a Warning is
		// printed there and not on the error stream.
		testing::internal::CaptureStdout();
		UE_LOG(LogVeskTestDefault, Warning, TEXT("to the console"));
		FVeskLogSinks::SetConsoleEnabled(false);
		EXPECT_FALSE(FVeskLogSinks::IsConsoleEnabled());
		UE_LOG(LogVeskTestDefault, Warning, TEXT("kept off the console"));
		// Turned on again before the checks, so the switch is restored even if one of them fails.
		FVeskLogSinks::SetConsoleEnabled(true);
		const std::string Printed = testing::internal::GetCapturedStdout();
		EXPECT_NE(Printed.find("LogVeskTestDefault: Warning: to the console\n"), std::string::npos);
		EXPECT_EQ(Printed.find("kept off"), std::string::npos);
	}

	TEST(LogDeathTest, EnsureReportsReachTheLog)
	{
		// An ensure site reports once per process: run it in a fresh one.
		GTEST_FLAG_SET(death_test_style, "threadsafe");
		// The child reports through its exit code: 0 needs ensureMsgf to return false and exactly
		// one LogCore error holding both the condition and the message. _Exit ends it at once,
		// without running destructors.
		EXPECT_EXIT(
			{
				FVeskLogSinks::SetConsoleEnabled(false);
				FVeskLogCapture Capture;
				const bool bResult = ensureMsgf(1 + 1 == 3, TEXT("arithmetic %d"), 42);
				const bool bLogged = Capture.Count(FName(TEXT("LogCore")), ELogVerbosity::Error) == 1
					&& Capture.Contains(TEXT("Ensure condition failed: 1 + 1 == 3")) && Capture.Contains(TEXT("arithmetic 42"));
				std::_Exit(!bResult && bLogged ? 0 : 1);
			},
			testing::ExitedWithCode(0), "");
	}

	TEST(LogDeathTest, FatalLogsThenAborts)
	{
		// Forked without re-running the test, so the child writes the parent's file.
		GTEST_FLAG_SET(death_test_style, "fast");
		// Created before the fork, so parent and child know the same path. A child that ran the
		// test again would make a file of its own, and the parent would read an empty one.
		FTempFile File;
		// The child dies by SIGABRT, so its copy of File runs no destructor and the file stays for
		// the parent to read.
		EXPECT_EXIT(
			{
				FVeskLogSinks::SetConsoleEnabled(false);
				FVeskLogSinks::OpenFile(VeskUtf8ToString(File.Path));
				UE_LOG(LogVeskTestDefault, Fatal, TEXT("cannot go on %d"), 7);
			},
			testing::KilledBySignal(SIGABRT), "");
		// The line was written and flushed before the abort.
		EXPECT_EQ(File.Read(), "LogVeskTestDefault: Fatal: cannot go on 7\n");
	}
}
