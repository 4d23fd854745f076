// Death tests that read the message of a failed check: the child process sends
// check reports to stderr, where the death test looks, instead of the log.
#pragma once

#include "CoreMinimal.h"

#include <gtest/gtest.h>

#include <cstdio>

inline void VeskReportCheckToStderr(const char* Kind, const char* Expr, const char* File, int Line, const FString& Msg)
{
	std::fprintf(stderr, "%s: %s: %s\n", Kind, Expr, VeskStringToUtf8(Msg).c_str());
}

#define EXPECT_CHECK_FAILS(Statement, Regex)                    \
	EXPECT_DEATH(                                               \
		{                                                       \
			VeskSetAssertReportHook(&VeskReportCheckToStderr); \
			Statement;                                          \
		},                                                      \
		Regex)
