/*
 * Keeps one process-wide command line behind a mutex and builds such a line from main's arguments.
 * Set replaces the text and Append adds to it as given, with no separator; both mark the line as
 * initialized, even for null input. BuildFromArgV touches none of this shared state and just
 * returns the joined string.
 */
#include "Misc/CommandLine.h"
#include "Misc/MiscText.h"

#include <cstring>
#include <mutex>
#include <string>

namespace
{
	std::mutex GCommandLineMutex;
	std::u16string GCommandLine;
	bool GCommandLineSet = false;
}

bool FCommandLine::Set(const TCHAR* NewCommandLine)
{
	std::lock_guard<std::mutex> Lock(GCommandLineMutex);
	GCommandLine = NewCommandLine ? NewCommandLine : u"";
	GCommandLineSet = true;
	return true;
}

const TCHAR* FCommandLine::Get()
{
	std::lock_guard<std::mutex> Lock(GCommandLineMutex);
	return GCommandLine.c_str();
}

bool FCommandLine::IsInitialized()
{
	std::lock_guard<std::mutex> Lock(GCommandLineMutex);
	return GCommandLineSet;
}

void FCommandLine::Append(const TCHAR* AppendString)
{
	std::lock_guard<std::mutex> Lock(GCommandLineMutex);
	if (AppendString)
	{
		GCommandLine += AppendString;
	}
	GCommandLineSet = true;
}

FString FCommandLine::BuildFromArgV(const TCHAR* Prefix, int32 ArgC, char** ArgV, const TCHAR* Suffix)
{
	std::u16string Result = Prefix ? Prefix : u"";
	// Starts at 1 because ArgV[0] holds the program name.
	for (int32 i = 1; i < ArgC; ++i)
	{
		if (!ArgV[i])
		{
			continue;
		}
		std::u16string Arg;
		VeskText::FromUtf8Lenient(reinterpret_cast<const uint8*>(ArgV[i]), std::strlen(ArgV[i]), Arg);
		if (Arg.find(u' ') != std::u16string::npos)
		{
			const size_t Equals = Arg.find(u'=');
			// Quotes go after the '=' if the first space follows it: -Map=My Level becomes
			// -Map="My Level", while My Map=1 is quoted whole.
			if (Equals != std::u16string::npos && Arg.find(u' ') > Equals)
			{
				Arg = Arg.substr(0, Equals + 1) + u"\"" + Arg.substr(Equals + 1) + u"\"";
			}
			else
			{
				Arg = u"\"" + Arg + u"\"";
			}
		}
		if (!Result.empty())
		{
			Result += u' ';
		}
		Result += Arg;
	}
	if (Suffix && *Suffix)
	{
		if (!Result.empty())
		{
			Result += u' ';
		}
		Result += Suffix;
	}
	return VeskText::ToFString(Result);
}
