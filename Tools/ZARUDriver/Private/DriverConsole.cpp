#include "DriverConsole.h"

namespace ZARUDriver
{
	void FConsole::Line(const std::string& Text)
	{
		EndStream();
		std::fprintf(Out, "%s\n", Text.c_str());
		std::fflush(Out);
	}

	void FConsole::Stream(const std::string& Lead, const std::string& Piece)
	{
		if (!bStreamOpen)
		{
			std::fputs(Lead.c_str(), Out);
			bStreamOpen = true;
		}
		std::fputs(Piece.c_str(), Out);
		std::fflush(Out);
	}

	void FConsole::EndStream()
	{
		if (bStreamOpen)
		{
			std::fputs("\n", Out);
			std::fflush(Out);
			bStreamOpen = false;
		}
	}
}
