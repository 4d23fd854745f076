// Stand-in for the engine's FName: an interned, case-insensitive name that
// keeps the spelling it was first created with.
#pragma once

#include "Containers/UnrealString.h"
#include "HAL/Platform.h"

enum EName
{
	NAME_None = 0,
};

class FName
{
public:
	FName() = default;
	FName(EName) {}
	FName(const TCHAR* Name);
	FName(const ANSICHAR* Name);
	explicit FName(const FString& Name) : FName(*Name) {}

	// "None" for NAME_None.
	FString ToString() const;
	void ToString(FString& Out) const { Out = ToString(); }
	FString GetPlainNameString() const { return ToString(); }
	bool IsNone() const { return Index == 0; }
	int32 GetComparisonIndex() const { return Index; }

	bool operator==(const FName& Other) const { return Index == Other.Index; }
	bool operator==(EName Other) const { return Index == static_cast<int32>(Other); }
	// Compares without adding Other to the name table.
	bool operator==(const TCHAR* Other) const;
	// Lexical, ignoring case.
	int32 Compare(const FName& Other) const;
	bool operator<(const FName& Other) const { return Compare(Other) < 0; }

private:
	int32 Index = 0;
};

inline uint32 GetTypeHash(const FName& Name)
{
	return GetTypeHash(Name.GetComparisonIndex());
}

inline FString LexToString(const FName& Name)
{
	return Name.ToString();
}
