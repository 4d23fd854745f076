/*
 * Turns script text into a list of steps and reports errors by line number. Each line is trimmed,
 * its first word is looked up in a table of step names, and the rest is read by the rules of that
 * kind, either as free text or as quoted words. A line that fails adds an error and parsing goes
 * on, so one pass finds them all. Checking the files that steps name is a separate pass over the
 * parsed script, which also rewrites their paths.
 */
#include "DriverScript.h"
#include "TutoriaScript.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <strings.h>

namespace ZARUDriver
{
	namespace
	{
		std::string Trim(const std::string& Text)
		{
			const char* Blanks = " \t\r\n";
			const size_t First = Text.find_first_not_of(Blanks);
			if (First == std::string::npos)
			{
				return std::string();
			}
			const size_t Last = Text.find_last_not_of(Blanks);
			return Text.substr(First, Last - First + 1);
		}

		// A finite number of seconds >= 0.
		bool ParseSeconds(const std::string& Word, double& Out)
		{
			if (Word.empty())
			{
				return false;
			}
			// strtod reports a range error through errno but does not reset it on success, so an
			// older error would otherwise be taken for this one.
			errno = 0;
			char* End = nullptr;
			const double Value = std::strtod(Word.c_str(), &End);
			// End must have reached the closing null, so "1.5" passes and "5s" does not. strtod
			// also accepts "inf" and "nan", which isfinite turns away.
			if (errno != 0 || End == Word.c_str() || *End != '\0' || !std::isfinite(Value) || Value < 0)
			{
				return false;
			}
			Out = Value;
			return true;
		}

		struct FKindName
		{
			EStepKind Kind;
			const char* Name;
		};
		// Read in both directions: ParseLine goes from name to kind, StepName from kind to name. A
		// kind without an entry here cannot be written in a script, and StepName gives "?" for it.
		constexpr FKindName KindNames[] = {
			{EStepKind::Login, "login"},
			{EStepKind::WaitScreen, "wait-screen"},
			{EStepKind::Wait, "wait"},
			{EStepKind::WaitReady, "wait-ready"},
			{EStepKind::WaitUpdate, "wait-update"},
			{EStepKind::Speaking, "speaking"},
			{EStepKind::Ask, "ask"},
			{EStepKind::Voice, "voice"},
			{EStepKind::WaitAnswer, "wait-answer"},
			{EStepKind::Close, "close"},
			{EStepKind::Say, "say"},
			{EStepKind::Capture, "capture"},
			{EStepKind::HttpPut, "http-put"},
			{EStepKind::HttpGet, "http-get"},
			{EStepKind::Quit, "quit"},
			{EStepKind::Tutoria, "tutoria"},
			{EStepKind::Vendor, "vendor"},
		};
	}

	const char* StepName(EStepKind Kind)
	{
		for (const FKindName& Entry : KindNames)
		{
			if (Entry.Kind == Kind)
			{
				return Entry.Name;
			}
		}
		return "?";
	}

	// Quotes may open and close inside a word, so ab"c d" is the one word abc d. When a quote
	// stays open the result is false, and Words may already hold the words before it.
	bool SplitWords(const std::string& Line, std::vector<std::string>& Words)
	{
		Words.clear();
		std::string Word;
		bool bInWord = false;
		bool bQuoted = false;
		for (size_t I = 0; I < Line.size(); ++I)
		{
			const char C = Line[I];
			if (bQuoted)
			{
				if (C == '\\' && I + 1 < Line.size() && (Line[I + 1] == '"' || Line[I + 1] == '\\'))
				{
					Word.push_back(Line[++I]);
				}
				else if (C == '"')
				{
					bQuoted = false;
				}
				else
				{
					Word.push_back(C);
				}
				continue;
			}
			if (C == ' ' || C == '\t' || C == '\r' || C == '\n')
			{
				if (bInWord)
				{
					Words.push_back(Word);
					Word.clear();
					bInWord = false;
				}
				continue;
			}
			// Set before the quote is looked at, so that "" gives an empty word instead of none.
			bInWord = true;
			if (C == '"')
			{
				bQuoted = true;
			}
			else
			{
				Word.push_back(C);
			}
		}
		if (bQuoted)
		{
			return false;
		}
		if (bInWord)
		{
			Words.push_back(Word);
		}
		return true;
	}

	namespace
	{
		// The commands of the chat screen's command box, matched as it does (ignoring case).
		bool IsChatCommand(const std::string& Command)
		{
			for (const char* Known : {"/Chat:", "/Chat Context:", "/Image:"})
			{
				if (strcasecmp(Command.c_str(), Known) == 0)
				{
					return true;
				}
			}
			return false;
		}

