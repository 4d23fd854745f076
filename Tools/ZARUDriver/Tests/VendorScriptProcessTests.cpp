// The vendor steps' script (vendor.script) through the staged client, as a
// user runs it, against the local cloud's vendor service: each request's
// text, sound or animation printed and reported; a failing request ends the
// run with its error.
#include "LocalCloudProcess.h"
#include "ZARUDriverRun.h"

#include <gtest/gtest.h>

using ZARUDriverTest::FDriverResult;
using ZARUDriverTest::FDriverRun;

namespace
{
	// Read from the repository on each call, so an edit to the script changes what the first test
	// runs and the positions it checks.
	std::string VendorScript() { return ZARUDriverTest::ReadFile(std::string(VESK_REPO_DIR) + "/Tools/ZARUDriver/vendor.script"); }

	// The client's settings name this cloud's vendor service; no token is set.
	void PointAtVendor(FDriverRun& Run, int Port)
	{
		// Appending keeps the settings already in the file, and the leading line break starts the
		// section on its own line even if the file ends without one. The temporary stream closes
		// at the end of the statement, so the text is written before the caller starts the client.
		std::ofstream(Run.Project / "Config" / "DefaultGame.ini", std::ios::app)
			<< "\r\n[/Script/VisemeSDK.VisemeSDKSettings]\r\nAPIURL=http://127.0.0.1:" << Port << "/\r\n";
	}
}

TEST(DriverVendorScript, EachVendorRequestProducesItsTextSoundOrAnimation)
{
	LocalCloud::FLocalCloudProcess Cloud;
	// Small chunks make the streamed answer arrive in several pieces, which the chunk count below
	// needs to be above one.
	ASSERT_TRUE(Cloud.Start(R"({"services": {"vendor": {"kind": "vendor", "stream_chunk_frames": 10, "stream_pause_ms": 5}}})")) << Cloud.Error();
	FDriverRun Run(VESK_CLIENT_STAGE_DIR);
	// The port is asked for after Start has succeeded, and the settings must be written before Run
	// launches the client.
	PointAtVendor(Run, Cloud.Port("vendor"));
	const FDriverResult Result = Run.Run(VendorScript(), std::chrono::seconds(300));
	ASSERT_EQ(Result.ExitCode, 0) << Result.Out << Result.Err;
	EXPECT_NE(Result.Out.find("the vendor service gave a guest token"), std::string::npos) << Result.Out;
	EXPECT_NE(Result.Out.find("  reply: "), std::string::npos) << Result.Out;
	EXPECT_NE(Result.Out.find("  speech: a sound wave of "), std::string::npos) << Result.Out;
	EXPECT_NE(Result.Out.find("  face: animation of "), std::string::npos) << Result.Out;
	EXPECT_NE(Result.Out.find("  chunk: animation of "), std::string::npos) << Result.Out;

	const nlohmann::json& Vendor = Result.Report["vendor"];
	// The records are read by position, so adding or moving a request in vendor.script means
	// renumbering the checks below.
	ASSERT_EQ(Vendor.size(), 7u) << Result.Report.dump(1);
	EXPECT_GE(Vendor[0]["chat_id"].get<int>(), 0);
	EXPECT_FALSE(Vendor[1]["reply"].get<std::string>().empty());
	EXPECT_GT(Vendor[3]["sound_seconds"].get<double>(), 0.5);
	EXPECT_FALSE(Vendor[4]["reply"].get<std::string>().empty());
	EXPECT_GT(Vendor[4]["animation"]["curves"].get<int>(), 0);
	EXPECT_GT(Vendor[5]["animation"]["seconds"].get<double>(), 0.5);
	EXPECT_GT(Vendor[5]["animation"]["peak"].get<double>(), 0.0);
	EXPECT_GT(Vendor[6]["chunks"].size(), 1u);
	EXPECT_EQ(Vendor[6]["buffered"].get<size_t>(), Vendor[6]["chunks"].size());
	// The guest token the requests carried stays out of what is printed and reported.
	std::string Token;
	// The token is taken from the requests the cloud recorded, because the client's own output
	// must not contain it. The last Authorization header with a value wins.
	for (const nlohmann::json& Record : Cloud.Records("vendor"))
	{
		for (const nlohmann::json& Header : Record["headers"])
		{
			if (Header[0] == "Authorization" && !Header[1].get<std::string>().empty())
			{
				Token = Header[1].get<std::string>();
			}
		}
	}
	// An empty string is found at position 0 of any text, so without this check a missing token
	// would look like a leaked one.
	ASSERT_FALSE(Token.empty());
	EXPECT_EQ(Result.Out.find(Token), std::string::npos);
	EXPECT_EQ(Result.Report.dump().find(Token), std::string::npos);
}

TEST(DriverVendorScript, AFailedRequestEndsTheRunWithItsError)
{
	LocalCloud::FLocalCloudProcess Cloud;
	ASSERT_TRUE(Cloud.Start(R"({"services": {"vendor": {"kind": "vendor"}}})")) << Cloud.Error();
	// Just the speech path is scripted to fail, so the chat request before it still succeeds.
	ASSERT_TRUE(Cloud.SetScript(R"([{"service": "vendor", "path": "/dh/api/v1/tts", "action": "status", "status": 500, "body": "no voice today"}])"));
	FDriverRun Run(VESK_CLIENT_STAGE_DIR);
	PointAtVendor(Run, Cloud.Port("vendor"));
	const FDriverResult Result = Run.Run("vendor chat Hi\nvendor tts Hello\nvendor lipsync\nquit\n", std::chrono::seconds(300));
	EXPECT_EQ(Result.ExitCode, 1) << Result.Out << Result.Err;
	EXPECT_NE(Result.Err.find("line 2 (vendor tts Hello): the vendor service's answer failed: no voice today"), std::string::npos) << Result.Err;
	EXPECT_EQ(Result.Report["steps"][2]["result"], "not run");
}
