// Fuzz target for the string code that reads outside text: UTF-8 and UTF-16
// decoding, number scanning and the search/split/replace family.
#include "Containers/StringConv.h"
#include "Containers/UnrealString.h"
#include "Misc/CString.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8* Data, size_t Size)
{
	const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);

	// Decoding any bytes gives valid UTF-16 that survives a round trip unchanged.
	const FString Decoded = VeskUtf8ToString(Bytes);
	const std::string Encoded = VeskStringToUtf8(Decoded);
	if (!VeskUtf8ToString(Encoded).Equals(Decoded, ESearchCase::CaseSensitive))
	{
		std::abort();
	}

	// The same bytes as UTF-16 code units: only lone surrogates may change.
	std::u16string Units(Size / 2, u'\0');
	std::memcpy(Units.data(), Data, Units.size() * 2);
	const std::string Narrow = VeskStringToUtf8(FString(std::u16string_view(Units)));
	const FString Wide = VeskUtf8ToString(Narrow);
	if (Wide.Len() != static_cast<int32>(Units.size()) && Units.find(u'\0') == std::u16string::npos)
	{
		std::abort();
	}

	// Number scanning stops inside the string.
	const int32 Base = Size ? (Data[0] % 38) : 10;
	TCHAR* End = nullptr;
	FCString::Strtoi64(*Decoded, &End, Base);
	if (End < *Decoded || End > *Decoded + Decoded.Len())
	{
		std::abort();
	}
	FCString::Strtoui64(*Decoded, &End, Base);
	FCString::Atoi(*Decoded);
	FCString::Atod(*Decoded);

	// Searching with the first few characters as the needle.
	const FString Needle = Decoded.Left(Size ? Data[0] % 4 : 0);
	FString Left;
	FString Right;
	if (Decoded.Split(Needle, &Left, &Right) && Left.Len() + Needle.Len() + Right.Len() != Decoded.Len())
	{
		std::abort();
	}
	TArray<FString> Pieces;
	Decoded.ParseIntoArray(Pieces, *Needle, Size % 2 == 0);
	const FString Replaced = Decoded.Replace(*Needle, TEXT("<>"), Size % 3 ? ESearchCase::IgnoreCase : ESearchCase::CaseSensitive);
	Decoded.Find(*Needle, ESearchCase::IgnoreCase, ESearchDir::FromEnd, Size % 7);
	Decoded.TrimStartAndEnd().ToUpper().Reverse();
	return 0;
}
