// Stands in for the outside installer VeskInstallationProgress in tests: it
// installs nothing and writes its arguments, one per line, to the file
// "<its own path>.args" (written beside and renamed over, so a reader never
// sees half of it), then exits 0.
#include "Misc/ProgramFlags.h"

#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

int main(int ArgC, char** ArgV)
{
	FVeskProgramFlags Flags;
	Flags.Program = "VeskInstallationProgress";
	Flags.Usage = "-ProjectRootPath=<dir> -ProjectStartupPath=<file> -ProjectProcessID=<pid> [flags]";
	Flags.About = "The tests' stand-in of the outside installer of the hot update: installs nothing, writes its\n"
				  "arguments one a line to <its own path>.args and exits 0.";
	// A path with blanks may reach it as several words.
	Flags.bWordsAllowed = true;
	Flags.Add("-ResourcesToCopiedCustom=", "the downloaded patch files, relative")
		.Add("-ResourcesToCopied=", "the folder of the downloaded patch files")
		.Add("-ProjectToContentPaks=", "the client's pak folder")
		.Add("-ProjectStartupPath=", "the client program to start again")
		.Add("-ProjectProcessID=", "the client's process, to wait for")
		.Add("-Discards=", "the files to remove, or NONE")
		.Add("-ProjectRootPath=", "the client's project folder")
		.Add("-LinkURL=", "the version server")
		.Add("-RelativePatchs=", "the patch targets, joined by +");
	if (const int Code = Flags.Check(ArgC, ArgV); Code >= 0)
	{
		return Code;
	}
	char Self[4096] = {};
	const ssize_t Len = readlink("/proc/self/exe", Self, sizeof(Self) - 1);
	if (Len <= 0)
	{
		return 1;
	}
	const std::string Record = std::string(Self, size_t(Len)) + ".args";
	const std::string Temp = Record + ".tmp";
	{
		std::ofstream Out(Temp, std::ios::binary | std::ios::trunc);
		for (int I = 1; I < ArgC; ++I)
		{
			Out << ArgV[I] << '\n';
		}
	}
	return std::rename(Temp.c_str(), Record.c_str()) == 0 ? 0 : 1;
}
