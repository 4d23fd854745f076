/*
 * Writes either whole lines or one line that grows piece by piece. A whole line first closes a
 * growing one, so the two never share a row. On a terminal the growing line is kept in memory and
 * redrawn with each piece; elsewhere the pieces are just appended.
 */
#include "DriverConsole.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace ZARUDriver
{
	namespace
	{
		// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "é" is C3 A9 and
		// counts as one.
		size_t CodePoints(const std::string& Text)
		{
			size_t Count = 0;
			for (unsigned char C : Text)
			{
				Count += (C & 0xC0) != 0x80 ? 1 : 0;
			}
			return Count;
		}

		// The last Keep code points of Text.
		std::string Tail(const std::string& Text, size_t Keep)
		{
			size_t Count = CodePoints(Text);
			size_t At = 0;
			while (Count > Keep && At < Text.size())
			{
				++At;
				while (At < Text.size() && ((unsigned char)Text[At] & 0xC0) == 0x80)
				{
					++At;
				}
				--Count;
			}
			return Text.substr(At);
		}
	}

	FConsole::FConsole(FILE* InOut) : Out(InOut)
	{
		const int Fd = fileno(InOut);
		bTerminal = Fd >= 0 && isatty(Fd);
		// Width keeps its default when the size cannot be read or is zero.
		winsize Size{};
		if (bTerminal && ioctl(Fd, TIOCGWINSZ, &Size) == 0 && Size.ws_col > 0)
		{
			Width = Size.ws_col;
		}
	}

	void FConsole::Line(const std::string& Text)
	{
		EndStream();
		std::fprintf(Out, "%s\n", Text.c_str());
		std::fflush(Out);
	}

	void FConsole::Stream(const std::string& Lead, const std::string& Piece)
	{
		if (!bTerminal)
		{
			if (!bStreamOpen)
			{
				std::fputs(Lead.c_str(), Out);
				bStreamOpen = true;
			}
			std::fputs(Piece.c_str(), Out);
			std::fflush(Out);
			return;
		}
		if (!bStreamOpen)
		{
			bStreamOpen = true;
			StreamLead = Lead;
			Streamed.clear();
		}
		Streamed += Piece;
		// The line rewritten from its start; one column stays free so the cursor never wraps.
		const size_t Room = (size_t)Width > CodePoints(StreamLead) + 1 ? (size_t)Width - CodePoints(StreamLead) - 1 : 1;
		// With 80 columns and a lead of 4, Room is 75: the ellipsis takes one column and the last
		// 74 code points follow.
		const std::string Shown = CodePoints(Streamed) > Room ? "…" + Tail(Streamed, Room - 1) : Streamed;
		std::fputs("\r\033[K", Out);
		std::fputs(StreamLead.c_str(), Out);
		std::fputs(Shown.c_str(), Out);
		std::fflush(Out);
	}

	void FConsole::EndStream()
	{
		if (bStreamOpen)
		{
			std::fputs("\n", Out);
			std::fflush(Out);
			bStreamOpen = false;
			Streamed.clear();
		}
	}
}
