// The client program: the engine loop over the project folder (-ProjectDir=,
// else the folder above Binaries/Linux), headless, until it is told to quit.
#include "LaunchEngineLoop.h"

int main(int ArgC, char** ArgV)
{
	FVeskProgramFlags Flags;
	Flags.Program = "ZARU";
	Flags.Usage = "[-ProjectDir=<dir>] [flags]";
	Flags.About = "The client: login screen, chat screen and save slots, headless. It waits for a person to sign in\n"
				  "(ZARUDriver plays that person through a session script). It logs to <project>/Saved/Logs/ZARU.log.";
	Flags.Add(VeskEngineProgramFlags());
	if (const int Code = Flags.Check(ArgC, ArgV); Code >= 0)
	{
		return Code;
	}
	return VeskEngineMain(ArgC, ArgV);
}
