/*
 * Converts text between UTF-16 and UTF-8, and between UTF-16 and single bytes that each stand for
 * one code unit. The two VeskStringConv functions do the UTF work; the UTF-8 constructors and the
 * FString helpers just hand them a pointer and a length. Both clear the output first and leave it
 * empty for null or a length of zero or less. Malformed input is not reported: it turns into
 * U+FFFD.
 */
#include "Containers/StringConv.h"

#include <cstring>

namespace
{
	// Does not check its range: the caller passes no surrogate and nothing above U+10FFFF. U+20AC
	// takes the three-byte branch and gives E2 82 AC.
	void AppendUtf8(uint32 CodePoint, std::string& Out)
	{
		if (CodePoint < 0x80)
		{
			Out.push_back(static_cast<char>(CodePoint));
		}
		else if (CodePoint < 0x800)
		{
			Out.push_back(static_cast<char>(0xC0 | (CodePoint >> 6)));
			Out.push_back(static_cast<char>(0x80 | (CodePoint & 0x3F)));
		}
		else if (CodePoint < 0x10000)
		{
			Out.push_back(static_cast<char>(0xE0 | (CodePoint >> 12)));
			Out.push_back(static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F)));
			Out.push_back(static_cast<char>(0x80 | (CodePoint & 0x3F)));
		}
		else
		{
			Out.push_back(static_cast<char>(0xF0 | (CodePoint >> 18)));
			Out.push_back(static_cast<char>(0x80 | ((CodePoint >> 12) & 0x3F)));
			Out.push_back(static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F)));
			Out.push_back(static_cast<char>(0x80 | (CodePoint & 0x3F)));
		}
	}

	void AppendUtf16(uint32 CodePoint, std::u16string& Out)
	{
		if (CodePoint < 0x10000)
		{
			Out.push_back(static_cast<char16_t>(CodePoint));
		}
		else
		{
			// U+1F600 leaves 0xF600: the upper ten bits give D83D, the lower ten DE00.
			CodePoint -= 0x10000;
			Out.push_back(static_cast<char16_t>(0xD800 + (CodePoint >> 10)));
			Out.push_back(static_cast<char16_t>(0xDC00 + (CodePoint & 0x3FF)));
		}
	}

	constexpr uint32 Replacement = 0xFFFD;
}

namespace VeskStringConv
{
	void Utf16ToUtf8(const TCHAR* Src, int32 SrcLen, std::string& Out)
	{
		Out.clear();
		if (!Src || SrcLen <= 0)
		{
			return;
		}
		Out.reserve(static_cast<SIZE_T>(SrcLen));
		for (int32 Index = 0; Index < SrcLen; ++Index)
		{
			const uint32 Unit = Src[Index];
			// The length check comes before the look at the next unit, so a high surrogate at the
			// end of the range counts as lone.
			if (Unit >= 0xD800 && Unit <= 0xDBFF && Index + 1 < SrcLen && Src[Index + 1] >= 0xDC00 && Src[Index + 1] <= 0xDFFF)
			{
				AppendUtf8(0x10000 + ((Unit - 0xD800) << 10) + (static_cast<uint32>(Src[Index + 1]) - 0xDC00), Out);
				++Index;
			}
			else if (Unit >= 0xD800 && Unit <= 0xDFFF)
			{
				AppendUtf8(Replacement, Out); // lone surrogate
			}
			else
			{
				AppendUtf8(Unit, Out);
			}
		}
	}

