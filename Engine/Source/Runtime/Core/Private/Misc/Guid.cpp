/*
 * Creates, prints, parses and hashes 128-bit ids held as four 32-bit words, A to D. A new id takes
 * 16 bytes from the installed source, or from the system generator when none is set. Parsing picks
 * a format from the text length, then a reader for that format checks each position; a failed
 * parse leaves the caller's id invalidated. The printed and parsed layouts mirror each other, so a
 * change to one needs the same change in the other.
 */
#include "Misc/Guid.h"
#include "Misc/MiscText.h"

#include <openssl/rand.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <random>

namespace
{
	// Null means the system generator is in use. Nothing here owns the object behind the pointer.
	std::atomic<IGuidRandomSource*> GGuidSource{nullptr};

	void FillFromSystem(uint8* Out, int32 Num)
	{
		// RAND_bytes reports success with exactly 1; 0 and negative results both take the
		// fallback.
		if (RAND_bytes(Out, Num) != 1)
		{
			// OpenSSL could not seed itself; the OS generator still gives unique ids.
			std::random_device Device;
			for (int32 i = 0; i < Num; ++i)
			{
				Out[i] = uint8(Device());
			}
		}
	}

	int HexValue(TCHAR C)
	{
		if (C >= '0' && C <= '9') return C - '0';
		if (C >= 'a' && C <= 'f') return C - 'a' + 10;
		if (C >= 'A' && C <= 'F') return C - 'A' + 10;
		return -1;
	}

	// Reads exactly Count hex digits at Text[Pos]; false on anything else.
	bool ReadHex(const std::u16string& Text, size_t Pos, int Count, uint32& Out)
	{
		// Tested before the loop so that a short text fails here instead of being read past its
		// end.
		if (Pos + size_t(Count) > Text.size())
		{
			return false;
		}
		uint32 Value = 0;
		for (int i = 0; i < Count; ++i)
		{
			const int Digit = HexValue(Text[Pos + size_t(i)]);
			if (Digit < 0)
			{
				return false;
			}
			// Each digit moves the earlier ones up four bits: "1F" gives 1, then 0x10 | 0xF =
			// 0x1F. A ninth digit would push the first out of the 32 bits, so callers ask for 2, 4
			// or 8.
			Value = (Value << 4) | uint32(Digit);
		}
		Out = Value;
		return true;
	}

	bool Expect(const std::u16string& Text, size_t Pos, const char* Literal)
	{
		const size_t Len = std::strlen(Literal);
		if (Pos + Len > Text.size())
		{
			return false;
		}
		for (size_t i = 0; i < Len; ++i)
		{
			if (Text[Pos + i] != TCHAR(Literal[i]))
			{
				return false;
			}
		}
		return true;
	}

	// 8-4-4-4-12 digits starting at Pos.
	bool ReadHyphenated(const std::u16string& Text, size_t Pos, FGuid& Out)
	{
		// These stay unset until the whole chain below has passed; the first failed read ends it
		// and returns, so no unset value is used.
		uint32 A, B1, B2, C1, C2, D;
		if (!ReadHex(Text, Pos, 8, A) || !Expect(Text, Pos + 8, "-")
			|| !ReadHex(Text, Pos + 9, 4, B1) || !Expect(Text, Pos + 13, "-")
			|| !ReadHex(Text, Pos + 14, 4, B2) || !Expect(Text, Pos + 18, "-")
			|| !ReadHex(Text, Pos + 19, 4, C1) || !Expect(Text, Pos + 23, "-")
			|| !ReadHex(Text, Pos + 24, 4, C2) || !ReadHex(Text, Pos + 28, 8, D))
		{
			return false;
		}
		// The 4-digit groups pair up into words: B1 = 0x1234 and B2 = 0x5678 give 0x12345678.
		Out = FGuid(A, (B1 << 16) | B2, (C1 << 16) | C2, D);
		return true;
	}

