// Runs VeskEngineMain on the project given with -ProjectDir=, for the tests
// that start the engine loop as a real process.
#include "LaunchEngineLoop.h"

int main(int ArgC, char** ArgV)
{
	FVeskProgramFlags Flags;
	Flags.Program = "LaunchTestHost";
	Flags.Usage = "-ProjectDir=<dir> [flags]";
	Flags.About = "The engine loop alone over a project folder, for tests.";
	Flags.Add(VeskEngineProgramFlags());
	if (const int Code = Flags.Check(ArgC, ArgV); Code >= 0)
	{
		return Code;
	}
	return VeskEngineMain(ArgC, ArgV);
}
