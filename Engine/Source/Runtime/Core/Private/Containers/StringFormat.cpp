// The printf-style formatter behind FString::Printf. Arguments arrive packed
// with their kind (VeskFormat::FArg), so no directive reads bytes it was not
// given; a directive without an argument prints nothing.
#include "Containers/UnrealString.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
	using VeskFormat::FArg;

	// Holds one parsed "%" directive. Precision -1 means none was given, which differs from 0:
	// floats then fall back to 6 digits, integers keep zero padding and strings are not cut.
	struct FConversionDirective
	{
		bool bLeft = false;
		bool bPlus = false;
		bool bSpace = false;
		bool bZero = false;
		bool bAlt = false;
		int32 Width = 0;
		int32 Precision = -1;
		TCHAR Conversion = 0;
	};

	// Goes through uint8 first, so a byte above 0x7F stays in the range 0x80 to 0xFF instead of
	// being sign-extended to something like 0xFFE9.
	void AppendAscii(FString& Out, const char* Text, SIZE_T Count)
	{
		for (SIZE_T Index = 0; Index < Count; ++Index)
		{
			Out.AppendChar(static_cast<TCHAR>(static_cast<uint8>(Text[Index])));
		}
	}

	void Pad(FString& Out, int32 Count, TCHAR Char)
	{
		if (Count > 0)
		{
			Out += FString::ChrN(Count, Char);
		}
	}

	// Places Body (already with sign/prefix split off) into the field.
	void EmitField(FString& Out, const FConversionDirective& Directive, const FString& Prefix, const FString& Body, bool bZeroPadAllowed)
	{
		const int32 Length = Prefix.Len() + Body.Len();
		const int32 Fill = Directive.Width - Length;
		// Left alignment is tested first, so "-" beats "0". Zeros go between prefix and body, so
		// -42 in width 6 becomes "-00042", while padding spaces go outside the sign. A body wider
		// than the field gives a negative Fill, which Pad ignores, so nothing is cut.
		if (Directive.bLeft)
		{
			Out += Prefix;
			Out += Body;
			Pad(Out, Fill, u' ');
		}
		else if (Directive.bZero && bZeroPadAllowed)
		{
			Out += Prefix;
			Pad(Out, Fill, u'0');
			Out += Body;
		}
		else
		{
			Pad(Out, Fill, u' ');
			Out += Prefix;
			Out += Body;
		}
	}

	// What a signed conversion puts before its digits: "-", or "+" / " " as its flags ask.
	FString SignPrefix(const FConversionDirective& Directive, bool bNegative)
	{
		if (bNegative)
		{
			return TEXT("-");
		}
		if (Directive.bPlus)
		{
			return TEXT("+");
		}
		return Directive.bSpace ? FString(TEXT(" ")) : FString();
	}

	FString AsciiString(const char* Text, SIZE_T Count)
	{
		FString Result;
		AppendAscii(Result, Text, Count);
		return Result;
	}

	// Reduces the argument to a sign and a 64-bit magnitude, turns the magnitude into digits,
	// applies precision and prefix, and leaves the width to EmitField. The sign stays apart from
	// the digits so that zero padding can go between them. A string argument matches no case and
	// is treated as the number 0.
	void FormatInteger(FString& Out, const FConversionDirective& Directive, const FArg& Arg)
	{
		const TCHAR Conv = Directive.Conversion;
		const bool bSignedConv = Conv == u'd' || Conv == u'i';
		bool bNegative = false;
		uint64 Magnitude = 0;
		switch (Arg.Kind)
		{
		case FArg::Signed:
			if (bSignedConv)
			{
				bNegative = Arg.I < 0;
				// Negating after the cast to uint64 wraps by definition, so the lowest int64
				// yields 9223372036854775808 without signed overflow.
				Magnitude = bNegative ? (0 - static_cast<uint64>(Arg.I)) : static_cast<uint64>(Arg.I);
			}
			else
			{
				// A signed value under an unsigned conversion reads as its own width.
				Magnitude = Arg.Size >= 8 ? static_cast<uint64>(Arg.I) : static_cast<uint64>(static_cast<uint32>(Arg.I));
			}
			break;
		case FArg::Unsigned:
		case FArg::Char:
			Magnitude = Arg.U;
			if (bSignedConv && Arg.Size < 8)
			{
				// An unsigned value narrower than 8 bytes is reread as int32, so 4294967295 under
				// %d prints "-1". An 8-byte one skips this and prints its full unsigned value.
				const int32 AsSigned = static_cast<int32>(static_cast<uint32>(Arg.U));
				bNegative = AsSigned < 0;
				Magnitude = bNegative ? (0 - static_cast<uint64>(static_cast<int64>(AsSigned))) : static_cast<uint64>(AsSigned);
			}
			break;
		case FArg::Double:
		{
			const double D = std::trunc(Arg.D);
			if (std::isnan(D))
			{
				Magnitude = 0;
			}
			else
			{
				bNegative = D < 0 && bSignedConv;
				const double A = std::fabs(D);
				// The literal rounds to 2^64 as a double. Casting a value that large to uint64 is
				// undefined, so it and infinity saturate at MAX_uint64.
				Magnitude = A >= 18446744073709551615.0 ? MAX_uint64 : static_cast<uint64>(A);
			}
			break;
		}
		case FArg::Pointer:
			Magnitude = reinterpret_cast<UPTRINT>(Arg.P);
			break;
		default:
			break;
		}

		int Base = 10;
		if (Conv == u'x' || Conv == u'X')
		{
			Base = 16;
		}
		else if (Conv == u'o')
		{
			Base = 8;
		}
		// A uint64 needs at most 22 digits, in octal, so to_chars cannot run out of room and its
		// error code needs no check.
		char Buffer[72];
		const std::to_chars_result Res = std::to_chars(Buffer, Buffer + sizeof(Buffer), Magnitude, Base);
		std::string Digits(Buffer, Res.ptr);
		if (Conv == u'X')
		{
			for (char& C : Digits)
			{
				C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
			}
		}
		if (Directive.Precision >= 0)
		{
			// to_chars writes "0" for zero, but an explicit precision of 0 asks for no digits in
			// that case.
			if (Directive.Precision == 0 && Magnitude == 0)
			{
				Digits.clear();
			}
			if (static_cast<int32>(Digits.size()) < Directive.Precision)
			{
				Digits = std::string(static_cast<SIZE_T>(Directive.Precision) - Digits.size(), '0') + Digits;
			}
		}
		FString Prefix;
		if (bSignedConv)
		{
			Prefix = SignPrefix(Directive, bNegative);
		}
		else if (Directive.bAlt && Magnitude != 0)
		{
			if (Conv == u'x')
			{
				Prefix = TEXT("0x");
			}
			else if (Conv == u'X')
			{
				Prefix = TEXT("0X");
			}
			else if (Conv == u'o' && (Digits.empty() || Digits[0] != '0'))
			{
				// Octal is marked by a leading zero among the digits, added only if precision has
				// not already supplied one: 8 under %#.4o stays "0010".
				Digits = "0" + Digits;
			}
		}
		// An explicit precision switches the 0 flag off: 42 under %06.3d is padded with spaces to
		// "   042".
		EmitField(Out, Directive, Prefix, AsciiString(Digits.data(), Digits.size()), Directive.Precision < 0);
	}

	// Prints the absolute value and hands the sign to EmitField as a prefix. Integer arguments are
	// converted to double, so magnitudes above 2^53 may be rounded; strings and pointers count as
	// 0.0.
	void FormatFloat(FString& Out, const FConversionDirective& Directive, const FArg& Arg)
	{
		double Value = 0.0;
		switch (Arg.Kind)
		{
		case FArg::Double:
			Value = Arg.D;
			break;
		case FArg::Signed:
			Value = static_cast<double>(Arg.I);
			break;
		case FArg::Unsigned:
		case FArg::Char:
			Value = static_cast<double>(Arg.U);
			break;
		default:
			break;
		}
		const TCHAR Conv = Directive.Conversion;
		const TCHAR Lower = FChar::ToLower(Conv);
		// Using signbit rather than a comparison with zero lets negative zero keep its minus,
		// while a NaN drops its sign.
		const bool bNegative = std::signbit(Value) && !std::isnan(Value);
		const double Magnitude = std::fabs(Value);
		std::string Text;
		if (std::isnan(Value))
		{
			Text = "nan";
		}
		else if (std::isinf(Value))
		{
			Text = "inf";
		}
		else
		{
			const int32 Precision = Directive.Precision < 0 ? 6 : std::min(Directive.Precision, 500);
			const std::chars_format Format = Lower == u'e' ? std::chars_format::scientific
				: Lower == u'g'                            ? std::chars_format::general
														   : std::chars_format::fixed;
			// %g with precision 0 means 1 significant digit.
			const int32 Effective = (Lower == u'g' && Precision == 0) ? 1 : Precision;
			// The largest double has 309 integer digits, so 400 spare characters leave room for
			// them, the point and an exponent besides the requested digits.
			std::string Buffer(static_cast<SIZE_T>(Effective) + 400, '\0');
			char* const First = Buffer.data();
			char* const Last = Buffer.data() + Buffer.size();
			if (Lower == u'g' && Directive.bAlt)
			{
				// %#g keeps its trailing zeros: choose the style as %g does, then
				// print exactly Effective significant digits.
				const std::to_chars_result Sci = std::to_chars(First, Last, Magnitude, std::chars_format::scientific, Effective - 1);
				const std::string SciText(First, Sci.ptr);
				const int32 Exponent = std::atoi(SciText.c_str() + SciText.find('e') + 1);
				// For 1234.5 under %#g the scientific text is "1.23450e+03", so the exponent is 3
				// and fixed style prints 6 - 1 - 3 = 2 decimals, "1234.50". The exponent must come
				// from the rounded text: 999999.9 rounds to "1.00000e+06" and so stays scientific.
				const std::to_chars_result Res = (Exponent < -4 || Exponent >= Effective)
					? Sci
					: std::to_chars(First, Last, Magnitude, std::chars_format::fixed, Effective - 1 - Exponent);
				Text.assign(First, Res.ptr);
			}
			else
			{
				const std::to_chars_result Res = std::to_chars(First, Last, Magnitude, Format, Effective);
				Text.assign(First, Res.ptr);
			}
			if (Directive.bAlt && Text.find('.') == std::string::npos)
			{
				// Without an exponent, find returns npos and the minimum becomes the end of the
				// text: "3" turns into "3." and "1e+05" into "1.e+05".
				const SIZE_T ExpPos = std::min(Text.find('e'), Text.size());
				Text = Text.substr(0, ExpPos) + "." + Text.substr(ExpPos);
			}
		}
		if (Conv == u'E' || Conv == u'G' || Conv == u'F')
		{
			for (char& C : Text)
			{
				C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
			}
		}
		EmitField(Out, Directive, SignPrefix(Directive, bNegative), AsciiString(Text.data(), Text.size()), std::isfinite(Value));
	}

	// Appends one code point as UTF-16. Above 0xFFFF it is split into a surrogate pair: 0x1F600
	// minus 0x10000 is 0xF600, which gives 0xD83D and 0xDE00. Values past 0x10FFFF become the
	// replacement character.
	void AppendCodePoint(FString& Out, uint64 CodePoint)
	{
		if (CodePoint <= 0xFFFF)
		{
			Out.AppendChar(static_cast<TCHAR>(CodePoint));
		}
		else if (CodePoint <= 0x10FFFF)
		{
			const uint32 V = static_cast<uint32>(CodePoint - 0x10000);
			Out.AppendChar(static_cast<TCHAR>(0xD800 + (V >> 10)));
			Out.AppendChar(static_cast<TCHAR>(0xDC00 + (V & 0x3FF)));
		}
		else
		{
			Out.AppendChar(static_cast<TCHAR>(0xFFFD));
		}
	}

	void FormatString(FString& Out, const FConversionDirective& Directive, const FArg& Arg)
	{
		FString Body;
		switch (Arg.Kind)
		{
		case FArg::WideString:
			Body = Arg.W ? FString(Arg.W) : FString(TEXT("(null)"));
			break;
		case FArg::AnsiString:
			Body = Arg.A ? FString(Arg.A) : FString(TEXT("(null)"));
			break;
		case FArg::Char:
			AppendCodePoint(Body, Arg.U);
			break;
		case FArg::Signed:
		case FArg::Unsigned:
		{
			// A fresh directive formats the number without the caller's width and precision. Those
			// then act on the finished text, so 123 under %.2s prints "12".
			FConversionDirective Plain;
			Plain.Conversion = Arg.Kind == FArg::Signed ? u'd' : u'u';
			FormatInteger(Body, Plain, Arg);
			break;
		}
		case FArg::Double:
		{
			FConversionDirective Plain;
			Plain.Conversion = u'f';
			FormatFloat(Body, Plain, Arg);
			break;
		}
		case FArg::Pointer:
			Body = Arg.P ? FString(TEXT("(pointer)")) : FString(TEXT("(null)"));
			break;
		default:
			break;
		}
		if (Directive.Precision >= 0 && Body.Len() > Directive.Precision)
		{
			Body = Body.Left(Directive.Precision);
		}
		EmitField(Out, Directive, FString(), Body, false);
	}

	void FormatChar(FString& Out, const FConversionDirective& Directive, const FArg& Arg)
	{
		FString Body;
		switch (Arg.Kind)
		{
		case FArg::Char:
		case FArg::Unsigned:
			AppendCodePoint(Body, Arg.U);
			break;
		case FArg::Signed:
			AppendCodePoint(Body, Arg.I < 0 ? 0xFFFD : static_cast<uint64>(Arg.I));
			break;
		default:
			break;
		}
		EmitField(Out, Directive, FString(), Body, false);
	}

	void FormatPointer(FString& Out, const FConversionDirective& Directive, const FArg& Arg)
	{
		UPTRINT Value = 0;
		switch (Arg.Kind)
		{
		case FArg::Pointer:
			Value = reinterpret_cast<UPTRINT>(Arg.P);
			break;
		case FArg::WideString:
			Value = reinterpret_cast<UPTRINT>(Arg.W);
			break;
		case FArg::AnsiString:
			Value = reinterpret_cast<UPTRINT>(Arg.A);
			break;
		case FArg::Signed:
		case FArg::Unsigned:
			Value = static_cast<UPTRINT>(Arg.U);
			break;
		default:
			break;
		}
		char Buffer[32];
		const std::to_chars_result Res = std::to_chars(Buffer, Buffer + sizeof(Buffer), static_cast<uint64>(Value), 16);
		// The "0x" prefix is unconditional, so null prints "0x0", and the 0 flag has no effect
		// here.
		EmitField(Out, Directive, FString(TEXT("0x")), AsciiString(Buffer, static_cast<SIZE_T>(Res.ptr - Buffer)), false);
	}
}

