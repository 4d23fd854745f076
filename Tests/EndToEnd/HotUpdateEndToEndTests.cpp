// The hot update as a user meets it: the staged client, driven by ZARUDriver
// in a fresh copy of its folder, checks its content version at the login map
// against the local cloud's version server. Version 1.0.1 changes the login
// screen's notice: it is downloaded, installed inside the running client and
// the reopened map shows it; handed to the outside installer instead, the
// stub installer gets the right arguments and the client keeps its version.
#include "LocalCloudProcess.h"
#include "ZARUDriverRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{
	// Describes a cloud with one service, the version server over the Demo folder. Two tests start
	// it as it stands; the session test takes only its "version" entry and puts it into a larger
	// config.
	std::string CloudConfig()
	{
		// The JSON library reads a braced list of pairs that each begin with a string as an
		// object, so this nesting becomes {"services": {"version": {"kind": "version_server",
		// "folder": ...}}}. Dropping one pair of braces would change the shape.
		const nlohmann::json Config = {{"services", {{"version", {{"kind", "version_server"}, {"folder", std::string(VESK_REPO_DIR) + "/Tools/LocalCloud/Versions/Demo"}}}}}};
		return Config.dump();
	}

	// Needs the version server's port, so the cloud has to be started first, and the file has to
	// be written before the driver runs. Extra lands directly behind the last value inside the
	// parentheses, so it is either empty or brings its own leading comma:
	// ",bSeamlessHotUpdate=False" gives "...=5.000000,bSeamlessHotUpdate=False)".
	void WriteSettings(const ZARUDriverTest::FDriverRun& Run, int Port, const std::string& Extra)
	{
		// The stream is a temporary that closes at the end of this statement, so the text is on
		// disk before the client starts. Opening it replaces any settings file already in the
		// copy.
		std::ofstream(Run.Project / "Config" / "DefaultObjectStorageSettingsRuntime.ini")
			<< "[/Script/VeskHotUpdate.ObjectStorageSettingsRuntime]\n"
			<< "VersionConfig=(LinkURL=\"/127.0.0.1:" << Port << "\",bHttps=False,PerSecondVersionDetection=5.000000" << Extra << ")\n";
	}

	// Passing an earlier hit as From makes a chain of searches check order as well as presence.
	size_t Find(const std::string& Text, const std::string& What, size_t From = 0)
	{
		return Text.find(What, From);
	}
}

TEST(HotUpdateEndToEnd, NewContentIsDownloadedInstalledAndShownByTheReopenedMap)
{
	// The whole session's cloud and the version server: after the update the
	// reopened login screen still signs in.
	nlohmann::json Config = nlohmann::json::parse(ZARUDriverTest::SessionCloudConfig(std::string(VESK_REPO_DIR) + "/Tools/LocalCloud/Users.json", 0));
	// The session config arrives as JSON text, so it is parsed, given the version service and
	// dumped again for Start.
	Config["services"]["version"] = nlohmann::json::parse(CloudConfig())["services"]["version"];
	LocalCloud::FLocalCloudProcess Cloud;
	ASSERT_TRUE(Cloud.Start(Config.dump())) << Cloud.Error();
	ZARUDriverTest::FDriverRun Run(VESK_CLIENT_STAGE_DIR);
	Run.PointAtAccountServer(Cloud.Port("account"));
	Run.UseCloudServices(Cloud.Port("speech"), Cloud.Port("gateway"), Cloud.Port("lipsync"));
	WriteSettings(Run, Cloud.Port("version"), "");
	const ZARUDriverTest::FDriverResult Result = Run.Run("wait-update 90\nlogin demo vesk-demo-2026\nquit\n", std::chrono::seconds(300));
	ASSERT_EQ(Result.ExitCode, 0) << Result.Out << Result.Err;
	const std::string& Out = Result.Out;
	const size_t Found = Find(Out, "hot update: update found: client 1.0.0, server 1.0.1");
	ASSERT_NE(Found, std::string::npos) << Out;
	// Searched from the beginning rather than from Found, because the old notice may be printed
	// before the update is noticed.
	EXPECT_NE(Find(Out, "the login screen says: \"Welcome to ZARU (content 1.0.0)\""), std::string::npos) << "the base pak's text, at start" << Out;
	// From here each search starts at the previous hit: found, then downloaded, then installed.
	// The asserts between them stop the test before a missing hit is used as a start position.
	const size_t Done = Find(Out, "hot update: downloading ZARUContent.pak: 100%", Found);
	ASSERT_NE(Done, std::string::npos) << Out;
	const size_t Reopened = Find(Out, "hot update: content 1.0.1 installed inside the running client (install progress 100%); the default map reopens", Done);
	ASSERT_NE(Reopened, std::string::npos) << Out;
	EXPECT_NE(Find(Out, "the login screen says: \"Welcome to ZARU - content 1.0.1, installed while the client ran\"", Reopened), std::string::npos) << Out;
	EXPECT_NE(Find(Out, "content version 1.0.1 is the server's", Reopened), std::string::npos) << Out;

	const std::string Version = ZARUDriverTest::ReadFile(Run.Project / "Saved" / ".Vesk" / "ClientVersion.con");
	EXPECT_NE(Version.find("\"Name\":\"1.0.1\""), std::string::npos) << Version;
	// An install inside the client leaves no pak in the patch folder, unlike the outside
	// installer's case below, where it must still be there.
	EXPECT_FALSE(fs::exists(Run.Project / "Saved" / "Patch" / "ZARUContent.pak"));
	// An exact count also shows that the reopened map's check did not lead to a second download.
	EXPECT_EQ(Cloud.Records("version").size(), 3u) << "version file, pak, and the reopened map's check";
}

