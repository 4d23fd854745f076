/*
 * Converts text between UTF-16 and UTF-8 one code point at a time, and builds the path and
 * comparison helpers on top of that. Both UTF-8 readers share one decoder and differ only in what
 * they do when it reports an ill-formed sequence: one gives up, the other substitutes and goes on.
 * No state is kept between calls.
 */
#include "Misc/MiscText.h"

namespace VeskText
{
	// A null Str counts as empty, which also lets ToOsPath take a null path.
	int32 Strlen(const TCHAR* Str)
	{
		int32 Len = 0;
		if (Str)
		{
			while (Str[Len])
			{
				++Len;
			}
		}
		return Len;
	}

	static void AppendUtf8(std::string& Out, char32_t Cp)
	{
		if (Cp < 0x80)
		{
			Out.push_back(char(Cp));
		}
		else if (Cp < 0x800)
		{
			// The lead byte holds the top bits and each following byte six more: U+00E9 becomes
			// 0xC3 0xA9.
			Out.push_back(char(0xC0 | (Cp >> 6)));
			Out.push_back(char(0x80 | (Cp & 0x3F)));
		}
		else if (Cp < 0x10000)
		{
			Out.push_back(char(0xE0 | (Cp >> 12)));
			Out.push_back(char(0x80 | ((Cp >> 6) & 0x3F)));
			Out.push_back(char(0x80 | (Cp & 0x3F)));
		}
		else
		{
			Out.push_back(char(0xF0 | (Cp >> 18)));
			Out.push_back(char(0x80 | ((Cp >> 12) & 0x3F)));
			Out.push_back(char(0x80 | ((Cp >> 6) & 0x3F)));
			Out.push_back(char(0x80 | (Cp & 0x3F)));
		}
	}

	std::string ToUtf8(const TCHAR* Str, int32 Len)
	{
		std::string Out;
		Out.reserve(size_t(Len));
		for (int32 i = 0; i < Len; ++i)
		{
			char32_t C = Str[i];
			// The i + 1 < Len test comes before the reads of the next unit, so Str needs no
			// terminator and a high surrogate at the end counts as lone.
			if (C >= 0xD800 && C <= 0xDBFF && i + 1 < Len && Str[i + 1] >= 0xDC00 && Str[i + 1] <= 0xDFFF)
			{
				// Each half carries 10 bits: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 =
				// 0x1F600. The extra step of i then passes over the low half.
				C = 0x10000 + ((C - 0xD800) << 10) + (char32_t(Str[i + 1]) - 0xDC00);
				++i;
			}
			else if (C >= 0xD800 && C <= 0xDFFF)
			{
				C = 0xFFFD;
			}
			AppendUtf8(Out, C);
		}
		return Out;
	}

	static void AppendUtf16(std::u16string& Out, char32_t Cp)
	{
		if (Cp < 0x10000)
		{
			Out.push_back(char16_t(Cp));
		}
		else
		{
			Cp -= 0x10000;
			Out.push_back(char16_t(0xD800 + (Cp >> 10)));
			Out.push_back(char16_t(0xDC00 + (Cp & 0x3FF)));
		}
	}

	// Decodes one well-formed sequence at Bytes[I]; returns its length, or 0 when
	// the bytes there are ill-formed (overlong, surrogate, above U+10FFFF, cut).
	static size_t DecodeOne(const uint8* Bytes, size_t Num, size_t I, char32_t& Cp)
	{
		const uint8 B0 = Bytes[I];
		size_t Len;
		char32_t Min;
		if (B0 < 0x80) { Cp = B0; return 1; }
		else if ((B0 & 0xE0) == 0xC0) { Len = 2; Cp = B0 & 0x1F; Min = 0x80; }
		else if ((B0 & 0xF0) == 0xE0) { Len = 3; Cp = B0 & 0x0F; Min = 0x800; }
		else if ((B0 & 0xF8) == 0xF0) { Len = 4; Cp = B0 & 0x07; Min = 0x10000; }
		else { return 0; }
		if (I + Len > Num)
		{
			return 0;
		}
		for (size_t k = 1; k < Len; ++k)
		{
			const uint8 B = Bytes[I + k];
			if ((B & 0xC0) != 0x80)
			{
				return 0;
			}
			Cp = (Cp << 6) | (B & 0x3F);
		}
		// Min is the smallest value that needs Len bytes, so overlong forms fail: 0xC0 0x80
		// decodes to 0, below 0x80.
		if (Cp < Min || Cp > 0x10FFFF || (Cp >= 0xD800 && Cp <= 0xDFFF))
		{
			return 0;
		}
		return Len;
	}

	bool FromUtf8Strict(const uint8* Bytes, size_t Num, std::u16string& Out)
	{
		std::u16string Result;
		Result.reserve(Num);
		for (size_t I = 0; I < Num;)
		{
			char32_t Cp;
			const size_t Len = DecodeOne(Bytes, Num, I, Cp);
			if (Len == 0)
			{
				return false;
			}
			AppendUtf16(Result, Cp);
			I += Len;
		}
		// Out is replaced only once all the bytes have decoded.
		Out = std::move(Result);
		return true;
	}

	void FromUtf8Lenient(const uint8* Bytes, size_t Num, std::u16string& Out)
	{
		Out.clear();
		Out.reserve(Num);
		for (size_t I = 0; I < Num;)
		{
			char32_t Cp;
			const size_t Len = DecodeOne(Bytes, Num, I, Cp);
			if (Len == 0)
			{
				Out.push_back(char16_t(0xFFFD));
				// Moves on by one byte only, so a valid sequence right after a bad byte is still
				// found. A cut sequence such as 0xE2 0x82 therefore gives two U+FFFD.
				++I;
				continue;
			}
			AppendUtf16(Out, Cp);
			I += Len;
		}
	}

	FString FromAscii(std::string_view Str)
	{
		// Widens each char without decoding, so Str must be plain ASCII.
		std::u16string Wide(Str.begin(), Str.end());
		return ToFString(Wide);
	}

	std::string ToOsPath(const TCHAR* Path)
	{
		std::string Out = ToUtf8(Path, Strlen(Path));
		// Working on bytes cannot damage a character, because every byte of a multi-byte UTF-8
		// sequence is 0x80 or above.
		for (char& C : Out)
		{
			if (C == '\\')
			{
				C = '/';
			}
		}
		return Out;
	}

	FString FromOsPath(const std::string& Path)
	{
		std::u16string Wide;
		FromUtf8Lenient(reinterpret_cast<const uint8*>(Path.data()), Path.size(), Wide);
		return ToFString(Wide);
	}

	bool EqualsIgnoreCase(std::u16string_view X, std::u16string_view Y)
	{
		if (X.size() != Y.size())
		{
			return false;
		}
		for (size_t i = 0; i < X.size(); ++i)
		{
			if (ToLowerAscii(X[i]) != ToLowerAscii(Y[i]))
			{
				return false;
			}
		}
		return true;
	}
}
