// Stands in for the outside installer VeskInstallationProgress in tests: it
// installs nothing and writes its arguments, one per line, to the file
// "<its own path>.args" (written beside and renamed over, so a reader never
// sees half of it), then exits 0.
#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

int main(int ArgC, char** ArgV)
{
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
