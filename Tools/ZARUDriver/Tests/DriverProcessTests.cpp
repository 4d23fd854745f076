// The driver program as a user runs it: its exit codes, what it says on a
// failed step, and that the password stays out of what it prints and reports.
#include "LocalCloudProcess.h"
#include "ZARUDriverRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using ZARUDriverTest::FDriverRun;
using ZARUDriverTest::FDriverResult;

namespace
{
	// The login scripts below sign in with this text, so it has to match the demo account in the
	// users file. The cases further down also search the driver's output and report for exactly
	// this text.
	const char* const Password = "vesk-demo-2026";

	// The path is built from the repository folder compiled into the test, so it does not depend
	// on the folder the test is started from.
	std::string UsersFile() { return std::string(VESK_REPO_DIR) + "/Tools/LocalCloud/Users.json"; }
}

TEST(DriverProgram, AScriptThatDoesNotParseEndsWithCodeTwoAndNamesItsLine)
{
	FDriverRun Run(VESK_CLIENT_STAGE_DIR);
	const FDriverResult Result = Run.Run("# a session\nlogin demo secret\nwait-screen\nquit\n");
	EXPECT_EQ(Result.ExitCode, 2) << Result.Err;
	EXPECT_NE(Result.Err.find("session.script:3: wait-screen takes 1 or 2 word(s)"), std::string::npos) << Result.Err;
	// Run deletes report.json before it starts the driver and parses it only if it exists
	// afterwards, so a null report means the driver wrote none.
	EXPECT_TRUE(Result.Report.is_null()) << "nothing ran, so nothing is reported";
}

TEST(DriverProgram, EachStepSucceedsOrEndsTheRunWithCodeOneAndItsReason)
{
	// One cloud serves all four cases. It must be up before the loop, because each run is given
	// the ports it listens on.
	LocalCloud::FLocalCloudProcess Cloud;
	ASSERT_TRUE(Cloud.Start(ZARUDriverTest::SessionCloudConfig(UsersFile(), 0))) << Cloud.Error();
	struct FCase
	{
		// FailedLine counts from 1. The scripts have one step on each line and no blank or comment
		// lines, so it also gives the step's place in the report. The passing case sets it to 0
		// and never reads it. Reason is only a part of the expected message.
		std::string Script;
		int ExitCode;
		int FailedLine;
		const char* Reason;
		bool bLoggedIn;
	};
	const FCase Cases[] = {
		{std::string("login demo ") + Password + "\nwait-screen UI_ChatMain\nwait 0.5\nquit\n", 0, 0, "", true},
		{"login demo wrong-password\nquit\n", 1, 1, "the sign-in failed: Password verification failed.", false},
		{std::string("login demo ") + Password + "\nwait-screen NoSuchScreen 1\nquit\n", 1, 2, "NoSuchScreen did not come on screen within 1.0 s", true},
		{"wait-screen UI_LoginMain\nask /Chat: hello\n", 1, 2, "no chat screen is on screen", false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Script);
		// Each case gets its own copy of the staged client, so nothing saved by one run can change
		// the next.
		FDriverRun Run(VESK_CLIENT_STAGE_DIR);
		Run.PointAtAccountServer(Cloud.Port("account"));
		Run.UseCloudServices(Cloud.Port("speech"), Cloud.Port("gateway"), Cloud.Port("lipsync"));
		const FDriverResult Result = Run.Run(Case.Script);
		EXPECT_EQ(Result.ExitCode, Case.ExitCode) << Result.Out << Result.Err;
		// The checks below look up keys, which throws if the report is not a JSON object, so the
		// test has to stop here when the driver left no usable report.
		ASSERT_TRUE(Result.Report.is_object()) << Result.Out << Result.Err;
		EXPECT_EQ(Result.Report["exit_code"], Case.ExitCode);
		EXPECT_EQ(Result.Report["login"]["succeeded"], Case.bLoggedIn);
		if (Case.ExitCode == 0)
		{
			EXPECT_EQ(Result.Report["result"], "passed");
			for (const auto& Step : Result.Report["steps"])
			{
				EXPECT_EQ(Step["result"], "done") << Step.dump();
			}
			EXPECT_NE(Result.Out.find("signed in, HallMap opened"), std::string::npos) << Result.Out;
		}
		else
		{
			EXPECT_EQ(Result.Report["failure"]["line"], Case.FailedLine);
			EXPECT_NE(Result.Err.find(Case.Reason), std::string::npos) << Result.Err;
			EXPECT_NE(Result.Report["failure"]["reason"].get<std::string>().find(Case.Reason), std::string::npos) << Result.Report.dump(1);
			EXPECT_EQ(Result.Report["steps"][Case.FailedLine - 1]["result"], "failed");
		}
		EXPECT_EQ(Result.Out.find(Password), std::string::npos);
		EXPECT_EQ(Result.Report.dump().find(Password), std::string::npos);
		// No local server outlives the run.
		const int ServerPid = Result.Report["local_server_pid"].get<int>();
		// Signal 0 delivers nothing and only asks whether the process exists, so a nonzero answer
		// is the wanted one. An id of 0 must be skipped, since kill would then address the test's
		// own process group and succeed.
		if (ServerPid > 0)
		{
			EXPECT_NE(kill(ServerPid, 0), 0) << "local server " << ServerPid << " still runs";
		}
	}
	EXPECT_EQ(Cloud.Stop(), 0);
}

