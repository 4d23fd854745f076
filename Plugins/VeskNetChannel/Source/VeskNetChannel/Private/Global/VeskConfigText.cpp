/*
 * Converts configuration text to and from numbers without consulting the process locale, and cuts
 * a text into lines. Both readers skip blanks, take a sign and stop at the first character that
 * does not fit, reporting through bOutDigits whether a number was there at all.
 */
#include "VeskConfigText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace
{
	bool IsBlank(TCHAR C)
	{
		return C == ' ' || C == '\t' || C == '\n' || C == '\r' || C == '\v' || C == '\f';
	}

	bool IsDigit(TCHAR C) { return C >= '0' && C <= '9'; }
}

int32 VeskConfigText::ToInt(const FString& Text, bool& bOutDigits)
{
	const int32 Len = Text.Len();
	const TCHAR* S = *Text;
	int32 i = 0;
	while (i < Len && IsBlank(S[i]))
	{
		++i;
	}
	bool bNegative = false;
	if (i < Len && (S[i] == '+' || S[i] == '-'))
	{
		bNegative = S[i] == '-';
		++i;
	}
	bOutDigits = false;
	int64 Value = 0;
	for (; i < Len && IsDigit(S[i]); ++i)
	{
		bOutDigits = true;
		// Growth stops once the value passes 2147483648, so the int64 cannot overflow however many
		// digits follow. The extra one above the int32 maximum lets -2147483648 read exactly,
		// while "-2147483649" ends at the minimum.
		if (Value <= (int64)std::numeric_limits<int32>::max() + 1)
		{
			Value = Value * 10 + (S[i] - '0');
		}
	}
	if (bNegative)
	{
		Value = -Value;
	}
	if (Value > std::numeric_limits<int32>::max())
	{
		return std::numeric_limits<int32>::max();
	}
	if (Value < std::numeric_limits<int32>::min())
	{
		return std::numeric_limits<int32>::min();
	}
	return (int32)Value;
}

double VeskConfigText::ToDouble(const FString& Text, bool& bOutDigits)
{
	const int32 Len = Text.Len();
	const TCHAR* S = *Text;
	int32 i = 0;
	while (i < Len && IsBlank(S[i]))
	{
		++i;
	}
	// The number is rebuilt in plain ASCII because std::from_chars accepts neither leading blanks
	// nor a leading plus, and does not read TCHAR text.
	std::string Ascii;
	if (i < Len && (S[i] == '+' || S[i] == '-'))
	{
		if (S[i] == '-')
		{
			Ascii.push_back('-');
		}
		++i;
	}
	bOutDigits = false;
	for (; i < Len && IsDigit(S[i]); ++i)
	{
		bOutDigits = true;
		Ascii.push_back((char)S[i]);
	}
	if (i < Len && S[i] == '.')
	{
		std::string Fraction;
		int32 j = i + 1;
		for (; j < Len && IsDigit(S[j]); ++j)
		{
			Fraction.push_back((char)S[j]);
		}
		// A point needs a digit on at least one side: "1." and ".5" are numbers, "." alone is not.
		if (bOutDigits || !Fraction.empty())
		{
			bOutDigits = true;
			Ascii += "." + Fraction;
			i = j;
		}
	}
	if (!bOutDigits)
	{
		return 0.0;
	}
	if (i < Len && (S[i] == 'e' || S[i] == 'E'))
	{
		std::string Exponent = "e";
		int32 j = i + 1;
		if (j < Len && (S[j] == '+' || S[j] == '-'))
		{
			Exponent.push_back((char)S[j]);
			++j;
		}
		const int32 FirstDigit = j;
		for (; j < Len && IsDigit(S[j]); ++j)
		{
			Exponent.push_back((char)S[j]);
		}
		// An exponent without digits is left out, so "2e+" reads as 2.
		if (j > FirstDigit)
		{
			Ascii += Exponent;
		}
	}
	double Value = 0.0;
	const std::from_chars_result Result = std::from_chars(Ascii.data(), Ascii.data() + Ascii.size(), Value);
	if (Result.ec == std::errc::result_out_of_range)
	{
		// Too large reads as an infinity, which the range check then refuses.
		return Ascii[0] == '-' ? -HUGE_VAL : HUGE_VAL;
	}
	return Value;
}

FString VeskConfigText::FromFloat(float Value)
{
	// 64 characters are enough: the largest float has 39 digits before the point, plus a sign, the
	// point and six decimals.
	char Buffer[64];
	const std::to_chars_result Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), (double)Value, std::chars_format::fixed, 6);
	FString Out;
	// std::to_chars writes no terminating zero, so the end comes from Result.ptr.
	for (const char* P = Buffer; P < Result.ptr; ++P)
	{
		Out.AppendChar((TCHAR)*P);
	}
	return Out;
}

TArray<FString> VeskConfigText::SplitLines(const FString& Text)
{
	TArray<FString> Lines;
	const int32 Len = Text.Len();
	const TCHAR* S = *Text;
	int32 Start = 0;
	for (int32 i = 0; i < Len; ++i)
	{
		if (S[i] == '\r' || S[i] == '\n')
		{
			Lines.Add(Text.Mid(Start, i - Start));
			// Skipping the LF makes a CR LF pair one break. Blank lines between others are kept:
			// "a\r\n\r\nb" gives "a", an empty line and "b".
			if (S[i] == '\r' && i + 1 < Len && S[i + 1] == '\n')
			{
				++i;
			}
			Start = i + 1;
		}
	}
	// Adds a last line that has no terminator.
	if (Start < Len)
	{
		Lines.Add(Text.Mid(Start, Len - Start));
	}
	return Lines;
}
