/*
 * Checks the words of one step against the form its first word asks for, then fills Step.Args with
 * them and Step.Seconds or Step.bOn with the number or switch. The first word stays in Args, so
 * operands start at Args[1]. A refusal sets Error and returns false, and Step may then be partly
 * filled.
 */
#include "TutoriaScript.h"

#include <cstdlib>

namespace ZARUDriver
{
	namespace
	{
		// The whole text has to be a number: strtod must stop at the final null, so "1.5" passes
		// and "1.5x" does not. Out is written even on refusal.
		bool ParseNumber(const std::string& Text, double& Out)
		{
			char* End = nullptr;
			Out = std::strtod(Text.c_str(), &End);
			return !Text.empty() && End && *End == 0;
		}
	}

	bool ParseTutoriaStep(const std::vector<std::string>& Words, FStep& Step, std::string& Error)
	{
		if (Words.empty())
		{
			Error = "tutoria needs what to do: open, video, play, pause, seek, speed, volume, mute, next, previous, comments, comments-shown, comment, watch";
			return false;
		}
		const std::string& What = Words[0];
		const size_t Rest = Words.size() - 1;
		Step.Args = Words;
		auto Needs = [&](size_t Count, const char* Form) {
			if (Rest != Count)
			{
				Error = std::string("tutoria ") + What + " takes " + Form;
				return false;
			}
			return true;
		};
		auto Switch = [&]() {
			if (!Needs(1, "on or off") || (Words[1] != "on" && Words[1] != "off"))
			{
				Error = std::string("tutoria ") + What + " takes on or off";
				return false;
			}
			Step.bOn = Words[1] == "on";
			return true;
		};
		if (What == "open" || What == "video")
		{
			// Fixed is the number of operands that must be there; one more is the bound. "video
			// a.mp4 45" has Rest 2 and Fixed 1, so 45 replaces the default.
			const size_t Fixed = What == "open" ? 0 : 1;
			Step.Seconds = DefaultTutoriaTimeout;
			if (Rest < Fixed || Rest > Fixed + 1 || (Rest == Fixed + 1 && !ParseNumber(Words.back(), Step.Seconds)))
			{
				Error = What == "open" ? "tutoria open takes an optional bound in seconds" : "tutoria video takes a file or URL and an optional bound in seconds";
				return false;
			}
			// Drops the bound once it is in Seconds.
			Step.Args.resize(Fixed + 1);
			return true;
		}
		if (What == "play" || What == "pause" || What == "next" || What == "previous")
		{
			Step.Seconds = DefaultTutoriaTimeout;
			return Needs(0, "no words");
		}
		if (What == "seek" || What == "volume" || What == "watch")
		{
			// Seconds carries the operand whatever its unit: a position, a volume or a duration.
			if (!Needs(1, "a number") || !ParseNumber(Words[1], Step.Seconds) || Step.Seconds < 0)
			{
				Error = std::string("tutoria ") + What + " takes a number that is not negative";
				return false;
			}
			return true;
		}
		if (What == "speed" || What == "comments" || What == "comment")
		{
			return Needs(1, "one word (quote it when it has blanks)");
		}
		if (What == "mute" || What == "comments-shown")
		{
			return Switch();
		}
		Error = "unknown tutoria step '" + What + "'";
		return false;
	}

}
