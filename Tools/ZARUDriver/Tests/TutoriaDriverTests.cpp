// The tutorial player's script through the staged driver: a real video file
// plays, the comments of a JSON file appear at their second in a free lane,
// a submitted comment comes back on screen.
#include "ZARUDriverRun.h"

#include <gtest/gtest.h>

using namespace ZARUDriverTest;

TEST(ZARUDriverTutoria, TheTutoriaScriptPlaysAVideoWithItsCommentsInLanes)
{
	std::string Script = ReadFile(fs::path(VESK_REPO_DIR) / "Tools" / "ZARUDriver" / "tutoria.script");
	// The script names its comments file beside itself; the run's copy lies elsewhere.
	const std::string Relative = "tutoria-comments.json";
	const size_t At = Script.find(Relative);
	ASSERT_NE(At, std::string::npos);
	Script.replace(At, Relative.size(), (fs::path(VESK_REPO_DIR) / "Tools" / "ZARUDriver" / Relative).string());

	FDriverRun Driver(VESK_CLIENT_STAGE_DIR);
	const FDriverResult Result = Driver.Run(Script, std::chrono::seconds(300));
	ASSERT_EQ(Result.ExitCode, 0) << Result.Out << Result.Err;
	const std::string& Out = Result.Out;
	EXPECT_NE(Out.find("the tutorial player is on screen"), std::string::npos) << Out;
	EXPECT_NE(Out.find("/Content/Movies/Tutorial.mkv: 00:00:11.900 long, seekable"), std::string::npos) << Out;
	// Both comments of second 1 in their own lanes at second 1, the one of 2.4 s at second 2.
	EXPECT_NE(Out.find("player 00:00:01/00:00:11  entry 1/1  playing  comments: [lane 0] \"Welcome to the tutorial\" [lane 1] \"first!\"\n"), std::string::npos) << Out;
	EXPECT_NE(Out.find("player 00:00:02/00:00:11  entry 1/1  playing  comments: [lane 0] \"Welcome to the tutorial\" [lane 1] \"first!\" [lane 1] \"this part matters\"\n"), std::string::npos) << Out;
	EXPECT_NE(Out.find("speed 2.0x: rate 2"), std::string::npos) << Out;
	EXPECT_NE(Out.find("\"twice the speed\""), std::string::npos) << Out;
	EXPECT_NE(Out.find("volume 06"), std::string::npos) << Out;
	EXPECT_NE(Out.find("muted: video volume 0, sound volume 0"), std::string::npos) << Out;
	EXPECT_NE(Out.find("unmuted: video volume 0.6, sound volume 0.6"), std::string::npos) << Out;
	EXPECT_NE(Out.find(": hello from the script"), std::string::npos) << Out;
	EXPECT_NE(Out.find("\"hello from the script\""), std::string::npos) << "the submitted comment is on screen\n" << Out;
	EXPECT_NE(Out.find("seek to 00:00:01"), std::string::npos) << Out;
	EXPECT_NE(Out.find("comments hidden (the toggle now offers \"开启弹幕\")"), std::string::npos) << Out;
	const nlohmann::json& Tutoria = Result.Report["tutoria"];
	ASSERT_TRUE(Tutoria.is_object());
	ASSERT_EQ(Tutoria["submitted"].size(), 1u);
	EXPECT_EQ(Tutoria["submitted"][0]["text"], "hello from the script");
}