	// Accepts exactly one layout. The size tests are what reject trailing text, since the readers
	// look only at the positions they are given.
	bool ParseForm(const std::u16string& Text, EGuidFormats Format, FGuid& Out)
	{
		switch (Format)
		{
		// The two cases share a branch because HexValue takes both, so DigitsLower accepts
		// capitals too.
		case EGuidFormats::Digits:
		case EGuidFormats::DigitsLower:
		{
			uint32 A, B, C, D;
			if (Text.size() != 32 || !ReadHex(Text, 0, 8, A) || !ReadHex(Text, 8, 8, B) || !ReadHex(Text, 16, 8, C) || !ReadHex(Text, 24, 8, D))
			{
				return false;
			}
			Out = FGuid(A, B, C, D);
			return true;
		}
		case EGuidFormats::DigitsWithHyphens:
		case EGuidFormats::DigitsWithHyphensLower:
			return Text.size() == 36 && ReadHyphenated(Text, 0, Out);
		case EGuidFormats::DigitsWithHyphensInBraces:
			return Text.size() == 38 && Text.front() == '{' && Text.back() == '}' && ReadHyphenated(Text, 1, Out);
		case EGuidFormats::DigitsWithHyphensInParentheses:
			return Text.size() == 38 && Text.front() == '(' && Text.back() == ')' && ReadHyphenated(Text, 1, Out);
		case EGuidFormats::HexValuesInBraces:
		{
			// {0xAAAAAAAA,0xBBBB,0xBBBB,{0xCC,0xCC,0xCC,0xCC,0xDD,0xDD,0xDD,0xDD}}
			uint32 A, B1, B2, Bytes[8];
			if (Text.size() != 68 || !Expect(Text, 0, "{0x") || !ReadHex(Text, 3, 8, A)
				|| !Expect(Text, 11, ",0x") || !ReadHex(Text, 14, 4, B1)
				|| !Expect(Text, 18, ",0x") || !ReadHex(Text, 21, 4, B2)
				|| !Expect(Text, 25, ",{"))
			{
				return false;
			}
			for (int i = 0; i < 8; ++i)
			{
				// Each byte takes 5 characters, "0xCC" and a separator, so byte 0 starts at 27 and
				// byte 7 at 62. That puts the inner brace at 66 and the outer one at 67.
				const size_t Pos = 27 + size_t(i) * 5;
				if (!Expect(Text, Pos, "0x") || !ReadHex(Text, Pos + 2, 2, Bytes[i]) || !Expect(Text, Pos + 4, i < 7 ? "," : "}"))
				{
					return false;
				}
			}
			if (!Expect(Text, 67, "}"))
			{
				return false;
			}
			Out = FGuid(A, (B1 << 16) | B2,
				(Bytes[0] << 24) | (Bytes[1] << 16) | (Bytes[2] << 8) | Bytes[3],
				(Bytes[4] << 24) | (Bytes[5] << 16) | (Bytes[6] << 8) | Bytes[7]);
			return true;
		}
		case EGuidFormats::UniqueObjectGuid:
		{
			uint32 A, B, C, D;
			if (Text.size() != 35 || !ReadHex(Text, 0, 8, A) || !Expect(Text, 8, "-") || !ReadHex(Text, 9, 8, B)
				|| !Expect(Text, 17, "-") || !ReadHex(Text, 18, 8, C) || !Expect(Text, 26, "-") || !ReadHex(Text, 27, 8, D))
			{
				return false;
			}
			Out = FGuid(A, B, C, D);
			return true;
		}
		}
		return false;
	}
}

// Each block of 8 bytes takes one step of State, lowest byte first. A short last block still uses
// a full step: 12 bytes advance State twice and drop the last 4 bytes.
void FDeterministicGuidSource::Fill(uint8* OutBytes, int32 NumBytes)
{
	for (int32 i = 0; i < NumBytes; i += 8)
	{
		// splitmix64: every seed gives a distinct, well spread sequence.
		uint64 Z = (State += 0x9E3779B97F4A7C15ull);
		Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
		Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
		Z ^= Z >> 31;
		for (int32 k = 0; k < 8 && i + k < NumBytes; ++k)
		{
			OutBytes[i + k] = uint8(Z >> (8 * k));
		}
	}
}

