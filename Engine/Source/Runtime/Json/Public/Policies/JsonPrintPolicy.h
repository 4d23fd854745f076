// Character-level output shared by the JSON print policies.
//
// Number and string forms, identical in every policy:
//   float    "%g" of the value widened to double (0.5, 1, 0.7, 1e-07).
//   double   "%.17g" (2.5, 1.1000000238418579, 1e+21); integral values carry
//            no point or fraction.
//   integers plain decimal ("%lld" / "%llu").
//   strings  in double quotes; " and \ are escaped with a backslash, \b \t \n
//            \f \r by their letters, every other code unit below 0x20 as \u
//            and four lower-case hex digits; everything else, the slash and
//            all non-ASCII text included, is written unchanged.
// Infinities and NaN are written as the C library prints them (inf, nan),
// which no JSON reader accepts.
#pragma once

#include "CoreMinimal.h"

#include <string>

// The writers build their text here and hand it over as one FString at the
// end, so appending stays linear however long the text grows.
using FJsonPrintBuffer = std::u16string;

namespace VeskJsonPrint
{
	JSON_API void AppendQuoted(FJsonPrintBuffer& Out, const FString& Text);
	JSON_API void AppendFloat(FJsonPrintBuffer& Out, float Value);
	JSON_API void AppendDouble(FJsonPrintBuffer& Out, double Value);
	JSON_API void AppendSigned(FJsonPrintBuffer& Out, int64 Value);
	JSON_API void AppendUnsigned(FJsonPrintBuffer& Out, uint64 Value);
	JSON_API void AppendRaw(FJsonPrintBuffer& Out, const FString& Text);
	JSON_API void AppendChar(FJsonPrintBuffer& Out, TCHAR Char);
}

template <class CharType>
struct TJsonPrintPolicy
{
	static void WriteChar(FJsonPrintBuffer& Out, CharType Char) { VeskJsonPrint::AppendChar(Out, static_cast<TCHAR>(Char)); }
	static void WriteString(FJsonPrintBuffer& Out, const FString& Text) { VeskJsonPrint::AppendQuoted(Out, Text); }
	static void WriteRaw(FJsonPrintBuffer& Out, const FString& Text) { VeskJsonPrint::AppendRaw(Out, Text); }
	static void WriteFloat(FJsonPrintBuffer& Out, float Value) { VeskJsonPrint::AppendFloat(Out, Value); }
	static void WriteDouble(FJsonPrintBuffer& Out, double Value) { VeskJsonPrint::AppendDouble(Out, Value); }
	static void WriteSigned(FJsonPrintBuffer& Out, int64 Value) { VeskJsonPrint::AppendSigned(Out, Value); }
	static void WriteUnsigned(FJsonPrintBuffer& Out, uint64 Value) { VeskJsonPrint::AppendUnsigned(Out, Value); }
};
