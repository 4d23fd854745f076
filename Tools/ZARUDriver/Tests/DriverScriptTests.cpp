// The session script as a user writes it: every step with its words and
// bounds, comments, quoting, and the line number of the first mistake.
#include "DriverScript.h"

#include <gtest/gtest.h>

using namespace ZARUDriver;

// One script holds the step kinds in many of their forms, and the table below lists what each line
// must become, including the default bound where the line gives none.
TEST(DriverScript, ReadsEveryStepWithItsWordsAndBounds)
{
	const std::string Text =
		"# the demo\n"
		"\n"
		"login demo \"pass word#1\"\n"
		"  wait-screen UI_ChatMain 45\n"
		"wait 2.5\n"
		"wait-ready\n"
		"speaking on\n"
		"speaking off\n"
		"ask /Chat: What is C#? Tell me.\n"
		"ask /Chat Context:   And why?  \n"
		"voice \"/tmp/a b.wav\" 20\n"
		"wait-answer 100\n"
		"close\n"
		"say \"Hello there.\" 12\n"
		"capture 1.5\n"
		"http-put http://127.0.0.1:1/a.txt \"some text\"\n"
		"http-get http://127.0.0.1:1/a.txt \"some text\" 5\n"
		"quit\n"
		"vendor reset-chat\n"
		"vendor chat  Hello, who are you? \n"
		"vendor combo tts-atl The moon is bright\n"
		"vendor lipsync \"/tmp/a b.wav\"\n"
		"vendor stream\n";
	FScript Script;
	FParseError Error;
	ASSERT_TRUE(ParseScript(Text, Script, Error)) << Error.Line << ": " << Error.Message;
	struct FExpected
	{
		// Seconds is the step's bound, or the length itself for wait and capture. It is 0 for
		// steps that take no time, such as ask and quit.
		EStepKind Kind;
		int Line;
		std::vector<std::string> Args;
		double Seconds;
	};
	const FExpected Expected[] = {
		{EStepKind::Login, 3, {"demo", "pass word#1"}, DefaultLoginTimeout},
		{EStepKind::WaitScreen, 4, {"UI_ChatMain"}, 45},
		{EStepKind::Wait, 5, {}, 2.5},
		{EStepKind::WaitReady, 6, {}, DefaultReadyTimeout},
		{EStepKind::Speaking, 7, {}, 0},
		{EStepKind::Speaking, 8, {}, 0},
		{EStepKind::Ask, 9, {"/Chat:", "What is C#? Tell me."}, 0},
		{EStepKind::Ask, 10, {"/Chat Context:", "And why?"}, 0},
		{EStepKind::Voice, 11, {"/tmp/a b.wav"}, 20},
		{EStepKind::WaitAnswer, 12, {}, 100},
		{EStepKind::Close, 13, {}, DefaultCloseTimeout},
		{EStepKind::Say, 14, {"Hello there."}, 12},
		{EStepKind::Capture, 15, {}, 1.5},
		{EStepKind::HttpPut, 16, {"http://127.0.0.1:1/a.txt", "some text"}, DefaultHttpTimeout},
		{EStepKind::HttpGet, 17, {"http://127.0.0.1:1/a.txt", "some text"}, 5},
		{EStepKind::Quit, 18, {}, 0},
		{EStepKind::Vendor, 19, {"reset-chat"}, DefaultVendorTimeout},
		{EStepKind::Vendor, 20, {"chat", "Hello, who are you?"}, DefaultVendorTimeout},
		{EStepKind::Vendor, 21, {"combo", "tts-atl", "The moon is bright"}, DefaultVendorTimeout},
		{EStepKind::Vendor, 22, {"lipsync", "/tmp/a b.wav"}, DefaultVendorTimeout},
		{EStepKind::Vendor, 23, {"stream"}, DefaultVendorTimeout},
	};
	// The loop indexes both lists together, so a difference in length has to stop the test first.
	ASSERT_EQ(Script.Steps.size(), std::size(Expected));
	for (size_t i = 0; i < std::size(Expected); ++i)
	{
		SCOPED_TRACE(Script.Steps[i].Source);
		EXPECT_EQ(Script.Steps[i].Kind, Expected[i].Kind);
		EXPECT_EQ(Script.Steps[i].Line, Expected[i].Line);
		EXPECT_EQ(Script.Steps[i].Args, Expected[i].Args);
		EXPECT_DOUBLE_EQ(Script.Steps[i].Seconds, Expected[i].Seconds);
	}
	EXPECT_TRUE(Script.Steps[4].bOn);
	EXPECT_FALSE(Script.Steps[5].bOn);
	EXPECT_STREQ(StepName(Script.Steps[1].Kind), "wait-screen");
}

