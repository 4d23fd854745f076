// How the driver writes what it saw: UTF-8 and back, seconds, one-line quotes.
#pragma once

#include "CoreMinimal.h"

#include <cstdio>
#include <string>

namespace ZARUDriver
{
	inline std::string Utf8(const FString& Text) { return VeskStringToUtf8(Text); }
	inline FString Wide(const std::string& Text) { return VeskUtf8ToString(Text); }

	inline std::string Seconds(double Value)
	{
		char Text[32];
		std::snprintf(Text, sizeof(Text), "%.1f", Value);
		return Text;
	}

	// Line breaks of an answer shown as \n, so each fact stays on its line.
	inline std::string OneLine(const std::string& Text)
	{
		std::string Out;
		for (char C : Text)
		{
			if (C == '\n')
			{
				Out += "\\n";
			}
			else if (C != '\r')
			{
				Out.push_back(C);
			}
		}
		return Out;
	}

	// Shown without the blanks and line breaks around it.
	inline std::string Trimmed(const std::string& Text)
	{
		const size_t First = Text.find_first_not_of(" \t\r\n");
		return First == std::string::npos ? std::string() : Text.substr(First, Text.find_last_not_of(" \t\r\n") - First + 1);
	}

	inline std::string Quoted(const std::string& Text)
	{
		std::string Out(1, '"');
		Out += OneLine(Trimmed(Text));
		Out += '"';
		return Out;
	}
}
