// Stand-in for the engine's logging macros: log categories and UE_LOG, whose
// lines go to the console, an optional log file (Logging/LogSinks.h) and any
// test capture (Logging/LogCapture.h).
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Logging/LogCategory.h"
#include "Logging/LogVerbosity.h"

#include <type_traits>

namespace VeskLog
{
	// Hands one formatted message to every sink. Thread-safe.
	void Write(const FLogCategoryBase& Category, ELogVerbosity::Type Verbosity, const FString& Message);
	// Writes the message at Fatal verbosity, then aborts the process.
	[[noreturn]] void WriteFatal(const FLogCategoryBase& Category, const FString& Message);
}

#define VESK_LOG_CATEGORY_TYPE(CategoryName, DefaultVerbosity, CompileTimeVerbosity)                                         \
	struct FLogCategory##CategoryName : public FLogCategory<ELogVerbosity::DefaultVerbosity, ELogVerbosity::CompileTimeVerbosity> \
	{                                                                                                                     \
		FLogCategory##CategoryName()                                                                                      \
			: FLogCategory(TEXT(#CategoryName))                                                                           \
		{                                                                                                                 \
		}                                                                                                                 \
	}

// In a header: declares the category; one .cpp defines it with DEFINE_LOG_CATEGORY.
#define DECLARE_LOG_CATEGORY_EXTERN(CategoryName, DefaultVerbosity, CompileTimeVerbosity) \
	extern VESK_LOG_CATEGORY_TYPE(CategoryName, DefaultVerbosity, CompileTimeVerbosity) CategoryName
#define DEFINE_LOG_CATEGORY(CategoryName) FLogCategory##CategoryName CategoryName

// Inside a class: a static member category, defined by DEFINE_LOG_CATEGORY_CLASS.
#define DECLARE_LOG_CATEGORY_CLASS(CategoryName, DefaultVerbosity, CompileTimeVerbosity) \
	static VESK_LOG_CATEGORY_TYPE(CategoryName, DefaultVerbosity, CompileTimeVerbosity) CategoryName
#define DEFINE_LOG_CATEGORY_CLASS(Class, CategoryName) Class::FLogCategory##CategoryName Class::CategoryName

// A category private to one .cpp.
#define DEFINE_LOG_CATEGORY_STATIC(CategoryName, DefaultVerbosity, CompileTimeVerbosity) \
	static VESK_LOG_CATEGORY_TYPE(CategoryName, DefaultVerbosity, CompileTimeVerbosity) CategoryName

// Formats with FString::Printf only when the category lets the verbosity
// through. Fatal is always written and then aborts.
#define UE_LOG(CategoryName, Verbosity, Format, ...)                                                                        \
	do                                                                                                                       \
	{                                                                                                                        \
		if constexpr ((ELogVerbosity::Verbosity & ELogVerbosity::VerbosityMask) == ELogVerbosity::Fatal)                     \
		{                                                                                                                    \
			::VeskLog::WriteFatal(CategoryName, FString::Printf(Format __VA_OPT__(, ) __VA_ARGS__));                         \
		}                                                                                                                    \
		else if constexpr ((ELogVerbosity::Verbosity & ELogVerbosity::VerbosityMask) <=                                      \
						   std::remove_cvref_t<decltype(CategoryName)>::CompileTimeVerbosity)                               \
		{                                                                                                                    \
			if (!CategoryName.IsSuppressed(ELogVerbosity::Verbosity))                                                       \
			{                                                                                                                \
				::VeskLog::Write(CategoryName, ELogVerbosity::Verbosity, FString::Printf(Format __VA_OPT__(, ) __VA_ARGS__)); \
			}                                                                                                                \
		}                                                                                                                    \
	} while (0)

#define UE_CLOG(Condition, CategoryName, Verbosity, Format, ...)             \
	do                                                                        \
	{                                                                         \
		if (Condition)                                                        \
		{                                                                     \
			UE_LOG(CategoryName, Verbosity, Format __VA_OPT__(, ) __VA_ARGS__); \
		}                                                                     \
	} while (0)

// Core's own category: check and ensure reports.
DECLARE_LOG_CATEGORY_EXTERN(LogCore, Log, All);
