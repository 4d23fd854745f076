// Stand-in for the engine's console variables: named values that code reads
// (for example "r.HairStrands.Strands") and tests set. There is no console:
// a variable holds its registered default until Set.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

class IConsoleVariable
{
public:
	virtual ~IConsoleVariable() = default;
	virtual int32 GetInt() const = 0;
	virtual float GetFloat() const = 0;
	virtual bool GetBool() const = 0;
	virtual FString GetString() const = 0;
	// The value as text: numbers in the C locale's form.
	virtual void Set(const TCHAR* InValue) = 0;
	void Set(int32 InValue);
	void Set(float InValue);
};

class IConsoleManager
{
public:
	static IConsoleManager& Get();
	virtual ~IConsoleManager() = default;
	// nullptr when no variable of that name (case ignored) was registered.
	virtual IConsoleVariable* FindConsoleVariable(const TCHAR* Name) const = 0;
	// Registers (or returns the existing) variable with its default.
	virtual IConsoleVariable* RegisterConsoleVariable(const TCHAR* Name, int32 DefaultValue, const TCHAR* Help) = 0;
	virtual IConsoleVariable* RegisterConsoleVariable(const TCHAR* Name, float DefaultValue, const TCHAR* Help) = 0;
	virtual IConsoleVariable* RegisterConsoleVariable(const TCHAR* Name, const FString& DefaultValue, const TCHAR* Help) = 0;
	virtual void UnregisterConsoleObject(const TCHAR* Name) = 0;
};
