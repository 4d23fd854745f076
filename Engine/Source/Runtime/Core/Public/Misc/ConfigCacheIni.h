// Stand-in for the engine's config cache (GConfig): engine-format INI files
// addressed by their full path, loaded on first use, written back by Flush.
//
// File format: "[Section]" lines open a section; "Key=Value" lines add a value
// (a key given twice holds an array); "+Key=Value" adds a value not yet there,
// ".Key=Value" adds one even when it is, "-Key=Value" removes that value and
// "!Key=" removes every value of the key. Lines starting with ';' or '#' are
// comments. A value in double quotes may hold spaces and the escapes \" \\ \n
// \r \t. Section and key names ignore ASCII case. Numbers are read and written
// in the C locale's form whatever the process locale is.
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"

#include <memory>

class FConfigCacheIni
{
public:
	FConfigCacheIni();
	~FConfigCacheIni();
	FConfigCacheIni(const FConfigCacheIni&) = delete;
	FConfigCacheIni& operator=(const FConfigCacheIni&) = delete;

	// The first value of the key. False when the file, section or key is missing;
	// the output is then untouched.
	bool GetString(const TCHAR* Section, const TCHAR* Key, FString& Value, const FString& Filename);
	// Numbers as the C library reads them (leading digits; none gives 0).
	bool GetInt(const TCHAR* Section, const TCHAR* Key, int32& Value, const FString& Filename);
	bool GetInt64(const TCHAR* Section, const TCHAR* Key, int64& Value, const FString& Filename);
	bool GetFloat(const TCHAR* Section, const TCHAR* Key, float& Value, const FString& Filename);
	bool GetDouble(const TCHAR* Section, const TCHAR* Key, double& Value, const FString& Filename);
	// "True", "Yes", "On" (any case) and non-zero numbers are true; "False",
	// "No", "Off", "0" and everything else false.
	bool GetBool(const TCHAR* Section, const TCHAR* Key, bool& Value, const FString& Filename);
	// Every value of the key in file order; returns their number (the array is
	// emptied first).
	int32 GetArray(const TCHAR* Section, const TCHAR* Key, TArray<FString>& OutArray, const FString& Filename);
	// "Key=Value" for every value of the section, in file order.
	bool GetSection(const TCHAR* Section, TArray<FString>& Result, const FString& Filename);

	// Replaces every value of the key by one; a missing file or section is made.
	void SetString(const TCHAR* Section, const TCHAR* Key, const TCHAR* Value, const FString& Filename);
	void SetInt(const TCHAR* Section, const TCHAR* Key, int32 Value, const FString& Filename);
	void SetInt64(const TCHAR* Section, const TCHAR* Key, int64 Value, const FString& Filename);
	// The shortest text that reads back as the same number.
	void SetFloat(const TCHAR* Section, const TCHAR* Key, float Value, const FString& Filename);
	void SetDouble(const TCHAR* Section, const TCHAR* Key, double Value, const FString& Filename);
	// "True" or "False".
	void SetBool(const TCHAR* Section, const TCHAR* Key, bool Value, const FString& Filename);
	void SetArray(const TCHAR* Section, const TCHAR* Key, const TArray<FString>& Values, const FString& Filename);

	// True when the key had a value.
	bool RemoveKey(const TCHAR* Section, const TCHAR* Key, const FString& Filename);
	// Removes every key; the section itself stays.
	void EmptySection(const TCHAR* Section, const FString& Filename);
	bool DoesSectionExist(const TCHAR* Section, const FString& Filename);

	// Reads the file into the cache, replacing what was cached. False when it
	// cannot be read.
	bool LoadFile(const FString& Filename);
	// Forgets the file without writing it.
	void UnloadFile(const FString& Filename);
	// Writes the file (every cached file when Filename is empty) if it changed
	// since it was loaded, keeping the order of sections and keys, atomically.
	// False when a write failed; the change then stays pending.
	bool Flush(bool bRemoveFromCache, const FString& Filename = FString());

private:
	struct FImpl;
	std::unique_ptr<FImpl> Impl;
};

// The process-wide config cache, ready from static initialisation on.
extern FConfigCacheIni* GConfig;
