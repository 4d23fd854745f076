/*
 * Checks a command line against a table of declared flags and turns the outcome into an exit code.
 * The Add calls fill the table and return the object, so they can be chained. Check looks for a
 * help request first and prints the text built from the table; otherwise it reports the first
 * argument that FirstUnknown rejects. Matches decides whether an argument fits a table entry, and
 * the earliest fitting entry wins.
 */
#include "Misc/ProgramFlags.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

namespace
{
	bool IsHelp(const std::string& Arg)
	{
		return Arg == "--help" || Arg == "-help" || Arg == "-h" || Arg == "-?";
	}

	// "-Name=" flags: the text of Arg up to and with its '='.
	bool Matches(const FVeskProgramFlag& Flag, const std::string& Arg)
	{
		// Names starting with "--" must match exactly, others ignore case: "-Log" accepts "-log",
		// but "--log" does not accept "--Log". Names ending in '=' ignore case in both styles.
		const bool bEngineStyle = Flag.Name.rfind("--", 0) != 0;
		if (!Flag.Name.empty() && Flag.Name.back() == '=')
		{
			return Arg.size() >= Flag.Name.size() && strncasecmp(Arg.c_str(), Flag.Name.c_str(), Flag.Name.size()) == 0;
		}
		return bEngineStyle ? strcasecmp(Arg.c_str(), Flag.Name.c_str()) == 0 : Arg == Flag.Name;
	}
}

FVeskProgramFlags& FVeskProgramFlags::Add(std::string Name, std::string Help, bool bNextValue)
{
	Flags.push_back(FVeskProgramFlag{std::move(Name), std::move(Help), bNextValue});
	return *this;
}

FVeskProgramFlags& FVeskProgramFlags::Add(const std::vector<FVeskProgramFlag>& More)
{
	Flags.insert(Flags.end(), More.begin(), More.end());
	return *this;
}

std::string FVeskProgramFlags::HelpText() const
{
	std::string Text = "usage: ";
	Text += Program;
	if (!Usage.empty())
	{
		Text += ' ';
		Text += Usage;
	}
	Text += '\n';
	if (!About.empty())
	{
		Text += '\n';
		Text += About;
		Text += '\n';
	}
	Text += "\nflags:\n";
	// 6 is the length of "--help", the row added last, and the 8 below that of " <value>". Width
	// thus covers every printed name, and the padding count in Line cannot drop below 2.
	size_t Width = 6;
	for (const FVeskProgramFlag& Flag : Flags)
	{
		Width = std::max(Width, Flag.Name.size() + (Flag.bNextValue ? 8 : 0));
	}
	auto Line = [&](const std::string& Name, const std::string& Help) {
		Text += "  ";
		Text += Name;
		Text.append(Width + 2 - Name.size(), ' ');
		Text += Help;
		Text += '\n';
	};
	for (const FVeskProgramFlag& Flag : Flags)
	{
		Line(Flag.bNextValue ? Flag.Name + " <value>" : Flag.Name, Flag.Help);
	}
	Line("--help", "prints this text and exits");
	return Text;
}

std::string FVeskProgramFlags::FirstUnknown(int ArgC, const char* const* ArgV) const
{
	for (int Index = 1; Index < ArgC; ++Index)
	{
		// A null entry counts as an empty argument, which passes only where plain words are
		// allowed.
		const std::string Arg = ArgV[Index] ? ArgV[Index] : "";
		if (Arg.empty() || Arg[0] != '-')
		{
			if (bWordsAllowed)
			{
				continue;
			}
			std::string Message = "unexpected argument '";
			Message += Arg;
			Message += '\'';
			return Message;
		}
		const FVeskProgramFlag* Known = nullptr;
		for (const FVeskProgramFlag& Flag : Flags)
		{
			if (Matches(Flag, Arg))
			{
				Known = &Flag;
				break;
			}
		}
		if (!Known)
		{
			return "unknown flag " + Arg;
		}
		if (Known->bNextValue)
		{
			if (Index + 1 >= ArgC)
			{
				return "missing value after " + Arg;
			}
			// Steps over the value, so one that starts with '-' is not judged as a flag.
			++Index;
		}
	}
	return std::string();
}

// Returns 0 after printing help, 2 after reporting a bad argument and -1 when the program should
// carry on. Help wins wherever it stands, even behind an unknown flag.
int FVeskProgramFlags::Check(int ArgC, const char* const* ArgV) const
{
	for (int Index = 1; Index < ArgC; ++Index)
	{
		if (ArgV[Index] && IsHelp(ArgV[Index]))
		{
			std::fputs(HelpText().c_str(), stdout);
			std::fflush(stdout);
			return 0;
		}
	}
	const std::string Unknown = FirstUnknown(ArgC, ArgV);
	if (!Unknown.empty())
	{
		std::fprintf(stderr, "%s: %s (%s --help lists the flags)\n", Program.c_str(), Unknown.c_str(), Program.c_str());
		return 2;
	}
	return -1;
}
