/*
 * Keeps a process-wide table of named console variables whose values are held as text and parsed
 * on each typed read. Names are lowercased before they reach the table, so lookup, registration
 * and removal ignore case. One mutex guards the table, but not the text inside a variable. The
 * numeric Set overloads turn their argument into text and pass it to the string overload.
 */
#include "HAL/IConsoleManager.h"
#include "Containers/Map.h"
#include "Containers/StringConv.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace
{
	class FConsoleVariable final : public IConsoleVariable
	{
	public:
		explicit FConsoleVariable(const FString& InValue) : Value(InValue) {}
		// Parsing stops at the first character that is not part of a decimal integer: "12abc"
		// reads as 12 and "true" as 0.
		virtual int32 GetInt() const override { return int32(std::strtol(TCHAR_TO_UTF8(*Value), nullptr, 10)); }
		virtual float GetFloat() const override { return std::strtof(TCHAR_TO_UTF8(*Value), nullptr); }
		// GetInt gives 0 for a word, so "true" needs its own comparison. "2" and "TRUE" are both
		// true, while "on" is false.
		virtual bool GetBool() const override { return GetInt() != 0 || Value.Equals(TEXT("true"), ESearchCase::IgnoreCase); }
		virtual FString GetString() const override { return Value; }
		virtual void Set(const TCHAR* InValue) override { Value = InValue ? FString(InValue) : FString(); }

	private:
		FString Value;
	};

	class FConsoleManager final : public IConsoleManager
	{
	public:
		virtual IConsoleVariable* FindConsoleVariable(const TCHAR* Name) const override
		{
			std::lock_guard Lock(Mutex);
			const std::unique_ptr<FConsoleVariable>* Found = Variables.Find(Key(Name));
			return Found ? Found->get() : nullptr;
		}
		virtual IConsoleVariable* RegisterConsoleVariable(const TCHAR* Name, int32 DefaultValue, const TCHAR* Help) override
		{
			return Register(Name, FString::Printf(TEXT("%d"), DefaultValue));
		}
		virtual IConsoleVariable* RegisterConsoleVariable(const TCHAR* Name, float DefaultValue, const TCHAR* Help) override
		{
			char Buffer[64];
			// %g keeps six significant digits, so 0.1f is stored as "0.1" and 1234567 as
			// "1.23457e+06".
			std::snprintf(Buffer, sizeof(Buffer), "%g", double(DefaultValue));
			return Register(Name, FString(UTF8_TO_TCHAR(Buffer)));
		}
		virtual IConsoleVariable* RegisterConsoleVariable(const TCHAR* Name, const FString& DefaultValue, const TCHAR* Help) override
		{
			return Register(Name, DefaultValue);
		}
		virtual void UnregisterConsoleObject(const TCHAR* Name) override
		{
			std::lock_guard Lock(Mutex);
			Variables.Remove(Key(Name));
		}

	private:
		static FString Key(const TCHAR* Name) { return FString(Name ? Name : TEXT("")).ToLower(); }
		IConsoleVariable* Register(const TCHAR* Name, const FString& Default)
		{
			std::lock_guard Lock(Mutex);
			std::unique_ptr<FConsoleVariable>& Slot = Variables.FindOrAdd(Key(Name));
			// The first registration wins: a name that already exists keeps its current value and
			// the new default is ignored.
			if (!Slot)
			{
				Slot = std::make_unique<FConsoleVariable>(Default);
			}
			return Slot.get();
		}
		mutable std::mutex Mutex;
		// The unique_ptr keeps each variable at a fixed address when the map grows, so pointers
		// handed out stay valid until the name is unregistered.
		TMap<FString, std::unique_ptr<FConsoleVariable>> Variables;
	};
}

void IConsoleVariable::Set(int32 InValue)
{
	Set(*FString::Printf(TEXT("%d"), InValue));
}

void IConsoleVariable::Set(float InValue)
{
	char Buffer[64];
	std::snprintf(Buffer, sizeof(Buffer), "%g", double(InValue));
	Set(UTF8_TO_TCHAR(Buffer));
}

IConsoleManager& IConsoleManager::Get()
{
	// Allocated once and never deleted, so the table can still be used while static objects are
	// being destroyed.
	static FConsoleManager* Manager = new FConsoleManager();
	return *Manager;
}