TEST(DriverProgram, TheScriptIsCheckedWholeAndEveryFaultIsNamedWithItsLine)
{
	FDriverRun Run(VESK_CLIENT_STAGE_DIR);
	std::ofstream(Run.Root / "here.wav") << "RIFF";
	const FDriverResult Result = Run.Run(
		"wait-screen UI_LoginMain\n"
		"jump high\n"
		"ask /Chatt: Hello\n"
		"say \"an open quote\n"
		"voice missing.wav\n"
		"voice here.wav\n"
		"vendor lipsync /nowhere/at/all.wav\n"
		"quit\n");
	EXPECT_EQ(Result.ExitCode, 2) << Result.Out << Result.Err;
	struct FFault
	{
		int Line;
		std::string Text;
	};
	const FFault Faults[] = {
		{2, "unknown step 'jump'"},
		{3, "unknown command '/Chatt:'"},
		{4, "a quote is not closed"},
		{5, "the file " + (Run.Root / "missing.wav").string() + " does not exist"},
		{7, "the file /nowhere/at/all.wav does not exist"},
	};
	size_t Previous = 0;
	for (const FFault& Fault : Faults)
	{
		// In line order; a relative file is taken from the script's folder.
		const size_t At = Result.Err.find("session.script:" + std::to_string(Fault.Line) + ": " + Fault.Text);
		EXPECT_NE(At, std::string::npos) << Fault.Text << "\n" << Result.Err;
		// A fault that was not found has At equal to npos, the largest size_t, so this check
		// passes and only the one above fails. Previous then keeps its old value, so one absent
		// fault does not upset the order check for the rest.
		EXPECT_GE(At, Previous) << Result.Err;
		Previous = At == std::string::npos ? Previous : At;
	}
	EXPECT_EQ(Result.Err.find("session.script:6:"), std::string::npos) << "here.wav lies beside the script\n" << Result.Err;
	EXPECT_NE(Result.Err.find("5 fault(s); nothing was started"), std::string::npos) << Result.Err;
	EXPECT_TRUE(Result.Report.is_null()) << "nothing ran, so nothing is reported";
	// The FDriverRun constructor removes Saved from the copy, so a Logs folder here could only
	// come from this run.
	EXPECT_FALSE(fs::exists(Run.Project / "Saved" / "Logs")) << "the client never started";
}

