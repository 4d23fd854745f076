// What a user reads of a session: plain lines, and the answer as it grows.
#pragma once

#include <cstdio>
#include <string>

namespace ZARUDriver
{
	class FConsole
	{
	public:
		explicit FConsole(FILE* InOut) : Out(InOut) {}
		void Line(const std::string& Text);
		// Appends to the open answer line, opening it with Lead when needed.
		void Stream(const std::string& Lead, const std::string& Piece);
		void EndStream();

	private:
		FILE* Out;
		bool bStreamOpen = false;
	};
}
