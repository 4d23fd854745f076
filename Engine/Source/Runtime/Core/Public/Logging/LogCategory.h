// Stand-in for the engine's log categories: a name with a run-time verbosity
// (messages above it are dropped) and a compile-time ceiling.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Logging/LogVerbosity.h"
#include "UObject/NameTypes.h"

#include <atomic>

class FLogCategoryBase
{
public:
	FLogCategoryBase(const TCHAR* CategoryName, ELogVerbosity::Type InDefaultVerbosity, ELogVerbosity::Type InCompileTimeVerbosity);

	// True when a message of this verbosity is dropped.
	bool IsSuppressed(ELogVerbosity::Type VerbosityLevel) const
	{
		return (VerbosityLevel & ELogVerbosity::VerbosityMask) > Verbosity.load(std::memory_order_relaxed);
	}

	const FName& GetCategoryName() const { return CategoryFName; }
	// The name as text, kept so lines can be written even while the process exits.
	const FString& GetCategoryText() const { return CategoryText; }
	ELogVerbosity::Type GetVerbosity() const { return Verbosity.load(std::memory_order_relaxed); }
	// Clamped to the compile-time ceiling.
	void SetVerbosity(ELogVerbosity::Type NewVerbosity);

private:
	FName CategoryFName;
	FString CategoryText;
	std::atomic<ELogVerbosity::Type> Verbosity;
	ELogVerbosity::Type CompileTimeVerbosity;
};

template <ELogVerbosity::Type InDefaultVerbosity, ELogVerbosity::Type InCompileTimeVerbosity>
class FLogCategory : public FLogCategoryBase
{
public:
	static constexpr ELogVerbosity::Type CompileTimeVerbosity = InCompileTimeVerbosity;

	explicit FLogCategory(const TCHAR* CategoryName)
		: FLogCategoryBase(CategoryName, InDefaultVerbosity, InCompileTimeVerbosity)
	{
	}
};
