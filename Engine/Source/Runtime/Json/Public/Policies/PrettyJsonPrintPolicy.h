// The pretty JSON layout: CR LF line ends, one tab per nesting level, a space
// where the writer asks for one (see Serialization/JsonWriter.h).
#pragma once

#include "Policies/JsonPrintPolicy.h"

template <class CharType>
struct TPrettyJsonPrintPolicy : public TJsonPrintPolicy<CharType>
{
	static void WriteLineTerminator(FJsonPrintBuffer& Out)
	{
		VeskJsonPrint::AppendChar(Out, TEXT('\r'));
		VeskJsonPrint::AppendChar(Out, TEXT('\n'));
	}
	static void WriteTabs(FJsonPrintBuffer& Out, int32 Count)
	{
		for (int32 Index = 0; Index < Count; ++Index)
		{
			VeskJsonPrint::AppendChar(Out, TEXT('\t'));
		}
	}
	static void WriteSpace(FJsonPrintBuffer& Out) { VeskJsonPrint::AppendChar(Out, TEXT(' ')); }
};
