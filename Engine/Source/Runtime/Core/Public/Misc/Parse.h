// Stand-in for the engine's FParse: reading "-Key=Value" and "-Switch" out of a
// command line or any other text. Matching ignores ASCII case and only starts
// at a word boundary, so "Port=" is not found inside "-LocalPort=".
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

class FName;

struct FParse
{
	// Finds Match (which normally ends with '=') and reads the text after it: up
	// to the closing quote when it starts with '"', else up to whitespace and,
	// with bShouldStopOnSeparator, up to ',' or ')'. Matches inside quoted text
	// are skipped. False when Match does not occur; Value is then untouched.
	static bool Value(const TCHAR* Stream, const TCHAR* Match, FString& Value, bool bShouldStopOnSeparator = true);
	// Numbers are read as the C library does (leading digits; none gives 0), but
	// saturating and locale-free. True whenever Match occurs.
	static bool Value(const TCHAR* Stream, const TCHAR* Match, int32& Value);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, uint32& Value);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, int64& Value);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, uint64& Value);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, float& Value);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, double& Value);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, bool& Value) { return Bool(Stream, Match, Value); }
	static bool Value(const TCHAR* Stream, const TCHAR* Match, FName& Name);

	// "True", "Yes", "On" (any case) or a non-zero number read as true, anything
	// else as false. False when Match does not occur.
	static bool Bool(const TCHAR* Stream, const TCHAR* Match, bool& OnOff);

	// True when "-Param" or "/Param" stands as a switch of its own: at the start
	// or after whitespace, and followed by whitespace or the end.
	static bool Param(const TCHAR* Stream, const TCHAR* Param);
};
