/*
 * Formats log messages and hands each one to the console, an optional file and any live captures.
 * All outputs sit in one shared state behind one mutex, so lines from different threads stay whole
 * and reach every output in the same order. A capture registers itself when constructed, removes
 * itself when destroyed and keeps its lines under a mutex of its own. Failed checks and ensures
 * also arrive here, through a hook installed during static initialisation.
 */
#include "Logging/LogCapture.h"
#include "Logging/LogMacros.h"
#include "Logging/LogSinks.h"
#include "Misc/AssertionMacros.h"
#include "Containers/StringConv.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

DEFINE_LOG_CATEGORY(LogCore);

const TCHAR* ToString(ELogVerbosity::Type Verbosity)
{
	// The mask strips flag bits that may be combined with the level, so they do not end up in the
	// default case.
	switch (Verbosity & ELogVerbosity::VerbosityMask)
	{
	case ELogVerbosity::Fatal: return TEXT("Fatal");
	case ELogVerbosity::Error: return TEXT("Error");
	case ELogVerbosity::Warning: return TEXT("Warning");
	case ELogVerbosity::Display: return TEXT("Display");
	case ELogVerbosity::Log: return TEXT("Log");
	case ELogVerbosity::Verbose: return TEXT("Verbose");
	case ELogVerbosity::VeryVerbose: return TEXT("VeryVerbose");
	default: return TEXT("NoLogging");
	}
}

FLogCategoryBase::FLogCategoryBase(const TCHAR* CategoryName, ELogVerbosity::Type InDefaultVerbosity, ELogVerbosity::Type InCompileTimeVerbosity)
	: CategoryFName(CategoryName)
	, CategoryText(CategoryName)
	, Verbosity(InDefaultVerbosity <= InCompileTimeVerbosity ? InDefaultVerbosity : InCompileTimeVerbosity)
	, CompileTimeVerbosity(InCompileTimeVerbosity)
{
}

void FLogCategoryBase::SetVerbosity(ELogVerbosity::Type NewVerbosity)
{
	const ELogVerbosity::Type Level = static_cast<ELogVerbosity::Type>(NewVerbosity & ELogVerbosity::VerbosityMask);
	// Relaxed order is enough because the level stands alone and publishes no other data.
	Verbosity.store(Level <= CompileTimeVerbosity ? Level : CompileTimeVerbosity, std::memory_order_relaxed);
}

namespace
{
	// Function-local so categories may log during static initialisation.
	struct FSinkState
	{
		std::mutex Mutex;
		bool bConsole = true;
		FILE* File = nullptr;
		FString FilePath;
		// Not owned: each pointer is added by the capture's constructor and erased by its
		// destructor.
		std::vector<FVeskLogCapture*> Captures;

		// With Mutex held.
		void CloseFile()
		{
			if (File)
			{
				std::fclose(File);
				File = nullptr;
			}
			// GetFilePath therefore returns an empty string while no file is open.
			FilePath = FString();
		}
	};

	// Never destroyed: threads still running at exit may log.
	FSinkState& Sinks()
	{
		static FSinkState* State = new FSinkState;
		return *State;
	}

	std::string FormatLine(const FLogCategoryBase& Category, ELogVerbosity::Type Verbosity, const FString& Message)
	{
		FString Line = Category.GetCategoryText();
		Line += TEXT(": ");
		// Plain Log lines leave the level out: "LogCore: text" against "LogCore: Warning: text".
		if ((Verbosity & ELogVerbosity::VerbosityMask) != ELogVerbosity::Log)
		{
			Line += ToString(Verbosity);
			Line += TEXT(": ");
		}
		Line += Message;
		std::string Utf8 = VeskStringToUtf8(Line);
		Utf8.push_back('\n');
		return Utf8;
	}

	void ReportAssertToLog(const char* Kind, const char* Expr, const char* File, int Line, const FString& Msg)
	{
		const bool bCheck = std::string(Kind) == "Check";
		FString Text = FString::Printf(bCheck ? TEXT("Assertion failed: %s [File:%s] [Line: %i]") : TEXT("Ensure condition failed: %s [File:%s] [Line: %i]"),
			*VeskUtf8ToString(Expr ? Expr : ""), *VeskUtf8ToString(File ? File : ""), Line);
		if (Msg.Len() > 0)
		{
			Text += TEXT(" ");
			Text += Msg;
		}
		// Uses Write even for a fatal line, because the abort belongs to the assertion code that
		// called the hook.
		VeskLog::Write(LogCore, bCheck ? ELogVerbosity::Fatal : ELogVerbosity::Error, Text);
	}

	// check and ensure reports reach the log once logging is linked in.
	const bool GAssertHookInstalled = (VeskSetAssertReportHook(&ReportAssertToLog), true);
}

