/*
 * Implements the scanner's cursor: P moves forward to End, blanks are stepped over before a token,
 * and nothing is handed back on failure. A reader that returns false may leave P in the middle of
 * a value and Depth raised, so the whole scan has to be given up then, not resumed. bFailed covers
 * the cases where a plain true or false would look like normal progress, and it stays set.
 */
#include "VeskJsonScanner.h"

#include "Serialization/JsonSerializer.h"

#include <charconv>
#include <cstdint>

namespace
{
	bool IsDigit(TCHAR C)
	{
		return C >= u'0' && C <= u'9';
	}
}

void FVeskJsonScanner::SkipSpace()
{
	while (P < End && (*P == u' ' || *P == u'\n' || *P == u'\r' || *P == u'\t'))
	{
		++P;
	}
}

bool FVeskJsonScanner::Peek(TCHAR C)
{
	SkipSpace();
	return P < End && *P == C;
}

bool FVeskJsonScanner::AtEnd()
{
	SkipSpace();
	return P == End;
}

bool FVeskJsonScanner::Open(TCHAR C)
{
	// Depth rises only when the mark matched, and the limit itself is refused: were MaxDepth 3,
	// two nested containers would open and the third would fail.
	if (!Peek(C) || ++Depth >= FJsonSerializer::MaxDepth)
	{
		return false;
	}
	++P;
	return true;
}

bool FVeskJsonScanner::Close(TCHAR C)
{
	if (Peek(C))
	{
		++P;
		--Depth;
		return true;
	}
	return false;
}

bool FVeskJsonScanner::Next(TCHAR C)
{
	if (Peek(u','))
	{
		++P;
		return true;
	}
	if (Peek(C))
	{
		++P;
		--Depth;
		return false;
	}
	// Without this flag the false would read as the closing mark, and ReadArray would accept "[1
	// 2" as a finished array.
	bFailed = true;
	return false;
}

bool FVeskJsonScanner::ReadString(FString& Out)
{
	if (!Peek(u'"'))
	{
		return false;
	}
	const TCHAR* Start = ++P;
	while (P < End && *P != u'"')
	{
		if (*P == u'\\' || *P < 0x20 || (*P >= 0xD800 && *P <= 0xDFFF))
		{
			return false;
		}
		++P;
	}
	if (P == End)
	{
		return false;
	}
	Out = FString(int32(P - Start), Start);
	++P;
	return true;
}

bool FVeskJsonScanner::ReadKey(FString& Out)
{
	if (!ReadString(Out) || !Peek(u':'))
	{
		return false;
	}
	++P;
	return true;
}

bool FVeskJsonScanner::ReadNumber(double& Out)
{
	SkipSpace();
	char Buffer[64];
	int32 Len = 0;
	const auto Take = [&] {
		if (Len >= int32(sizeof(Buffer)))
		{
			return false;
		}
		Buffer[Len++] = char(*P++);
		return true;
	};
	const auto TakeDigits = [&] {
		while (P < End && IsDigit(*P))
		{
			if (!Take())
			{
				return false;
			}
		}
		return true;
	};
	bool bInteger = true;
	if (P < End && *P == u'-' && !Take())
	{
		return false;
	}
	// A leading zero stands alone: for "01" just the 0 is taken, and the 1 left behind makes the
	// following Next or AtEnd fail.
	if (P < End && *P == u'0')
	{
		if (!Take())
		{
			return false;
		}
	}
	else if (P < End && IsDigit(*P))
	{
		if (!TakeDigits())
		{
			return false;
		}
	}
	else
	{
		return false;
	}
	if (P < End && *P == u'.')
	{
		bInteger = false;
		if (!Take() || P == End || !IsDigit(*P) || !TakeDigits())
		{
			return false;
		}
	}
	if (P < End && (*P == u'e' || *P == u'E'))
	{
		bInteger = false;
		if (!Take())
		{
			return false;
		}
		if (P < End && (*P == u'+' || *P == u'-') && !Take())
		{
			return false;
		}
		if (P == End || !IsDigit(*P) || !TakeDigits())
		{
			return false;
		}
	}
	if (bInteger)
	{
		// Going through int64 turns "-0" into plain 0.0, where a direct double conversion would
		// keep the sign. An integer too big for 64 bits falls through to the double conversion
		// below.
		if (Buffer[0] == '-')
		{
			int64_t Value = 0;
			const auto Result = std::from_chars(Buffer, Buffer + Len, Value);
			if (Result.ec == std::errc() && Result.ptr == Buffer + Len)
			{
				Out = double(Value);
				return true;
			}
		}
		else
		{
			uint64_t Value = 0;
			const auto Result = std::from_chars(Buffer, Buffer + Len, Value);
			if (Result.ec == std::errc() && Result.ptr == Buffer + Len)
			{
				Out = double(Value);
				return true;
			}
		}
	}
	const auto Result = std::from_chars(Buffer, Buffer + Len, Out);
	// Out of range is left to the parser's own rules.
	return Result.ec == std::errc() && Result.ptr == Buffer + Len;
}

bool FVeskJsonScanner::Skip()
{
	SkipSpace();
	if (P == End)
	{
		return false;
	}
	if (*P == u'{')
	{
		return ReadObject([this](const FString&) { return Skip(); });
	}
	if (*P == u'[')
	{
		return ReadArray([this] { return Skip(); });
	}
	if (*P == u'"')
	{
		FString Unused;
		return ReadString(Unused);
	}
	for (const TCHAR* Word : {TEXT("true"), TEXT("false"), TEXT("null")})
	{
		const int32 Len = FCString::Strlen(Word);
		if (End - P >= Len && FCString::Strncmp(P, Word, Len) == 0)
		{
			P += Len;
			return true;
		}
	}
	double Unused = 0.0;
	return ReadNumber(Unused);
}

bool FVeskJsonScanner::Is(const FString& Key, const TCHAR* Name, uint32 Bit, uint32& Seen)
{
	if (!Key.Equals(Name, ESearchCase::IgnoreCase))
	{
		return false;
	}
	if (Seen & Bit)
	{
		// The answer is still true, so the caller reads the second value before ReadObject sees
		// the flag and gives up.
		bFailed = true;
	}
	Seen |= Bit;
	return true;
}
