// Stand-in for the engine's FName: an interned, case-insensitive name that
// keeps the spelling it was first created with. A name ending in "_" and a
// number is kept as its base's entry plus the number, so "Class_1" to
// "Class_100000" share one entry of the name table. Names whose digits are
// no such number ("Shape007", "A_007", "_5") are kept whole; every name
// reads back exactly as it was given, up to the case of its first spelling.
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
	// Base with an internal number: 0 adds nothing, N adds "_" and N - 1
	// (Base "Class" with 13 reads "Class_12"), equal to FName("Class_12").
	FName(const TCHAR* Base, int32 InNumber);

	// "None" for NAME_None.
	FString ToString() const;
	void ToString(FString& Out) const { Out = ToString(); }
	FString GetPlainNameString() const { return ToString(); }
	bool IsNone() const { return Index == 0 && Number == 0; }
	// The table entry of the name without its number.
	int32 GetComparisonIndex() const { return Index; }
	// 0 for none, else the number after the underscore plus one.
	int32 GetNumber() const { return Number; }
	// Entries in the name table.
	static int32 GetNumNames();

	bool operator==(const FName& Other) const { return Index == Other.Index && Number == Other.Number; }
	bool operator==(EName Other) const { return Index == static_cast<int32>(Other) && Number == 0; }
	// Compares without adding Other to the name table.
	bool operator==(const TCHAR* Other) const;
	// Lexical, ignoring case.
	int32 Compare(const FName& Other) const;
	bool operator<(const FName& Other) const { return Compare(Other) < 0; }

private:
	int32 Index = 0;
	int32 Number = 0;
};

inline uint32 GetTypeHash(const FName& Name)
{
	return GetTypeHash(Name.GetComparisonIndex()) ^ (static_cast<uint32>(Name.GetNumber()) * 0x9E3779B9u);
}

inline FString LexToString(const FName& Name)
{
	return Name.ToString();
}