// Applies no verbosity filter of its own: whatever is passed in gets written, so filtering has to
// happen before this call.
void VeskLog::Write(const FLogCategoryBase& Category, ELogVerbosity::Type Verbosity, const FString& Message)
{
	const ELogVerbosity::Type Level = static_cast<ELogVerbosity::Type>(Verbosity & ELogVerbosity::VerbosityMask);
	// Formatted before the lock is taken, so other threads are not held up by string work.
	const std::string Line = FormatLine(Category, Level, Message);
	FSinkState& State = Sinks();
	std::lock_guard<std::mutex> Guard(State.Mutex);
	if (State.bConsole)
	{
		// A fatal line goes to stderr: it is the last thing the process says
		// and must be seen even where stdout is redirected or read by a parent.
		FILE* Out = Level == ELogVerbosity::Fatal ? stderr : stdout;
		std::fwrite(Line.data(), 1, Line.size(), Out);
		std::fflush(Out);
	}
	if (State.File)
	{
		std::fwrite(Line.data(), 1, Line.size(), State.File);
		// Flushed per line so that the text is already out if the process aborts right after, as
		// WriteFatal does.
		std::fflush(State.File);
	}
	if (!State.Captures.empty())
	{
		// Captures get the bare message with category and level apart, without the prefix or
		// newline of the written line.
		const FVeskLogLine Record{Category.GetCategoryName(), Level, Message};
		for (FVeskLogCapture* Capture : State.Captures)
		{
			// Runs with the sink mutex held, which keeps the capture alive, since its destructor
			// needs the same mutex. Lock order is sinks first, then capture; logging from inside
			// Record would deadlock.
			Capture->Record(Record);
		}
	}
}

void VeskLog::WriteFatal(const FLogCategoryBase& Category, const FString& Message)
{
	Write(Category, ELogVerbosity::Fatal, Message);
	// Does not return; the message has been written and flushed by now.
	std::abort();
}

void FVeskLogSinks::SetConsoleEnabled(bool bEnabled)
{
	FSinkState& State = Sinks();
	std::lock_guard<std::mutex> Guard(State.Mutex);
	State.bConsole = bEnabled;
}

bool FVeskLogSinks::IsConsoleEnabled()
{
	FSinkState& State = Sinks();
	std::lock_guard<std::mutex> Guard(State.Mutex);
	return State.bConsole;
}

bool FVeskLogSinks::OpenFile(const FString& Path, bool bAppend)
{
	// Opened before the lock so that slow file access does not stall other logging threads.
	FILE* NewFile = std::fopen(VeskStringToUtf8(Path).c_str(), bAppend ? "ab" : "wb");
	FSinkState& State = Sinks();
	std::lock_guard<std::mutex> Guard(State.Mutex);
	// The previous file is closed even if the new one could not be opened, so after a false result
	// nothing goes to a file.
	State.CloseFile();
	if (!NewFile)
	{
		return false;
	}
	State.File = NewFile;
	State.FilePath = Path;
	return true;
}

void FVeskLogSinks::CloseFile()
{
	FSinkState& State = Sinks();
	std::lock_guard<std::mutex> Guard(State.Mutex);
	State.CloseFile();
}

FString FVeskLogSinks::GetFilePath()
{
	FSinkState& State = Sinks();
	std::lock_guard<std::mutex> Guard(State.Mutex);
	return State.FilePath;
}

FVeskLogCapture::FVeskLogCapture()
{
	FSinkState& State = Sinks();
	std::lock_guard<std::mutex> Guard(State.Mutex);
	State.Captures.push_back(this);
}

FVeskLogCapture::~FVeskLogCapture()
{
	FSinkState& State = Sinks();
	std::lock_guard<std::mutex> Guard(State.Mutex);
	// Once this lock is released no Write can reach the capture any more, so its members can be
	// destroyed.
	std::erase(State.Captures, this);
}

void FVeskLogCapture::Record(const FVeskLogLine& Line)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	Recorded.Add(Line);
}

TArray<FVeskLogLine> FVeskLogCapture::Lines() const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	// Returns a copy, so the caller can walk it while other threads go on recording.
	return Recorded;
}

int32 FVeskLogCapture::Num() const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	return Recorded.Num();
}

void FVeskLogCapture::Clear()
{
	std::lock_guard<std::mutex> Guard(Mutex);
	Recorded.Reset();
}

bool FVeskLogCapture::Contains(const FString& Substring) const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	for (const FVeskLogLine& Line : Recorded)
	{
		// Searches the message text only, so a category or level name is found only if the message
		// itself contains it.
		if (Line.Message.Contains(Substring, ESearchCase::CaseSensitive))
		{
			return true;
		}
	}
	return false;
}

int32 FVeskLogCapture::Count(const FName& Category) const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	int32 Result = 0;
	for (const FVeskLogLine& Line : Recorded)
	{
		Result += Line.Category == Category ? 1 : 0;
	}
	return Result;
}

int32 FVeskLogCapture::Count(ELogVerbosity::Type Verbosity) const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	int32 Result = 0;
	for (const FVeskLogLine& Line : Recorded)
	{
		// Matches this exact level, not the more severe ones. Write stores levels without flag
		// bits, so pass a plain level.
		Result += Line.Verbosity == Verbosity ? 1 : 0;
	}
	return Result;
}

int32 FVeskLogCapture::Count(const FName& Category, ELogVerbosity::Type Verbosity) const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	int32 Result = 0;
	for (const FVeskLogLine& Line : Recorded)
	{
		Result += (Line.Category == Category && Line.Verbosity == Verbosity) ? 1 : 0;
	}
	return Result;
}
