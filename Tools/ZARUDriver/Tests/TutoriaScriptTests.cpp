// The tutorial player's steps as a user writes them.
#include "DriverScript.h"
#include "TutoriaScript.h"

#include <gtest/gtest.h>

using namespace ZARUDriver;

// Only the parser runs here, so the paths and the URL need not exist.
TEST(TutoriaScript, ReadsEveryTutoriaStepWithItsWordsAndBounds)
{
	const std::string Text =
		"tutoria open\n"
		"tutoria video Movies/Tutorial.mkv 20\n"
		"tutoria video \"http://127.0.0.1:8000/a b.mkv\"\n"
		"tutoria comments Tools/comments.json\n"
		"tutoria watch 2.5\n"
		"tutoria seek 3\n"
		"tutoria speed 1.5x\n"
		"tutoria volume 0.4\n"
		"tutoria mute on\n"
		"tutoria comments-shown off\n"
		"tutoria comment \"nice video\"\n"
		"tutoria pause\n"
		"tutoria next\n";
	FScript Script;
	FParseError Error;
	ASSERT_TRUE(ParseScript(Text, Script, Error)) << Error.Line << ": " << Error.Message;
	// One step per line in order, so the indexes below count lines from zero: Steps[7] is the
	// volume line. The size is asserted first because a shorter list would be read past its end.
	ASSERT_EQ(Script.Steps.size(), 13u);
	for (const FStep& Step : Script.Steps)
	{
		EXPECT_EQ(Step.Kind, EStepKind::Tutoria);
	}
	EXPECT_EQ(Script.Steps[0].Args, std::vector<std::string>{"open"});
	EXPECT_EQ(Script.Steps[0].Seconds, DefaultTutoriaTimeout);
	// The trailing 20 goes to Seconds, and Args keeps just the sub-command and its word.
	EXPECT_EQ(Script.Steps[1].Args, (std::vector<std::string>{"video", "Movies/Tutorial.mkv"}));
	EXPECT_EQ(Script.Steps[1].Seconds, 20);
	EXPECT_EQ(Script.Steps[2].Args[1], "http://127.0.0.1:8000/a b.mkv");
	EXPECT_EQ(Script.Steps[4].Seconds, 2.5);
	// Seconds holds the step's number whatever it measures, here a volume.
	EXPECT_EQ(Script.Steps[7].Seconds, 0.4);
	EXPECT_TRUE(Script.Steps[8].bOn);
	EXPECT_FALSE(Script.Steps[9].bOn);
	EXPECT_EQ(Script.Steps[10].Args, (std::vector<std::string>{"comment", "nice video"}));
	EXPECT_EQ(std::string(StepName(EStepKind::Tutoria)), "tutoria");
}

TEST(TutoriaScript, NamesTheLineOfAMistake)
{
	// Each line has one mistake: a missing or unknown word, a number that does not parse or is
	// negative, or words left over, as in the unquoted "two words".
	const char* Bad[] = {
		"tutoria",
		"tutoria dance",
		"tutoria video",
		"tutoria video a.mkv soon",
		"tutoria seek",
		"tutoria seek -1",
		"tutoria watch x",
		"tutoria mute maybe",
		"tutoria comment",
		"tutoria comment two words",
		"tutoria play now",
	};
	for (const char* Line : Bad)
	{
		FScript Script;
		FParseError Error;
		EXPECT_FALSE(ParseScript(std::string("quit\n") + Line + "\n", Script, Error)) << Line;
		EXPECT_EQ(Error.Line, 2) << Line;
		EXPECT_FALSE(Error.Message.empty());
	}
}