		// vendor <what> ...: a text runs to the end of the line, as with ask.
		bool ParseVendor(const std::string& Rest, FStep& Step, std::string& Error)
		{
			const size_t WhatEnd = Rest.find_first_of(" \t");
			// Without a blank WhatEnd is npos, and substr then takes the whole of Rest.
			const std::string What = Rest.substr(0, WhatEnd);
			std::string Tail = WhatEnd == std::string::npos ? std::string() : Trim(Rest.substr(WhatEnd));
			// No vendor form reads a time of its own, so this default is the bound of each of
			// them.
			Step.Seconds = DefaultVendorTimeout;
			if (What == "chat" || What == "tts")
			{
				if (Tail.empty())
				{
					Error = "vendor " + What + " needs a text";
					return false;
				}
				// The text does not go through SplitWords, so its quotes and inner blanks stay as
				// written.
				Step.Args = {What, Tail};
				return true;
			}
			if (What == "combo")
			{
				const size_t ModeEnd = Tail.find_first_of(" \t");
				const std::string Mode = Tail.substr(0, ModeEnd);
				const std::string Text = ModeEnd == std::string::npos ? std::string() : Trim(Tail.substr(ModeEnd));
				if ((Mode != "chat-tts-atl" && Mode != "tts-atl" && Mode != "chat-tts") || Text.empty())
				{
					Error = "vendor combo takes a mode (chat-tts-atl, tts-atl or chat-tts) and a text";
					return false;
				}
				// "vendor combo tts-atl Hello there" gives the three arguments combo, tts-atl and
				// "Hello there".
				Step.Args = {What, Mode, Text};
				return true;
			}
			std::vector<std::string> Words;
			if (!SplitWords(Tail, Words))
			{
				Error = "a quote is not closed";
				return false;
			}
			// The file is optional, so Args has one or two entries; StepFile tells by the size
			// whether there is a file. A path with blanks needs quotes to count as one word.
			if ((What == "lipsync" || What == "stream") && Words.size() <= 1)
			{
				Step.Args = {What};
				Step.Args.insert(Step.Args.end(), Words.begin(), Words.end());
				return true;
			}
			if (What == "reset-chat" && Words.empty())
			{
				Step.Args = {What};
				return true;
			}
			Error = "vendor takes chat <text>, tts <text>, combo <mode> <text>, lipsync [wav-file], stream [wav-file] or reset-chat";
			return false;
		}

		// One line that is neither blank nor a comment.
		bool ParseLine(const std::string& Source, FStep& Step, std::string& Error)
		{
			const size_t NameEnd = Source.find_first_of(" \t");
			const std::string Name = Source.substr(0, NameEnd);
			const std::string Rest = NameEnd == std::string::npos ? std::string() : Trim(Source.substr(NameEnd));
			bool bKnown = false;
			for (const FKindName& Entry : KindNames)
			{
				if (Name == Entry.Name)
				{
					Step.Kind = Entry.Kind;
					bKnown = true;
				}
			}
			if (!bKnown)
			{
				Error = "unknown step '" + Name + "'";
				return false;
			}

			// Ask and vendor are taken out before SplitWords runs, because a free text may hold a
			// single quote mark, as in: a 5" screen. SplitWords would refuse it as not closed.
			if (Step.Kind == EStepKind::Ask)
			{
				// The command is everything up to its colon, blanks included ("/Chat Context:").
				const size_t Colon = Rest.find(':');
				if (Rest.empty() || Rest[0] != '/' || Colon == std::string::npos)
				{
					Error = "ask needs a command such as /Chat: and a text";
					return false;
				}
				// The colon stays part of the command, since the known commands are compared with
				// theirs. Only the first one splits: "/Image: a sign: stop" gives "/Image:" and "a
				// sign: stop".
				const std::string Command = Rest.substr(0, Colon + 1);
				if (!IsChatCommand(Command))
				{
					Error = "unknown command '" + Command + "' (the chat screen knows /Chat:, /Chat Context: and /Image:)";
					return false;
				}
				const std::string Text = Trim(Rest.substr(Colon + 1));
				if (Text.empty())
				{
					Error = "ask " + Command + " needs a text";
					return false;
				}
				Step.Args = {Command, Text};
				return true;
			}

			if (Step.Kind == EStepKind::Vendor)
			{
				return ParseVendor(Rest, Step, Error);
			}

			std::vector<std::string> Words;
			if (!SplitWords(Rest, Words))
			{
				Error = "a quote is not closed";
				return false;
			}
			// Fixed words first, then an optional bound.
			auto Arguments = [&](size_t Fixed, bool bBound, double Default) -> bool {
				// With one fixed word and a bound, one or two words pass: "wait-screen Foo" takes
				// the default, "wait-screen Foo 5" waits up to 5 seconds. Without a bound the
				// count must match exactly.
				if (Words.size() < Fixed || Words.size() > Fixed + (bBound ? 1 : 0))
				{
					std::ostringstream Text;
					Text << Name << " takes " << Fixed << (bBound ? " or " + std::to_string(Fixed + 1) : std::string()) << " word(s), not " << Words.size();
					Error = Text.str();
					return false;
				}
				Step.Args.assign(Words.begin(), Words.begin() + (std::ptrdiff_t)Fixed);
				// The default goes in first; ParseSeconds overwrites it only when it succeeds.
				Step.Seconds = Default;
				if (Words.size() > Fixed && !ParseSeconds(Words[Fixed], Step.Seconds))
				{
					Error = "'" + Words[Fixed] + "' is not a number of seconds";
					return false;
				}
				return true;
			};
			switch (Step.Kind)
			{
			case EStepKind::Login:
				return Arguments(2, false, DefaultLoginTimeout);
			case EStepKind::WaitScreen:
				return Arguments(1, true, DefaultScreenTimeout);
			case EStepKind::Wait:
			case EStepKind::Capture:
				// The length is required here and has no default. It goes to Seconds, and Args
				// stays empty.
				if (Words.size() != 1 || !ParseSeconds(Words[0], Step.Seconds))
				{
					Error = std::string(StepName(Step.Kind)) + " takes a number of seconds";
					return false;
				}
				return true;
			case EStepKind::WaitReady:
				return Arguments(0, true, DefaultReadyTimeout);
			case EStepKind::WaitUpdate:
				return Arguments(0, true, DefaultUpdateTimeout);
			case EStepKind::Speaking:
				if (Words.size() != 1 || (Words[0] != "on" && Words[0] != "off"))
				{
					Error = "speaking takes on or off";
					return false;
				}
				Step.bOn = Words[0] == "on";
				return true;
			case EStepKind::Voice:
				return Arguments(1, true, DefaultVoiceTimeout);
			case EStepKind::WaitAnswer:
				return Arguments(0, true, DefaultAnswerTimeout);
			case EStepKind::Close:
				return Arguments(0, true, DefaultCloseTimeout);
			case EStepKind::Say:
				return Arguments(1, true, DefaultSayTimeout);
			case EStepKind::HttpPut:
			case EStepKind::HttpGet:
				return Arguments(2, true, DefaultHttpTimeout);
			case EStepKind::Quit:
				return Arguments(0, false, 0.0);
			case EStepKind::Tutoria:
				return ParseTutoriaStep(Words, Step, Error);
			// Both kinds have returned above; these cases only complete the switch.
			case EStepKind::Ask:
			case EStepKind::Vendor:
				break;
			}
			return true;
		}
	}

