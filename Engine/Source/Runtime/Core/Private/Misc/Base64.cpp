/*
 * Converts between bytes and Base64 text, leaving the coding itself to OpenSSL. Decoding checks
 * the text strictly first, then decodes it and cuts off the bytes that stand for padding. The
 * string overloads treat each character as one byte.
 */
#include "Misc/Base64.h"
#include "Misc/MiscText.h"

#include <openssl/evp.h>

#include <string>
#include <vector>

namespace
{
	bool IsAlphabet(TCHAR C)
	{
		return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '+' || C == '/';
	}

	// Checks the text and narrows it to bytes for OpenSSL; returns the number of
	// '=' at the end, or -1 when the text is not Base64.
	int32 Validate(const FString& Source, std::string& OutAscii)
	{
		const int32 Len = Source.Len();
		if (Len % 4 != 0)
		{
			return -1;
		}
		const TCHAR* Text = *Source;
		int32 Padding = 0;
		if (Len > 0 && Text[Len - 1] == '=')
		{
			// Len is a multiple of 4 here, so a non-empty text has at least four characters and
			// Len - 2 is in range.
			Padding = (Text[Len - 2] == '=') ? 2 : 1;
		}
		OutAscii.resize(size_t(Len));
		for (int32 i = 0; i < Len; ++i)
		{
			// '=' is accepted only in the counted tail: "ab=c" fails, and so does "====", where
			// only the last two count as padding.
			if (i < Len - Padding ? !IsAlphabet(Text[i]) : Text[i] != '=')
			{
				return -1;
			}
			OutAscii[size_t(i)] = char(Text[i]);
		}
		return Padding;
	}

	bool DecodeBytes(const FString& Source, std::vector<uint8>& Out)
	{
		std::string Ascii;
		const int32 Padding = Validate(Source, Ascii);
		if (Padding < 0)
		{
			return false;
		}
		Out.clear();
		if (Ascii.empty())
		{
			return true;
		}
		// Four characters give three bytes: "TWE=" decodes to 3, and dropping 1 for the padding
		// leaves the 2 bytes of "Ma".
		const size_t Full = Ascii.size() / 4 * 3;
		std::vector<uint8> Decoded(Full);
		if (EVP_DecodeBlock(Decoded.data(), reinterpret_cast<const unsigned char*>(Ascii.data()), int(Ascii.size())) < 0)
		{
			return false;
		}
		// EVP_DecodeBlock counts the padding as zero bytes.
		Out.assign(Decoded.begin(), Decoded.begin() + std::ptrdiff_t(Full - size_t(Padding)));
		return true;
	}
}

FString FBase64::Encode(const uint8* Source, uint32 Length)
{
	if (Length == 0)
	{
		return FString();
	}
	// EVP_EncodeBlock also writes a terminating zero that its result does not count, hence the
	// extra byte and the resize.
	std::string Out(GetEncodedDataSize(Length) + 1, '\0');
	const int Written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(Out.data()), Source, int(Length));
	Out.resize(size_t(Written > 0 ? Written : 0));
	return VeskText::FromAscii(Out);
}

FString FBase64::Encode(const TArray<uint8>& Source)
{
	return Encode(Source.GetData(), uint32(Source.Num()));
}

FString FBase64::Encode(const FString& Source)
{
	std::vector<uint8> Bytes;
	Bytes.reserve(size_t(Source.Len()));
	const TCHAR* Text = *Source;
	for (int32 i = 0; i < Source.Len(); ++i)
	{
		// Characters above 255 do not fit in a byte and become '?', so such text does not survive
		// a round trip.
		Bytes.push_back(Text[i] < 256 ? uint8(Text[i]) : uint8('?'));
	}
	return Encode(Bytes.data(), uint32(Bytes.size()));
}

bool FBase64::Decode(const FString& Source, TArray<uint8>& Dest)
{
	// Emptied first, so a failed decode leaves no old data behind.
	Dest.Empty();
	std::vector<uint8> Bytes;
	if (!DecodeBytes(Source, Bytes))
	{
		return false;
	}
	if (!Bytes.empty())
	{
		Dest.Append(Bytes.data(), int32(Bytes.size()));
	}
	return true;
}

bool FBase64::Decode(const FString& Source, FString& Dest)
{
	// Dest must not be the same string as Source, as it is emptied before Source is read.
	Dest.Empty();
	std::vector<uint8> Bytes;
	if (!DecodeBytes(Source, Bytes))
	{
		return false;
	}
	// Each byte becomes one character of the same value; UTF-8 sequences are not combined.
	std::u16string Wide(Bytes.begin(), Bytes.end());
	Dest = VeskText::ToFString(Wide);
	return true;
}
