// The session script of the driver: one step per line, words split at blanks
// ("double quotes" keep blanks inside a word, \" and \\ inside quotes); a
// line whose first mark is '#' is a comment, blank lines are skipped (so a '#'
// inside a question or a password is kept).
//
//   login <account> <password>
//   wait-screen <WidgetClassName> [timeout_s]
//   wait <seconds>
//   wait-ready [timeout_s]
//   wait-update [timeout_s]        the content version check (and update) came to rest
//   speaking on|off
//   ask <command:> <text>          /Chat:, /Chat Context: or /Image:, e.g. ask /Chat Context: What did I ask?
//   voice <wav-file> [timeout_s]   (a relative file is taken from the script's folder)
//   wait-answer [timeout_s]
//   close [timeout_s]
//   http-put <url> <text> [timeout_s]      content's PUT of a text through the HTTP request library
//   http-get <url> <expected> [timeout_s]  content's GET to memory; the body must be <expected>
//   quit
//   tutoria <what> [words]          the tutorial player's steps, see TutoriaSteps.h
//   vendor chat <text> | vendor tts <text> | vendor combo <mode> <text>
//   vendor lipsync [wav-file] | vendor stream [wav-file] | vendor reset-chat
//                                   (the vendor lip-sync service's requests,
//                                   see VendorSteps.h; mode: chat-tts-atl,
//                                   tts-atl or chat-tts)
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ZARUDriver
{
	enum class EStepKind
	{
		Login,
		WaitScreen,
		Wait,
		WaitReady,
		WaitUpdate,
		Speaking,
		Ask,
		Voice,
		WaitAnswer,
		Close,
		Say,
		Capture,
		HttpPut,
		HttpGet,
		Quit,
		// The tutorial player's steps (TutoriaSteps.h): Args[0] says which.
		Tutoria,
		Vendor,
	};

	struct FStep
	{
		EStepKind Kind = EStepKind::Quit;
		int Line = 0;
		// The line as written, comment and outer blanks removed.
		std::string Source;
		// login: account, password; wait-screen: class; ask: command, text; voice: file; say: text;
		// http-put: URL, text; http-get: URL, expected body.
		// vendor: what, then its text, mode and text, or file.
		std::vector<std::string> Args;
		// wait, capture: their length; the others: their bound (seconds of frame time).
		double Seconds = 0.0;
		// speaking on/off.
		bool bOn = false;
	};

	struct FScript
	{
		std::vector<FStep> Steps;
	};

	struct FParseError
	{
		int Line = 0;
		std::string Message;
	};

	// Default bounds of the waiting steps, in seconds.
	constexpr double DefaultLoginTimeout = 60.0;
	constexpr double DefaultScreenTimeout = 60.0;
	constexpr double DefaultReadyTimeout = 90.0;
	constexpr double DefaultUpdateTimeout = 120.0;
	constexpr double DefaultAnswerTimeout = 180.0;
	constexpr double DefaultVoiceTimeout = 60.0;
	constexpr double DefaultCloseTimeout = 30.0;
	constexpr double DefaultSayTimeout = 60.0;
	constexpr double DefaultHttpTimeout = 30.0;
	constexpr double DefaultVendorTimeout = 120.0;

	// The script, or the first error (its line number counts from 1).
	bool ParseScript(const std::string& Text, FScript& Out, FParseError& Error);
	// Every line of the script: the steps that parse go into Out, every line
	// that does not adds its error, in line order.
	void ParseWholeScript(const std::string& Text, FScript& Out, std::vector<FParseError>& Errors);
	// The file a step reads (voice, vendor lipsync/stream with a file, tutoria
	// comments), or null.
	std::string* StepFile(FStep& Step);
	// Makes each step's file absolute (a relative one is taken from Folder,
	// the script's own folder) and adds an error for each that does not exist.
	void CheckScriptFiles(FScript& Script, const std::string& Folder, std::vector<FParseError>& Errors);
	// The name of a step kind as written in scripts.
	const char* StepName(EStepKind Kind);
	// Words of one line; false on an unterminated quote.
	bool SplitWords(const std::string& Line, std::vector<std::string>& Words);
}