	// Each maximal ill-formed subsequence becomes one U+FFFD, the usual practice.
	void Utf8ToUtf16(const char* Src, int32 SrcLen, std::u16string& Out)
	{
		Out.clear();
		if (!Src || SrcLen <= 0)
		{
			return;
		}
		// Enough for any input: no sequence yields more units than it has bytes, four bytes giving
		// two at most.
		Out.reserve(static_cast<SIZE_T>(SrcLen));
		const uint8* S = reinterpret_cast<const uint8*>(Src);
		int32 Index = 0;
		while (Index < SrcLen)
		{
			const uint8 Lead = S[Index];
			if (Lead < 0x80)
			{
				Out.push_back(Lead);
				++Index;
				continue;
			}
			int32 Need = 0;
			uint32 CodePoint = 0;
			uint8 Low = 0x80;
			uint8 High = 0xBF;
			if (Lead >= 0xC2 && Lead <= 0xDF)
			{
				Need = 1;
				CodePoint = Lead & 0x1F;
			}
			else if (Lead >= 0xE0 && Lead <= 0xEF)
			{
				Need = 2;
				CodePoint = Lead & 0x0F;
				if (Lead == 0xE0) { Low = 0xA0; }   // no overlongs
				if (Lead == 0xED) { High = 0x9F; }  // no surrogates
			}
			else if (Lead >= 0xF0 && Lead <= 0xF4)
			{
				Need = 3;
				CodePoint = Lead & 0x07;
				if (Lead == 0xF0) { Low = 0x90; }   // no overlongs
				if (Lead == 0xF4) { High = 0x8F; }  // nothing above U+10FFFF
			}
			else
			{
				// A stray continuation byte, C0, C1 or anything from F5 up cannot start a sequence
				// and is replaced alone.
				AppendUtf16(Replacement, Out);
				++Index;
				continue;
			}
			++Index;
			bool bComplete = true;
			for (int32 Cont = 0; Cont < Need; ++Cont)
			{
				// The offending byte is not consumed but read again as a lead: E2 82 41 gives
				// U+FFFD and then "A", and ED A0 80 gives three U+FFFD.
				if (Index >= SrcLen || S[Index] < Low || S[Index] > High)
				{
					bComplete = false;
					break;
				}
				CodePoint = (CodePoint << 6) | (S[Index] & 0x3F);
				++Index;
				// The narrowed range holds for the first continuation byte only; later ones may be
				// 80 to BF.
				Low = 0x80;
				High = 0xBF;
			}
			AppendUtf16(bComplete ? CodePoint : Replacement, Out);
		}
	}
}

FTCHARToUTF8::FTCHARToUTF8(const TCHAR* Src)
{
	VeskStringConv::Utf16ToUtf8(Src, FCString::Strlen(Src), Buffer);
}

// Converts exactly SrcLen units, zeros included, so Src needs no terminator.
FTCHARToUTF8::FTCHARToUTF8(const TCHAR* Src, int32 SrcLen)
{
	VeskStringConv::Utf16ToUtf8(Src, SrcLen, Buffer);
}

FUTF8ToTCHAR::FUTF8ToTCHAR(const char* Src)
{
	// strlen must not be given null; the converter turns null with length 0 into an empty buffer.
	VeskStringConv::Utf8ToUtf16(Src, Src ? static_cast<int32>(std::strlen(Src)) : 0, Buffer);
}

FUTF8ToTCHAR::FUTF8ToTCHAR(const char* Src, int32 SrcLen)
{
	VeskStringConv::Utf8ToUtf16(Src, SrcLen, Buffer);
}

FTCHARToANSI::FTCHARToANSI(const TCHAR* Src)
{
	for (const TCHAR* P = Src; P && *P; ++P)
	{
		// Works unit by unit: 0xE9 stays one byte, while a surrogate pair becomes two question
		// marks.
		Buffer.push_back(*P <= 0xFF ? static_cast<char>(*P) : '?');
	}
}

FANSIToTCHAR::FANSIToTCHAR(const char* Src)
{
	for (const char* P = Src; P && *P; ++P)
	{
		// Through uint8 first: where char is signed, byte E9 would otherwise widen to 0xFFE9.
		Buffer.push_back(static_cast<char16_t>(static_cast<uint8>(*P)));
	}
}

FString VeskUtf8ToString(std::string_view Utf8)
{
	std::u16string Wide;
	VeskStringConv::Utf8ToUtf16(Utf8.data(), static_cast<int32>(Utf8.size()), Wide);
	return FString(static_cast<int32>(Wide.size()), Wide.data());
}

std::string VeskStringToUtf8(const FString& Str)
{
	std::string Out;
	VeskStringConv::Utf16ToUtf8(*Str, Str.Len(), Out);
	return Out;
}
