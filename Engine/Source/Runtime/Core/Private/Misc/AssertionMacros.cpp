/*
 * Reports failed checks and ensures through one replaceable hook, which prints to stderr until
 * another is set. A failed check reports and then aborts, while an ensure is counted and lets the
 * program go on. The container helpers at the end turn their own misuse cases into failed checks.
 */
#include "Misc/AssertionMacros.h"

#include "Containers/StringConv.h"
#include "Containers/UnrealString.h"

#include <cstdio>
#include <cstdlib>

namespace
{
	std::atomic<int32> GEnsureFailures{0};

	void DefaultReport(const char* Kind, const char* Expr, const char* File, int Line, const FString& Msg)
	{
		const std::string Text = VeskStringToUtf8(Msg);
		std::fprintf(stderr, "%s condition failed: %s [File:%s] [Line: %d]%s%s\n", Kind, Expr, File, Line, Text.empty() ? "" : "\n", Text.c_str());
		std::fflush(stderr);
	}

	// Atomic, so the hook can be swapped while other threads are reporting.
	std::atomic<FVeskAssertReportHook> GReportHook{&DefaultReport};

	void Report(const char* Kind, const char* Expr, const char* File, int Line, const FString& Msg)
	{
		GReportHook.load()(Kind, Expr, File, Line, Msg);
	}
}

void VeskSetAssertReportHook(FVeskAssertReportHook Hook)
{
	// Passing null brings the stderr report back.
	GReportHook.store(Hook ? Hook : &DefaultReport);
}

int32 VeskGetEnsureFailureCount()
{
	return GEnsureFailures.load();
}

namespace VeskAssert
{
	void CheckFailed(const char* Expr, const char* File, int Line)
	{
		CheckFailedMsg(Expr, File, Line, FString());
	}

	void CheckFailedMsg(const char* Expr, const char* File, int Line, const FString& Msg)
	{
		Report("Check", Expr, File, Line, Msg);
		// The abort is here and not in the hook, so a failed check ends the process even if the
		// hook returns.
		std::abort();
	}

	void CheckFailedText(const char* Expr, const char* File, int Line, const char* Msg)
	{
		CheckFailedMsg(Expr, File, Line, VeskUtf8ToString(Msg));
	}

	bool CountEnsure(std::atomic<bool>& bSiteReported)
	{
		++GEnsureFailures;
		// exchange returns the old value, so exactly one caller per flag gets true, even when
		// threads race. Later failures at that site are still counted.
		return !bSiteReported.exchange(true);
	}

	void ReportEnsure(const char* Expr, const char* File, int Line)
	{
		Report("Ensure", Expr, File, Line, FString());
	}

	void ReportEnsureMsg(const char* Expr, const char* File, int Line, const FString& Msg)
	{
		Report("Ensure", Expr, File, Line, Msg);
	}
}

namespace VeskArray
{
	void IndexOutOfBounds(int32 Index, int32 Num)
	{
		// __FILE__ and __LINE__ name this spot and not the code that used the array, so the index
		// and size in the message are the useful clues.
		VeskAssert::CheckFailedMsg("(Index >= 0) & (Index < ArrayNum)", __FILE__, __LINE__,
			FString::Printf(TEXT("Array index out of bounds: %d from an array of size %d"), Index, Num));
	}

	void BadCount(int32 Count)
	{
		VeskAssert::CheckFailedMsg("Count >= 0", __FILE__, __LINE__, FString::Printf(TEXT("Invalid element count %d"), Count));
	}
}

namespace VeskMap
{
	void KeyNotFound()
	{
		VeskAssert::CheckFailedText("Pair != nullptr", __FILE__, __LINE__, "The key is not in the map");
	}
}

namespace VeskShared
{
	void NullSharedRef()
	{
		VeskAssert::CheckFailedText("Object != nullptr", __FILE__, __LINE__, "A TSharedRef cannot be null");
	}
}

namespace VeskFunction
{
	void CalledUnset()
	{
		VeskAssert::CheckFailedText("IsSet()", __FILE__, __LINE__, "Attempting to call an unbound TFunction");
	}
}