TEST(DriverProgram, WithoutASoundDevicePlaybackFallsBackToTheNullDeviceWithOneWarning)
{
	// An ALSA configuration that knows no device at all stands for a machine without a sound card.
	FDriverRun Run(VESK_CLIENT_STAGE_DIR);
	std::ofstream(Run.Root / "no-devices.conf") << "\n";
	// Run sets the audio device to null by default and applies Env afterwards, so this entry wins
	// and makes the driver try ALSA.
	Run.Env["VESK_AUDIO_DEVICE"] = "alsa";
	Run.Env["ALSA_CONFIG_PATH"] = (Run.Root / "no-devices.conf").string();
	// Two sounds are needed: with a single one, a warning per sound would look the same as one
	// warning per run.
	const FDriverResult Result = Run.Run("wait-screen UI_LoginMain\nsay \"One.\" 30\nsay \"Two.\" 30\nquit\n");
	ASSERT_EQ(Result.ExitCode, 0) << Result.Out << Result.Err;
	const std::string Warning = "Warning: ALSA's default device cannot be opened";
	const size_t First = Result.Err.find(Warning);
	EXPECT_NE(First, std::string::npos) << Result.Err;
	// The search resumes one character past the first warning. If there was none, First + 1 wraps
	// round to 0 and the whole text is searched again, which finds nothing.
	EXPECT_EQ(Result.Err.find(Warning, First + 1), std::string::npos) << "one warning, not one per sound\n" << Result.Err;
	EXPECT_EQ(Result.Err.find("ALSA lib"), std::string::npos) << "ALSA's own messages stay quiet\n" << Result.Err;
	ASSERT_TRUE(Result.Report.is_object()) << Result.Out;
	// The report names the device in use after the fallback, not the one the environment asked
	// for.
	EXPECT_EQ(Result.Report["audio_device"], "null");
	EXPECT_NE(Result.Report["audio_fallback"].get<std::string>().find("null device"), std::string::npos) << Result.Report["audio_fallback"];
	EXPECT_EQ(Result.Report["played_sounds"].size(), 2u) << "both sounds waited out on the null device\n" << Result.Report["played_sounds"].dump();
}

TEST(DriverProgram, TheSoundObjectSpeaksAndCapturesTheMicrophoneFromAScript)
{
	LocalCloud::FLocalCloudProcess Cloud;
	ASSERT_TRUE(Cloud.Start(ZARUDriverTest::SessionCloudConfig(UsersFile(), 0))) << Cloud.Error();
	FDriverRun Run(VESK_CLIENT_STAGE_DIR);
	Run.PointAtAccountServer(Cloud.Port("account"));
	Run.UseCloudServices(Cloud.Port("speech"), Cloud.Port("gateway"), Cloud.Port("lipsync"));
	// Neither step needs an account, so the script stays on the login screen and does not sign in.
	const FDriverResult Result = Run.Run("wait-screen UI_LoginMain\nsay \"Hello from the system voice.\" 30\ncapture 0.5\nquit\n");
	ASSERT_EQ(Result.ExitCode, 0) << Result.Out << Result.Err;
	ASSERT_TRUE(Result.Report.is_object()) << Result.Out;
	ASSERT_EQ(Result.Report["system_voice"].size(), 1u) << Result.Report.dump(1);
	EXPECT_TRUE(Result.Report["system_voice"][0]["spoken"].get<bool>());
	bool bPlayed = false;
	for (const auto& Sound : Result.Report["played_sounds"])
	{
		// The sound is looked for anywhere in the list, so other sounds may come before or after
		// it. Its path carries the voice's settings and the spoken text, and the length check
		// rules out an entry that was listed but hardly played.
		bPlayed = bPlayed || (Sound["path"] == "SAPI voice: rate 0, volume 100: Hello from the system voice." && Sound["seconds"].get<double>() > 0.5);
	}
	EXPECT_TRUE(bPlayed) << Result.Report["played_sounds"].dump();
	// Half a second of 16 kHz 16-bit mono, give or take the frames around it.
	ASSERT_EQ(Result.Report["captures"].size(), 1u);
	const int Bytes = Result.Report["captures"][0]["bytes"].get<int>();
	// Half a second is 0.5 x 16000 samples x 2 bytes = 16000 bytes. The limit is half of that,
	// which leaves room for a capture that starts late or stops early.
	EXPECT_GT(Bytes, 8000);
	// A sample takes two bytes, so an odd count would mean one was cut in half.
	EXPECT_EQ(Bytes % 2, 0);
	EXPECT_NE(Result.Out.find("the system voice said \"Hello from the system voice.\""), std::string::npos) << Result.Out;
	EXPECT_EQ(Cloud.Stop(), 0);
}

