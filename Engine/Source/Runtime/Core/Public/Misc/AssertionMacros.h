// Stand-in for the engine's assertion macros: check (fatal), verify, ensure
// (reported once per call site, every failure counted).
#pragma once

#include "HAL/Platform.h"
#include <atomic>

class FString;

// Receives every check and ensure report. Kind is "Check" or "Ensure"; Msg is
// empty when the macro carried no message. The logging module routes reports
// into the log through this; the default writes to stderr.
using FVeskAssertReportHook = void (*)(const char* Kind, const char* Expr, const char* File, int Line, const FString& Msg);

// Installs the report hook; nullptr restores the stderr default.
void VeskSetAssertReportHook(FVeskAssertReportHook Hook);
// Number of ensure failures in this process, including repeats at one site.
int32 VeskGetEnsureFailureCount();

namespace VeskAssert
{
	[[noreturn]] void CheckFailed(const char* Expr, const char* File, int Line);
	[[noreturn]] void CheckFailedMsg(const char* Expr, const char* File, int Line, const FString& Msg);
	[[noreturn]] void CheckFailedText(const char* Expr, const char* File, int Line, const char* Msg);
	// Counts an ensure failure; true when this site has not reported yet.
	bool CountEnsure(std::atomic<bool>& bSiteReported);
	void ReportEnsure(const char* Expr, const char* File, int Line);
	void ReportEnsureMsg(const char* Expr, const char* File, int Line, const FString& Msg);
}

#define VESK_LIKELY(x) __builtin_expect(!!(x), 1)
#define VESK_UNLIKELY(x) __builtin_expect(!!(x), 0)

#define check(expr)                                                   \
	do                                                                \
	{                                                                 \
		if (VESK_UNLIKELY(!(expr)))                                   \
		{                                                             \
			::VeskAssert::CheckFailed(#expr, __FILE__, __LINE__);     \
		}                                                             \
	} while (0)

// checkf and ensureMsgf format with FString::Printf, so their users include
// Containers/UnrealString.h (CoreMinimal.h does).
#define checkf(expr, format, ...)                                                                              \
	do                                                                                                         \
	{                                                                                                          \
		if (VESK_UNLIKELY(!(expr)))                                                                            \
		{                                                                                                      \
			::VeskAssert::CheckFailedMsg(#expr, __FILE__, __LINE__, FString::Printf(format, ##__VA_ARGS__)); \
		}                                                                                                      \
	} while (0)

#define verify(expr) check(expr)

#define checkNoEntry() ::VeskAssert::CheckFailedText("checkNoEntry()", __FILE__, __LINE__, "Enclosing block should never be called")

#define ensure(expr)                                                         \
	(VESK_LIKELY(!!(expr)) || ([]() -> bool {                                \
		static std::atomic<bool> bVeskSiteReported{false};                   \
		if (::VeskAssert::CountEnsure(bVeskSiteReported))                    \
		{                                                                    \
			::VeskAssert::ReportEnsure(#expr, __FILE__, __LINE__);           \
		}                                                                    \
		return false;                                                        \
	}()))

#define ensureMsgf(expr, format, ...)                                                                    \
	(VESK_LIKELY(!!(expr)) || ([&]() -> bool {                                                           \
		static std::atomic<bool> bVeskSiteReported{false};                                               \
		if (::VeskAssert::CountEnsure(bVeskSiteReported))                                                \
		{                                                                                                \
			::VeskAssert::ReportEnsureMsg(#expr, __FILE__, __LINE__, FString::Printf(format, ##__VA_ARGS__)); \
		}                                                                                                \
		return false;                                                                                    \
	}()))