	bool ParseScript(const std::string& Text, FScript& Out, FParseError& Error)
	{
		std::vector<FParseError> Errors;
		// The whole text is parsed even when an early line fails, so Out holds the steps that did
		// parse although the result is false.
		ParseWholeScript(Text, Out, Errors);
		if (!Errors.empty())
		{
			// Errors are added in line order, so the front one belongs to the earliest bad line.
			Error = Errors.front();
			return false;
		}
		return true;
	}

	// The pointer leads into the step's own Args, which lets CheckScriptFiles replace the path in
	// place. It holds only as long as Args is not changed.
	std::string* StepFile(FStep& Step)
	{
		const bool bVoice = Step.Kind == EStepKind::Voice && !Step.Args.empty();
		// A lipsync or stream step without a file has one argument and gives null.
		const bool bVendorFile = Step.Kind == EStepKind::Vendor && Step.Args.size() == 2 && (Step.Args[0] == "lipsync" || Step.Args[0] == "stream");
		const bool bComments = Step.Kind == EStepKind::Tutoria && Step.Args.size() == 2 && Step.Args[0] == "comments";
		if (bVoice)
		{
			return &Step.Args[0];
		}
		return bVendorFile || bComments ? &Step.Args[1] : nullptr;
	}

	void CheckScriptFiles(FScript& Script, const std::string& Folder, std::vector<FParseError>& Errors)
	{
		namespace fs = std::filesystem;
		for (FStep& Step : Script.Steps)
		{
			std::string* File = StepFile(Step);
			if (!File)
			{
				continue;
			}
			fs::path Path(*File);
			// With the folder /s, "a/../b.wav" is stored back in the step as /s/b.wav.
			if (Path.is_relative())
			{
				Path = fs::path(Folder) / Path;
			}
			*File = Path.lexically_normal().string();
			// With an error code the check gives false for a path it cannot examine, where the
			// other overload would throw.
			std::error_code Error;
			if (!fs::is_regular_file(Path, Error))
			{
				// The step stays in the script; only the error tells that its file is absent.
				Errors.push_back(FParseError{Step.Line, "the file " + *File + " does not exist"});
			}
		}
	}

	void ParseWholeScript(const std::string& Text, FScript& Out, std::vector<FParseError>& Errors)
	{
		// Steps are replaced, but Errors is only added to, so a caller can gather several checks
		// in one list.
		Out.Steps.clear();
		std::istringstream Lines(Text);
		std::string Raw;
		int LineNumber = 0;
		while (std::getline(Lines, Raw))
		{
			// Counted before blank and comment lines are skipped, so the number matches the line
			// in an editor.
			++LineNumber;
			const std::string Source = Trim(Raw);
			// Source is trimmed already, so an indented '#' starts a comment too.
			if (Source.empty() || Source[0] == '#')
			{
				continue;
			}
			FStep Step;
			Step.Line = LineNumber;
			Step.Source = Source;
			std::string Message;
			if (!ParseLine(Source, Step, Message))
			{
				Errors.push_back(FParseError{LineNumber, Message});
				continue;
			}
			Out.Steps.push_back(std::move(Step));
		}
	}
}
