// MirevoLocalServer -Log -LocalPort=<port> [-ProjectDir=<dir>]
#include "Mirevo/MirevoLocalServerMain.h"

int main(int ArgC, char** ArgV)
{
	return MirevoLocalServer::Run(ArgC, ArgV);
}