TEST(HotUpdateEndToEnd, OutsideInstallerIsStartedWithItsArgumentsAndTheClientKeepsItsVersion)
{
	LocalCloud::FLocalCloudProcess Cloud;
	ASSERT_TRUE(Cloud.Start(CloudConfig())) << Cloud.Error();
	ZARUDriverTest::FDriverRun Run(VESK_CLIENT_STAGE_DIR);
	WriteSettings(Run, Cloud.Port("version"), ",bSeamlessHotUpdate=False");
	// The stub has to be in place before the run, and copy_file does not create missing parent
	// folders.
	const fs::path Installer = Run.Root / "Engine" / "Binaries" / "Linux" / "VeskInstallationProgress";
	fs::create_directories(Installer.parent_path());
	fs::copy_file(VESK_INSTALLER_STUB, Installer);
	const ZARUDriverTest::FDriverResult Result = Run.Run("wait-update 90\nquit\n", std::chrono::seconds(300));
	EXPECT_NE(Result.Out.find("update found: client 1.0.0, server 1.0.1"), std::string::npos) << Result.Out;
	EXPECT_EQ(Result.Out.find("quit"), std::string::npos) << "the client ended before its session went on" << Result.Out;
	const fs::path Args = Installer.string() + ".args";
	// The installer is a process of its own and may write its arguments after the client has
	// ended, so this allows up to 200 * 50 ms = 10 s.
	for (int Poll = 0; Poll < 200 && !fs::exists(Args); ++Poll)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	ASSERT_TRUE(fs::exists(Args)) << Result.Out;
	const std::string Text = ZARUDriverTest::ReadFile(Args);
	// Resolves links and relative parts, so the expected paths below are absolute.
	const std::string Project = fs::canonical(Run.Project).string();
	// The trailing newline in each expected text pins the end of the value: a longer path such as
	// ".../Saved/Patch/x" would not match.
	for (const std::string& Expected : std::vector<std::string>{"-ResourcesToCopiedCustom=" + Project + "/Saved/RelativePatch\n", "-ResourcesToCopied=" + Project + "/Saved/Patch\n",
			 "-ProjectToContentPaks=" + Project + "/Content/Paks\n", "-ProjectStartupPath=" + Project + "/Binaries/Linux/ZARU\n", std::string("-Discards=NONE\n"),
			 "-ProjectRootPath=" + Project + "/\n", "-LinkURL=/127.0.0.1:" + std::to_string(Cloud.Port("version")) + "\n"})
	{
		EXPECT_NE(Text.find(Expected), std::string::npos) << Expected << " in\n" << Text;
	}
	// The process id differs from run to run, so only the argument's name is checked.
	EXPECT_NE(Text.find("-ProjectProcessID="), std::string::npos) << Text;
	EXPECT_TRUE(fs::exists(Run.Project / "Saved" / "Patch" / "ZARUContent.pak")) << "the download waits for the installer";
	const std::string Version = ZARUDriverTest::ReadFile(Run.Project / "Saved" / ".Vesk" / "ClientVersion.con");
	EXPECT_NE(Version.find("\"Name\":\"1.0.0\""), std::string::npos) << "only a good install stores 1.0.1: " << Version;
}

TEST(HotUpdateEndToEnd, DetectionSwitchedOffInTheSettingsChecksNothing)
{
	LocalCloud::FLocalCloudProcess Cloud;
	ASSERT_TRUE(Cloud.Start(CloudConfig())) << Cloud.Error();
	ZARUDriverTest::FDriverRun Run(VESK_CLIENT_STAGE_DIR);
	WriteSettings(Run, Cloud.Port("version"), ",bStartVersionDetection=False");
	const ZARUDriverTest::FDriverResult Result = Run.Run("wait-update 30\nquit\n", std::chrono::seconds(120));
	ASSERT_EQ(Result.ExitCode, 0) << Result.Out << Result.Err;
	EXPECT_NE(Result.Out.find("no check (detection is off in the settings)"), std::string::npos) << Result.Out;
	// The log line alone would only show what the client says; an empty record shows that no
	// request reached the version server.
	EXPECT_EQ(Cloud.Records("version").size(), 0u);
}