TEST(DriverScript, TheFirstMistakeIsNamedWithItsLine)
{
	struct FCase
	{
		const char* Text;
		int Line;
		const char* Says;
	};
	const FCase Cases[] = {
		{"quit\njump high\n", 2, "unknown step 'jump'"},
		{"login demo\n", 1, "login takes 2"},
		{"login a b c\n", 1, "login takes 2"},
		{"wait\n", 1, "wait takes a number"},
		{"wait soon\n", 1, "wait takes a number"},
		{"wait -1\n", 1, "wait takes a number"},
		{"wait-screen\n", 1, "wait-screen takes 1 or 2"},
		{"wait-screen UI_ChatMain later\n", 1, "'later' is not a number"},
		{"wait-answer inf\n", 1, "'inf' is not a number"},
		{"speaking maybe\n", 1, "speaking takes on or off"},
		{"ask hello\n", 1, "ask needs a command"},
		{"ask /Chat hello\n", 1, "ask needs a command"},
		{"ask /Chat:   \n", 1, "ask /Chat: needs a text"},
		{"ask /Chatt: hello\n", 1, "unknown command '/Chatt:'"},
		{"# fine\n\nvoice \"open.wav\n", 3, "a quote is not closed"},
		{"quit now\n", 1, "quit takes 0"},
		{"say\n", 1, "say takes 1 or 2"},
		{"capture\n", 1, "capture takes a number"},
		{"vendor tts\n", 1, "vendor tts needs a text"},
		{"vendor combo chat Hello\n", 1, "vendor combo takes a mode"},
		{"vendor stream a.wav b.wav\n", 1, "vendor takes chat <text>"},
		{"vendor dance\n", 1, "vendor takes chat <text>"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Text);
		// Script and Error are new for each case, so a line or message left by an earlier one
		// cannot satisfy the checks.
		FScript Script;
		FParseError Error;
		EXPECT_FALSE(ParseScript(Case.Text, Script, Error));
		EXPECT_EQ(Error.Line, Case.Line);
		EXPECT_NE(Error.Message.find(Case.Says), std::string::npos) << Error.Message;
	}
}

TEST(DriverScript, TheWholeScriptIsCheckedAndItsFilesAreTakenFromItsFolder)
{
	// Every faulty line, not only the first; the good lines still parse.
	FScript Script;
	std::vector<FParseError> Errors;
	ParseWholeScript("jump\nvoice a.wav\nask /Image hi\nvoice /abs/b.wav\nvendor lipsync c.wav\ntutoria comments d.json\nwait x\n", Script, Errors);
	ASSERT_EQ(Errors.size(), 3u);
	EXPECT_EQ(Errors[0].Line, 1);
	EXPECT_EQ(Errors[1].Line, 3);
	EXPECT_EQ(Errors[2].Line, 7);
	ASSERT_EQ(Script.Steps.size(), 4u);

	// The check rewrites relative paths inside the steps, leaves absolute ones alone, and adds its
	// faults after those already in Errors: 3 from parsing and 4 absent files make 7, and
	// Errors[3] is the first of the new ones.
	CheckScriptFiles(Script, "/scripts/here", Errors);
	EXPECT_EQ(Script.Steps[0].Args[0], "/scripts/here/a.wav");
	EXPECT_EQ(Script.Steps[1].Args[0], "/abs/b.wav");
	// For vendor and tutoria steps the file is the second argument, because the first holds the
	// subcommand.
	EXPECT_EQ(Script.Steps[2].Args[1], "/scripts/here/c.wav");
	EXPECT_EQ(Script.Steps[3].Args[1], "/scripts/here/d.json");
	ASSERT_EQ(Errors.size(), 7u) << "none of the four files exists";
	EXPECT_EQ(Errors[3].Line, 2);
	EXPECT_EQ(Errors[3].Message, "the file /scripts/here/a.wav does not exist");
}

TEST(DriverScript, WordsKeepQuotedBlanksAndEscapes)
{
	std::vector<std::string> Words;
	// Without the C++ escapes, the third word is "say \"hi\"", where a backslash before a quote
	// keeps the quote. The backslash in back\slash is ordinary text and stays, and an empty pair
	// of quotes still counts as a word.
	ASSERT_TRUE(SplitWords("a  \"b c\" \"say \\\"hi\\\"\" back\\slash \"\"", Words));
	EXPECT_EQ(Words, (std::vector<std::string>{"a", "b c", "say \"hi\"", "back\\slash", ""}));
	EXPECT_FALSE(SplitWords("\"open", Words));
}
