// The flags a program understands, checked once at its start: --help prints
// the usage line and every flag with what it does (exit 0); a flag that is not
// on the list is named on stderr (exit 2), so a misspelt flag never passes
// unnoticed. Values are read as before (FParse on the command line, or the
// program's own loop); this only says which flags exist.
//
//   "-ProjectDir=" takes its value after '=' (matched ignoring case, as FParse does)
//   "-Log"         a switch (ignoring case)
//   "--config"     with bNextValue: the next argument is its value (matched exactly)
//   "--free-ports" a switch (exactly)
#pragma once

#include <string>
#include <vector>

struct FVeskProgramFlag
{
	std::string Name;
	std::string Help;
	// "--name <value>": the argument after it is the value.
	bool bNextValue = false;
};

struct FVeskProgramFlags
{
	// The program's name, as it starts its messages.
	std::string Program;
	// What follows the name on the usage line, e.g. "-ProjectDir=<dir>/ -Script=<file>".
	std::string Usage;
	// A sentence or two on what the program does.
	std::string About;
	std::vector<FVeskProgramFlag> Flags;
	// Arguments that do not start with '-' are allowed (sub-commands, files).
	bool bWordsAllowed = false;

	FVeskProgramFlags& Add(std::string Name, std::string Help, bool bNextValue = false);
	FVeskProgramFlags& Add(const std::vector<FVeskProgramFlag>& More);

	// The whole help text: usage line, about, flags.
	std::string HelpText() const;
	// Empty when every argument is known, else the message naming the first
	// one that is not ("unknown flag -Foo").
	std::string FirstUnknown(int ArgC, const char* const* ArgV) const;
	// -1 when the program goes on; 0 after --help (text on stdout); 2 after
	// an unknown flag (message and a hint to --help on stderr).
	int Check(int ArgC, const char* const* ArgV) const;
};
