// UTF-8 bridges between FString and the parser.
#pragma once

#include "CoreMinimal.h"

#include <string>
#include <string_view>

namespace VeskJson
{
	// Unpaired surrogates become U+FFFD, so the parser always sees valid UTF-8.
	inline std::string StringToUtf8(const FString& Text)
	{
		std::string Out;
		VeskStringConv::Utf16ToUtf8(*Text, Text.Len(), Out);
		return Out;
	}

	inline FString Utf8ToString(std::string_view Utf8) { return VeskUtf8ToString(Utf8); }
}
