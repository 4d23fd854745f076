// The session's console: the streamed answer rewritten on one terminal line,
// or written piece by piece on a pipe.
#include "DriverConsole.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using ZARUDriver::FConsole;

namespace
{
	// Everything written to a console of that kind while Write ran.
	template <typename F>
	std::string Written(bool bTerminal, int Width, F Write)
	{
		FILE* File = std::tmpfile();
		{
			FConsole Console(File, bTerminal, Width);
			Write(Console);
		}
		std::rewind(File);
		std::string Out;
		for (int C; (C = std::fgetc(File)) != EOF;)
		{
			Out.push_back((char)C);
		}
		std::fclose(File);
		return Out;
	}

	void Answer(FConsole& Console)
	{
		Console.Line("> ask");
		for (const char* Piece : {"Hello", "!", " You", " asked", ": Hi."})
		{
			Console.Stream("  streaming: ", Piece);
		}
		Console.Line("  answer: Hello! You asked: Hi.");
	}
}

TEST(DriverConsole, OnAPipeEachPieceIsWrittenAsItArrivesOnOneLine)
{
	EXPECT_EQ(Written(false, 80, Answer), "> ask\n  streaming: Hello! You asked: Hi.\n  answer: Hello! You asked: Hi.\n");
}

TEST(DriverConsole, OnATerminalTheLineIsRewrittenAsTheAnswerGrows)
{
	const std::string Out = Written(true, 80, Answer);
	EXPECT_EQ(Out,
		"> ask\n"
		"\r\033[K  streaming: Hello"
		"\r\033[K  streaming: Hello!"
		"\r\033[K  streaming: Hello! You"
		"\r\033[K  streaming: Hello! You asked"
		"\r\033[K  streaming: Hello! You asked: Hi."
		"\n  answer: Hello! You asked: Hi.\n");
}

TEST(DriverConsole, OnANarrowTerminalTheNewestPartOfTheAnswerShows)
{
	// 20 columns: a 4-column lead, then 15 of the answer (the first an ellipsis), one left free.
	const std::string Out = Written(true, 20, [](FConsole& Console) {
		Console.Stream("  > ", "Grüße aus der ");
		Console.Stream("  > ", "lokalen Wolke.");
	});
	EXPECT_EQ(Out, "\r\033[K  > Grüße aus der \r\033[K  > …lokalen Wolke.");
}
