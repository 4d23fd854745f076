// The condensed JSON layout: no spaces, tabs or line breaks outside strings.
#pragma once

#include "Policies/JsonPrintPolicy.h"

template <class CharType>
struct TCondensedJsonPrintPolicy : public TJsonPrintPolicy<CharType>
{
	static void WriteLineTerminator(FJsonPrintBuffer& Out) {}
	static void WriteTabs(FJsonPrintBuffer& Out, int32 Count) {}
	static void WriteSpace(FJsonPrintBuffer& Out) {}
};
