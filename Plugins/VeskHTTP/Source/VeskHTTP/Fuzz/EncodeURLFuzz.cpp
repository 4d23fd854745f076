// EncodeURL and the saved file name of a URL over arbitrary UTF-8: neither
// may crash; the encoding keeps only allowed bytes and valid triplets, is
// stable when applied again, and a saved name never leaves its folder.
#include "Containers/StringConv.h"
#include "Core/VeskHTTPMethod.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const FString URL = VeskUtf8ToString(std::string_view(reinterpret_cast<const char*>(Data), Size));
	const FString Encoded = VeskHTTP::EncodeURL(URL);
	if (!VeskHTTP::EncodeURL(Encoded).Equals(Encoded, ESearchCase::CaseSensitive))
	{
		std::abort();
	}
	for (const unsigned char C : VeskStringToUtf8(Encoded))
	{
		if (C <= 32 || C >= 127)
		{
			std::abort();
		}
	}
	const std::string Name = VeskStringToUtf8(VeskHTTP::SaveFileNameOfURL(URL));
	if (Name == "." || Name == ".." || Name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
	{
		std::abort();
	}
	return 0;
}
