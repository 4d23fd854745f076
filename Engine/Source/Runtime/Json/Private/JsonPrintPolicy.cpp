/*
 * Appends JSON tokens to a growing UTF-16 print buffer. Numbers are formatted by std::to_chars
 * into a small stack buffer, independent of locale, and then widened; text is copied in runs with
 * escapes between them. Separators and layout are left to the caller.
 */
#include "Policies/JsonPrintPolicy.h"

#include <charconv>
#include <system_error>

namespace VeskJsonPrint
{
	namespace
	{
		void AppendAscii(FJsonPrintBuffer& Out, const char* First, const char* Last)
		{
			for (; First != Last; ++First)
			{
				Out.push_back(static_cast<TCHAR>(*First));
			}
		}

		// Precision counts significant digits, not decimals. If formatting fails, nothing is
		// appended.
		void AppendGeneral(FJsonPrintBuffer& Out, double Value, int Precision)
		{
			char Buffer[64];
			const std::to_chars_result Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value, std::chars_format::general, Precision);
			if (Result.ec == std::errc())
			{
				AppendAscii(Out, Buffer, Result.ptr);
			}
		}
	}

	void AppendChar(FJsonPrintBuffer& Out, TCHAR Char)
	{
		Out.push_back(Char);
	}

	void AppendRaw(FJsonPrintBuffer& Out, const FString& Text)
	{
		Out.append(*Text, static_cast<size_t>(Text.Len()));
	}

	void AppendQuoted(FJsonPrintBuffer& Out, const FString& Text)
	{
		static constexpr char HexDigits[] = "0123456789abcdef";
		const TCHAR* Chars = *Text;
		const int32 Len = Text.Len();
		Out.push_back(TEXT('"'));
		int32 RunStart = 0;
		// For a, newline, b: the newline flushes the run "a", RunStart becomes 2, a backslash and
		// n are written, and the tail copy after the loop adds "b". Code units from 0x20 up,
		// surrogates included, pass through unchanged except quote and backslash.
		for (int32 Index = 0; Index < Len; ++Index)
		{
			const TCHAR C = Chars[Index];
			if (C >= 0x20 && C != TEXT('"') && C != TEXT('\\'))
			{
				continue;
			}
			// Copy the plain run before the character that needs an escape.
			Out.append(Chars + RunStart, static_cast<size_t>(Index - RunStart));
			RunStart = Index + 1;
			Out.push_back(TEXT('\\'));
			switch (C)
			{
			case TEXT('"'): Out.push_back(TEXT('"')); break;
			case TEXT('\\'): Out.push_back(TEXT('\\')); break;
			case TEXT('\b'): Out.push_back(TEXT('b')); break;
			case TEXT('\t'): Out.push_back(TEXT('t')); break;
			case TEXT('\n'): Out.push_back(TEXT('n')); break;
			case TEXT('\f'): Out.push_back(TEXT('f')); break;
			case TEXT('\r'): Out.push_back(TEXT('r')); break;
			default:
				Out.push_back(TEXT('u'));
				Out.push_back(TEXT('0'));
				Out.push_back(TEXT('0'));
				Out.push_back(static_cast<TCHAR>(HexDigits[(C >> 4) & 0xF]));
				Out.push_back(static_cast<TCHAR>(HexDigits[C & 0xF]));
				break;
			}
		}
		Out.append(Chars + RunStart, static_cast<size_t>(Len - RunStart));
		Out.push_back(TEXT('"'));
	}

	void AppendFloat(FJsonPrintBuffer& Out, float Value)
	{
		// Six digits hide the noise of widening: 0.1f prints as 0.1.
		AppendGeneral(Out, static_cast<double>(Value), 6);
	}

	void AppendDouble(FJsonPrintBuffer& Out, double Value)
	{
		// Seventeen significant digits are enough to read the same double back, at the cost of 0.1
		// printing as 0.10000000000000001.
		AppendGeneral(Out, Value, 17);
	}

	void AppendSigned(FJsonPrintBuffer& Out, int64 Value)
	{
		// The longest int64 takes 20 characters with its sign, so 24 suffice and the error code
		// needs no test.
		char Buffer[24];
		const std::to_chars_result Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value);
		AppendAscii(Out, Buffer, Result.ptr);
	}

	void AppendUnsigned(FJsonPrintBuffer& Out, uint64 Value)
	{
		char Buffer[24];
		const std::to_chars_result Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value);
		AppendAscii(Out, Buffer, Result.ptr);
	}
}
