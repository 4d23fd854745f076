/*
 * Turns verb codes into HTTP verbs, percent-encodes URLs and derives a local file name from a URL.
 * Both URL functions work on UTF-8 bytes and share one test for a valid %XX triplet, so they agree
 * on what counts as already encoded. Nothing here changes after start-up.
 */
#include "Core/VeskHTTPMethod.h"

#include "Containers/StringConv.h"

#include <array>
#include <string>

namespace VeskHTTP
{
	const TCHAR* const FormContentType = TEXT("\"application/x-www-form-urlencoded;charset=utf-8\"");
	const TCHAR* const MultipartContentType = TEXT("\"multipart/form-data;charset=utf-8\"");

	namespace
	{
		// One entry per byte value, so any unsigned byte can index the table without a range
		// check. The percent sign is left out because EncodeURL has to look at the bytes after it.
		constexpr std::array<bool, 256> MakeAllowedTable()
		{
			std::array<bool, 256> Table{};
			for (const char C : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-+=_.~:/#@?&"))
			{
				Table[static_cast<unsigned char>(C)] = true;
			}
			return Table;
		}
		constexpr std::array<bool, 256> Allowed = MakeAllowedTable();

		int32 HexDigit(char C)
		{
			if (C >= '0' && C <= '9')
			{
				return C - '0';
			}
			if (C >= 'A' && C <= 'F')
			{
				return C - 'A' + 10;
			}
			if (C >= 'a' && C <= 'f')
			{
				return C - 'a' + 10;
			}
			return -1;
		}

		bool IsTripletAt(const std::string& Bytes, size_t At)
		{
			// The length test precedes the digit tests: "%4" at the end of the text is no triplet,
			// "%41" is. At itself must be a valid index.
			return Bytes[At] == '%' && At + 2 < Bytes.size() && HexDigit(Bytes[At + 1]) >= 0 && HexDigit(Bytes[At + 2]) >= 0;
		}
	}

	FString VerbOf(EVeskHTTPVerbType Type)
	{
		// The cast selects the int32 overload; without it this function would call itself.
		return VerbOf(static_cast<int32>(Type));
	}

	FString VerbOf(int32 Code)
	{
		switch (Code)
		{
		case 1:
			return TEXT("PUT");
		case 2:
			return TEXT("GET");
		case 3:
			return TEXT("DELETE");
		default:
			return TEXT("POST");
		}
	}

	FString EncodeURL(const FString& URL)
	{
		static const char Hex[] = "0123456789ABCDEF";
		const std::string Bytes = VeskStringToUtf8(URL);
		std::string Out;
		Out.reserve(Bytes.size());
		for (size_t At = 0; At < Bytes.size(); ++At)
		{
			const unsigned char Byte = static_cast<unsigned char>(Bytes[At]);
			if (Byte == 0)
			{
				continue;
			}
			// Only the percent sign of a triplet is judged here; its digits are allowed bytes and
			// pass in the next two rounds. "a b%20%zz" becomes "a%20b%20%25zz".
			if (Allowed[Byte] || IsTripletAt(Bytes, At))
			{
				Out.push_back(static_cast<char>(Byte));
			}
			else
			{
				Out.push_back('%');
				Out.push_back(Hex[Byte >> 4]);
				Out.push_back(Hex[Byte & 15]);
			}
		}
		return VeskUtf8ToString(Out);
	}

	FString SaveFileNameOfURL(const FString& URL)
	{
		std::string Bytes = VeskStringToUtf8(URL);
		// Cut before the slash search, so that a slash inside the query cannot be taken for the
		// last path separator.
		const size_t End = Bytes.find_first_of("?#");
		if (End != std::string::npos)
		{
			Bytes.resize(End);
		}
		const size_t LastSlash = Bytes.find_last_of('/');
		const std::string Segment = LastSlash == std::string::npos ? Bytes : Bytes.substr(LastSlash + 1);
		std::string Name;
		for (size_t At = 0; At < Segment.size(); ++At)
		{
			// Decoding follows the split, so an encoded slash lands in Name and is refused below.
			// It is done once: "%252E" becomes "%2E", not a dot.
			if (IsTripletAt(Segment, At))
			{
				Name.push_back(static_cast<char>(HexDigit(Segment[At + 1]) * 16 + HexDigit(Segment[At + 2])));
				At += 2;
			}
			else
			{
				Name.push_back(Segment[At]);
			}
		}
		// The explicit length 4 keeps the zero byte in the search set; a plain C string would end
		// before it.
		if (Name.empty() || Name == "." || Name == ".." || Name.find_first_of(std::string("/\\:\0", 4)) != std::string::npos)
		{
			return FString();
		}
		return VeskUtf8ToString(Name);
	}
}