TEST(DriverProgram, AHistoryThatCannotBeSavedFailsTheRunAndIsReported)
{
	LocalCloud::FLocalCloudProcess Cloud;
	ASSERT_TRUE(Cloud.Start(ZARUDriverTest::SessionCloudConfig(UsersFile(), 0))) << Cloud.Error();
	FDriverRun Run(VESK_CLIENT_STAGE_DIR);
	Run.PointAtAccountServer(Cloud.Port("account"));
	Run.UseCloudServices(Cloud.Port("speech"), Cloud.Port("gateway"), Cloud.Port("lipsync"));
	// A file where the save folder should be: no slot can be written (as on a full or read-only disk).
	std::filesystem::create_directories(Run.Project / "Saved");
	// The folder above has to be made first, because the constructor removed Saved and a file
	// stream does not create missing folders.
	std::ofstream(Run.Project / "Saved" / "SaveGames") << "not a folder";
	// The script asks a question and waits for the answer so that there is a conversation to save.
	const FDriverResult Result = Run.Run(std::string("login demo ") + Password + "\nwait-screen UI_ChatMain\nwait-ready 120\nspeaking off\nask /Chat: \"What is a fox?\"\nwait-answer 60\nquit\n");
	// Every step passed, yet the run fails: the history was not saved.
	EXPECT_EQ(Result.ExitCode, 1) << Result.Out << Result.Err;
	ASSERT_TRUE(Result.Report.is_object()) << Result.Out << Result.Err;
	for (const auto& Step : Result.Report["steps"])
	{
		EXPECT_EQ(Step["result"], "done") << Step.dump();
	}
	EXPECT_EQ(Result.Report["result"], "failed");
	// The next line reads the first entry, so an empty list has to end the test here.
	ASSERT_FALSE(Result.Report["write_failures"].empty()) << Result.Report.dump(1);
	EXPECT_EQ(Result.Report["write_failures"][0]["what"], "the conversation");
	EXPECT_NE(Result.Report["failure"]["reason"].get<std::string>().find("could not be written"), std::string::npos);
	EXPECT_NE(Result.Out.find("not saved: the conversation"), std::string::npos) << Result.Out;
	// The user was told on screen.
	bool bShown = false;
	for (const auto& Message : Result.Report["messages"])
	{
		bShown |= Message.get<std::string>().find("Could not save the conversation") != std::string::npos;
	}
	EXPECT_TRUE(bShown) << Result.Report["messages"].dump();
	EXPECT_EQ(Cloud.Stop(), 0);
}

TEST(DriverProgram, ContentPutsAndFetchesObjectsThroughTheHttpRequestLibrary)
{
	LocalCloud::FLocalCloudProcess Cloud;
	ASSERT_TRUE(Cloud.Start(R"({"services": {"storage": {"kind": "object_storage"}}})")) << Cloud.Error();
	const std::string Url = Cloud.Url("storage", "/demo/greeting.txt");
	{
		FDriverRun Run(VESK_CLIENT_STAGE_DIR);
		// Both steps are in one script and run in order, so the get reads back what the put has
		// just stored.
		const FDriverResult Result = Run.Run("http-put " + Url + " \"hello from content\"\nhttp-get " + Url + " \"hello from content\"\nquit\n");
		EXPECT_EQ(Result.ExitCode, 0) << Result.Out << Result.Err;
		EXPECT_NE(Result.Out.find("GET answered 200: \"hello from content\""), std::string::npos) << Result.Out;
	}
	// The records are fetched before the second run starts, so they hold just the put and the get
	// of the first.
	const nlohmann::json Records = Cloud.Records("storage");
	ASSERT_EQ(Records.size(), 2u);
	EXPECT_EQ(Records[0]["method"], "PUT");
	EXPECT_EQ(Records[0]["body"], "hello from content");
	EXPECT_EQ(Records[1]["method"], "GET");

	FDriverRun Missing(VESK_CLIENT_STAGE_DIR);
	// Nothing was put under this name, so the storage answers 404 and the step fails with code 1.
	const FDriverResult Result = Missing.Run("http-get " + Cloud.Url("storage", "/demo/none") + " x\nquit\n");
	EXPECT_EQ(Result.ExitCode, 1) << Result.Out << Result.Err;
	EXPECT_NE(Result.Err.find("answered 404"), std::string::npos) << Result.Err;
}
