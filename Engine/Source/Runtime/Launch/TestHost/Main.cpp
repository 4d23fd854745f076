// Runs VeskEngineMain on the project given with -ProjectDir=, for the tests
// that start the engine loop as a real process.
#include "LaunchEngineLoop.h"

int main(int ArgC, char** ArgV)
{
	return VeskEngineMain(ArgC, ArgV);
}
