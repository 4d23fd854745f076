// The client program: the engine loop over the project folder (-ProjectDir=,
// else the folder above Binaries/Linux), headless, until it is told to quit.
#include "LaunchEngineLoop.h"

int main(int ArgC, char** ArgV)
{
	return VeskEngineMain(ArgC, ArgV);
}
