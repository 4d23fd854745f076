// What a user reads of a session: plain lines, and the answer as it grows.
// On a terminal the answer is one line rewritten as it grows (its newest part
// when it is wider than the terminal); on a pipe or in a file each piece is
// written as it arrives, on one line.
#pragma once

#include <cstdio>
#include <string>

namespace ZARUDriver
{
	class FConsole
	{
	public:
		// A terminal when Out is one (isatty), with its width.
		explicit FConsole(FILE* InOut);
		FConsole(FILE* InOut, bool bInTerminal, int InWidth) : Out(InOut), bTerminal(bInTerminal), Width(InWidth) {}

		void Line(const std::string& Text);
		// Appends to the open answer line, opening it with Lead when needed.
		void Stream(const std::string& Lead, const std::string& Piece);
		void EndStream();

	private:
		FILE* Out;
		bool bTerminal = false;
		int Width = 80;
		bool bStreamOpen = false;
		// The open answer line on a terminal: its lead and all of its text so far.
		std::string StreamLead;
		std::string Streamed;
	};
}