FString FGuid::ToString(EGuidFormats Format) const
{
	// The longest form, HexValuesInBraces, is 68 characters plus the terminator. A format longer
	// than the buffer would be cut by snprintf without an error.
	char Buffer[80];
	switch (Format)
	{
	case EGuidFormats::DigitsLower:
		std::snprintf(Buffer, sizeof(Buffer), "%08x%08x%08x%08x", A, B, C, D);
		break;
	case EGuidFormats::DigitsWithHyphens:
		std::snprintf(Buffer, sizeof(Buffer), "%08X-%04X-%04X-%04X-%04X%08X", A, B >> 16, B & 0xFFFF, C >> 16, C & 0xFFFF, D);
		break;
	case EGuidFormats::DigitsWithHyphensLower:
		std::snprintf(Buffer, sizeof(Buffer), "%08x-%04x-%04x-%04x-%04x%08x", A, B >> 16, B & 0xFFFF, C >> 16, C & 0xFFFF, D);
		break;
	case EGuidFormats::DigitsWithHyphensInBraces:
		std::snprintf(Buffer, sizeof(Buffer), "{%08X-%04X-%04X-%04X-%04X%08X}", A, B >> 16, B & 0xFFFF, C >> 16, C & 0xFFFF, D);
		break;
	case EGuidFormats::DigitsWithHyphensInParentheses:
		std::snprintf(Buffer, sizeof(Buffer), "(%08X-%04X-%04X-%04X-%04X%08X)", A, B >> 16, B & 0xFFFF, C >> 16, C & 0xFFFF, D);
		break;
	case EGuidFormats::HexValuesInBraces:
		std::snprintf(Buffer, sizeof(Buffer), "{0x%08X,0x%04X,0x%04X,{0x%02X,0x%02X,0x%02X,0x%02X,0x%02X,0x%02X,0x%02X,0x%02X}}",
			A, B >> 16, B & 0xFFFF, C >> 24, (C >> 16) & 0xFF, (C >> 8) & 0xFF, C & 0xFF, D >> 24, (D >> 16) & 0xFF, (D >> 8) & 0xFF, D & 0xFF);
		break;
	case EGuidFormats::UniqueObjectGuid:
		std::snprintf(Buffer, sizeof(Buffer), "%08X-%08X-%08X-%08X", A, B, C, D);
		break;
	case EGuidFormats::Digits:
	default:
		std::snprintf(Buffer, sizeof(Buffer), "%08X%08X%08X%08X", A, B, C, D);
		break;
	}
	return VeskText::FromAscii(Buffer);
}

bool FGuid::Parse(const FString& GuidString, FGuid& OutGuid)
{
	const std::u16string Text = VeskText::ToStd(GuidString);
	EGuidFormats Format;
	switch (Text.size())
	{
	case 32: Format = EGuidFormats::Digits; break;
	case 35: Format = EGuidFormats::UniqueObjectGuid; break;
	case 36: Format = EGuidFormats::DigitsWithHyphens; break;
	// Two forms are 38 long, so the first character decides. Anything but '(' goes to the brace
	// form, which then checks for '{' itself.
	case 38: Format = Text.front() == '(' ? EGuidFormats::DigitsWithHyphensInParentheses : EGuidFormats::DigitsWithHyphensInBraces; break;
	case 68: Format = EGuidFormats::HexValuesInBraces; break;
	default: OutGuid.Invalidate(); return false;
	}
	return ParseExact(GuidString, Format, OutGuid);
}

bool FGuid::ParseExact(const FString& GuidString, EGuidFormats Format, FGuid& OutGuid)
{
	FGuid Result;
	if (!ParseForm(VeskText::ToStd(GuidString), Format, Result))
	{
		OutGuid.Invalidate();
		return false;
	}
	OutGuid = Result;
	return true;
}

// The bytes are copied straight over the object, which relies on FGuid being exactly four uint32
// words. The words take the machine's byte order.
FGuid FGuid::NewGuid()
{
	uint8 Bytes[16];
	if (IGuidRandomSource* Source = GGuidSource.load())
	{
		Source->Fill(Bytes, 16);
	}
	else
	{
		FillFromSystem(Bytes, 16);
	}
	FGuid Result;
	std::memcpy(&Result, Bytes, 16);
	return Result;
}

// Null brings back the system generator. The caller must keep Source alive until it has been
// replaced and any NewGuid call still using it has returned.
void FGuid::SetRandomSourceForTesting(IGuidRandomSource* Source)
{
	GGuidSource.store(Source);
}

// Only the low two bits of Index count, so indices wrap instead of failing: 4 is A again and -1 is
// D.
uint32& FGuid::operator[](int32 Index)
{
	switch (Index & 3)
	{
	case 0: return A;
	case 1: return B;
	case 2: return C;
	default: return D;
	}
}

const uint32& FGuid::operator[](int32 Index) const
{
	return const_cast<FGuid&>(*this)[Index];
}

uint32 GetTypeHash(const FGuid& Guid)
{
	uint64 H = (uint64(Guid.A) << 32 | Guid.B) * 0x9E3779B97F4A7C15ull;
	H ^= (uint64(Guid.C) << 32 | Guid.D) + 0x632BE59BD9B4E019ull + (H << 6) + (H >> 2);
	// Folds the high half into the low one, so that bits lost by the cut to 32 still affect the
	// hash.
	return uint32(H ^ (H >> 32));
}