// Walks the format once, copying literal runs and parsing each directive in the order flags,
// width, precision, length modifiers, conversion. A "*" takes its argument before the value does,
// so arguments are consumed strictly from left to right. A null format gives an empty string.
FString FString::PrintfImpl(const TCHAR* Format, const VeskFormat::FArg* Args, int32 NumArgs)
{
	FString Out;
	if (!Format)
	{
		return Out;
	}
	int32 NextArg = 0;
	const FArg NoArg;
	auto TakeArg = [&]() -> const FArg& { return NextArg < NumArgs ? Args[NextArg++] : NoArg; };
	auto ArgAsInt = [](const FArg& Arg) -> int32 {
		switch (Arg.Kind)
		{
		case FArg::Signed:
			// The bounds keep the later negation of Width from overflowing and limit how large a
			// field an argument can demand.
			return static_cast<int32>(std::clamp<int64>(Arg.I, -100000, 100000));
		case FArg::Unsigned:
		case FArg::Char:
			return static_cast<int32>(std::min<uint64>(Arg.U, 100000));
		default:
			return 0;
		}
	};

	const TCHAR* P = Format;
	while (*P)
	{
		if (*P != u'%')
		{
			const TCHAR* Run = P;
			while (*P && *P != u'%')
			{
				++P;
			}
			Out.AppendChars(Run, static_cast<int32>(P - Run));
			continue;
		}
		const TCHAR* DirectiveStart = P;
		++P;
		if (*P == u'%')
		{
			Out.AppendChar(u'%');
			++P;
			continue;
		}
		FConversionDirective Directive;
		for (;; ++P)
		{
			if (*P == u'-') { Directive.bLeft = true; }
			else if (*P == u'+') { Directive.bPlus = true; }
			else if (*P == u' ') { Directive.bSpace = true; }
			else if (*P == u'0') { Directive.bZero = true; }
			else if (*P == u'#') { Directive.bAlt = true; }
			else { break; }
		}
		if (*P == u'*')
		{
			Directive.Width = ArgAsInt(TakeArg());
			if (Directive.Width < 0)
			{
				Directive.bLeft = true;
				Directive.Width = -Directive.Width;
			}
			++P;
		}
		else
		{
			while (FChar::IsDigit(*P))
			{
				// Clamping after each digit means the next step reaches at most 1000009, so a long
				// run of digits cannot overflow.
				Directive.Width = std::min(Directive.Width * 10 + (*P - u'0'), 100000);
				++P;
			}
		}
		if (*P == u'.')
		{
			++P;
			Directive.Precision = 0;
			if (*P == u'*')
			{
				Directive.Precision = ArgAsInt(TakeArg());
				if (Directive.Precision < 0)
				{
					Directive.Precision = -1;
				}
				++P;
			}
			else
			{
				while (FChar::IsDigit(*P))
				{
					Directive.Precision = std::min(Directive.Precision * 10 + (*P - u'0'), 100000);
					++P;
				}
			}
		}
		// Length modifiers say nothing we do not already know from the argument.
		for (;;)
		{
			if (*P == u'h' || *P == u'l' || *P == u'L' || *P == u'q' || *P == u'j' || *P == u'z' || *P == u't')
			{
				++P;
			}
			else if (P[0] == u'I' && P[1] == u'6' && P[2] == u'4')
			{
				P += 3;
			}
			else
			{
				break;
			}
		}
		Directive.Conversion = *P;
		// The zero test comes first because searching for the terminator would match the end of
		// the list itself. Any "*" has already taken its argument, so "%*d" with a single argument
		// spends it on the width and prints nothing.
		if (*P != 0 && NextArg >= NumArgs && FCString::Strchr(TEXT("diuxXofFeEgGsScp"), *P))
		{
			// A conversion without an argument prints nothing.
			++P;
			continue;
		}
		switch (*P)
		{
		case u'd':
		case u'i':
		case u'u':
		case u'x':
		case u'X':
		case u'o':
			FormatInteger(Out, Directive, TakeArg());
			break;
		case u'f':
		case u'F':
		case u'e':
		case u'E':
		case u'g':
		case u'G':
			FormatFloat(Out, Directive, TakeArg());
			break;
		case u's':
		case u'S':
			FormatString(Out, Directive, TakeArg());
			break;
		case u'c':
			FormatChar(Out, Directive, TakeArg());
			break;
		case u'p':
			FormatPointer(Out, Directive, TakeArg());
			break;
		case 0:
			// A lone '%' at the end is kept as written.
			Out.AppendChars(DirectiveStart, static_cast<int32>(P - DirectiveStart));
			// Returning here skips the increment after the switch, which would step past the
			// terminator.
			return Out;
		default:
			// Unknown conversions are copied through untouched.
			Out.AppendChars(DirectiveStart, static_cast<int32>(P - DirectiveStart + 1));
			break;
		}
		++P;
	}
	return Out;
}
