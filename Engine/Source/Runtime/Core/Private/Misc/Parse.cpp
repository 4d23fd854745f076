/*
 * Finds "Key=value" pairs and "-switch" words in a line of text. The Value overloads and Bool all
 * get the raw text from one helper and differ only in how they convert it, while Param does its
 * own scan for whole words. A result of true means that the key was found, not that its text was a
 * valid number. When the key is missing, the caller's variable keeps its value, so it can hold a
 * default beforehand.
 */
#include "Misc/Parse.h"
#include "Misc/CString.h"
#include "Misc/MiscText.h"
#include "UObject/NameTypes.h"

#include <string>

namespace
{
	// A prefix test: text after Match is ignored. The end of At is checked at each step, so a
	// short stream fails without being read past its terminator.
	bool MatchesAt(const TCHAR* At, const TCHAR* Match)
	{
		for (; *Match; ++At, ++Match)
		{
			if (*At == 0 || FChar::ToLower(*At) != FChar::ToLower(*Match))
			{
				return false;
			}
		}
		return true;
	}

	// First case-insensitive occurrence of Match that does not follow a letter or
	// digit, optionally ignoring text between double quotes.
	const TCHAR* FindWord(const TCHAR* Stream, const TCHAR* Match, bool bSkipQuoted)
	{
		if (!Stream || !Match || !*Match)
		{
			return nullptr;
		}
		bool bInQuotes = false;
		bool bAfterAlnum = false;
		for (const TCHAR* P = Stream; *P; ++P)
		{
			// The word rule keeps "Map=" from matching inside "BigMap=1", while in "(X=1,Y=2)"
			// both "X=" and "Y=" are found.
			if (!(bSkipQuoted && bInQuotes) && !bAfterAlnum && MatchesAt(P, Match))
			{
				return P;
			}
			if (*P == '"')
			{
				bInQuotes = !bInQuotes;
			}
			bAfterAlnum = VeskText::IsAlnum(*P);
		}
		return nullptr;
	}

	// The value starts right after Match, so Match has to include the '='. With bStopOnSeparator,
	// "X=" in "(X=1,Y=2)" gives "1" and "Y=" gives "2". An empty value still counts as found.
	bool ValueText(const TCHAR* Stream, const TCHAR* Match, std::u16string& Out, bool bStopOnSeparator)
	{
		const TCHAR* Found = FindWord(Stream, Match, true);
		if (!Found)
		{
			return false;
		}
		const TCHAR* Start = Found + FCString::Strlen(Match);
		Out.clear();
		if (*Start == '"')
		{
			// Spaces, commas and brackets are kept inside quotes. The value ends at the next
			// quote, with no escape for one, or at the end of the stream.
			for (const TCHAR* P = Start + 1; *P && *P != '"'; ++P)
			{
				Out.push_back(*P);
			}
			return true;
		}
		for (const TCHAR* P = Start; *P; ++P)
		{
			if (*P == ' ' || *P == '\r' || *P == '\n' || *P == '\t' || (bStopOnSeparator && (*P == ',' || *P == ')')))
			{
				break;
			}
			Out.push_back(*P);
		}
		return true;
	}
}

bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, FString& Value, bool bShouldStopOnSeparator)
{
	std::u16string Text;
	if (!ValueText(Stream, Match, Text, bShouldStopOnSeparator))
	{
		return false;
	}
	Value = VeskText::ToFString(Text);
	return true;
}

bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, int32& Value)
{
	std::u16string Text;
	if (!ValueText(Stream, Match, Text, true))
	{
		return false;
	}
	Value = FCString::Atoi(Text.c_str());
	return true;
}

bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, uint32& Value)
{
	std::u16string Text;
	if (!ValueText(Stream, Match, Text, true))
	{
		return false;
	}
	const uint64 Wide = FCString::Strtoui64(Text.c_str(), nullptr, 10);
	// Read as 64 bits first so that large values clamp instead of wrapping: 4294967296 gives
	// 4294967295, not 0.
	Value = Wide > MAX_uint32 ? MAX_uint32 : uint32(Wide);
	return true;
}

bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, int64& Value)
{
	std::u16string Text;
	if (!ValueText(Stream, Match, Text, true))
	{
		return false;
	}
	Value = FCString::Atoi64(Text.c_str());
	return true;
}

bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, uint64& Value)
{
	std::u16string Text;
	if (!ValueText(Stream, Match, Text, true))
	{
		return false;
	}
	Value = FCString::Strtoui64(Text.c_str(), nullptr, 10);
	return true;
}

bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, float& Value)
{
	std::u16string Text;
	if (!ValueText(Stream, Match, Text, true))
	{
		return false;
	}
	Value = FCString::Atof(Text.c_str());
	return true;
}

bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, double& Value)
{
	std::u16string Text;
	if (!ValueText(Stream, Match, Text, true))
	{
		return false;
	}
	Value = FCString::Atod(Text.c_str());
	return true;
}

bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, FName& Name)
{
	std::u16string Text;
	if (!ValueText(Stream, Match, Text, true))
	{
		return false;
	}
	Name = FName(Text.c_str());
	return true;
}

bool FParse::Bool(const TCHAR* Stream, const TCHAR* Match, bool& OnOff)
{
	std::u16string Text;
	if (!ValueText(Stream, Match, Text, true))
	{
		return false;
	}
	OnOff = FCString::ToBool(Text.c_str());
	return true;
}

bool FParse::Param(const TCHAR* Stream, const TCHAR* Param)
{
	if (!Stream || !Param || !*Param)
	{
		return false;
	}
	const int32 ParamLen = FCString::Strlen(Param);
	for (const TCHAR* P = Stream; *P; ++P)
	{
		// A switch must open the stream or follow white space, so the '-' inside "a-log" does not
		// start one. Quotes are not tracked here, unlike in the Value lookups.
		if ((*P == '-' || *P == '/') && (P == Stream || VeskText::IsSpace(P[-1])) && MatchesAt(P + 1, Param))
		{
			// In range because MatchesAt has just seen ParamLen characters after the dash. Testing
			// this one keeps "-log" from matching "-logfile" or "-log=1".
			const TCHAR End = P[1 + ParamLen];
			if (End == 0 || VeskText::IsSpace(End))
			{
				return true;
			}
		}
	}
	return false;
}
