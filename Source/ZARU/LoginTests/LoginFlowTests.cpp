// The login screen driven like a user would, through the widget automation
// API, against the local cloud's account server on 127.0.0.1.
#include "LocalCloudProcess.h"

#include "Automation/VeskWidgetAutomation.h"
#include "Components/Widget.h"
#include "EngineTestHarness.h"
#include "Engine/World.h"
#include "Game/ZARUGameInstance.h"
#include "HAL/PlatformProcess.h"
#include "Logging/LogCapture.h"
#include "Manage/VeskNetManage.h"
#include "Remote/AccountFile.h"
#include "Misc/ConfigCacheIni.h"
#include "Settings/ZARUSettings.h"
#include "VeskThreadManage.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace
{
	// A quarter second has an exact binary value, so frame times add up without rounding:
	// RunFor(1.5, Frame) comes to six frames and RunFor(1.0, Frame) to four.
	constexpr float Frame = 0.25f;
	// One constant serves the server's user record, the typed input and the leak search in the
	// log, so the three can't drift apart.
	const char* const DemoPassword = "vesk-demo-2026";

	// Derives the PBKDF2-HMAC-SHA256 value the account server compares with, as 64 lower-case hex
	// digits. Salt and iteration count have to agree with the "salt" and "iterations" entries in
	// SetUp, or the right password stops verifying.
	std::string Hash(const std::string& Password)
	{
		// The same four bytes stand in the user record as the hex text 01020304.
		const unsigned char Salt[4] = {1, 2, 3, 4};
		unsigned char Digest[32];
		PKCS5_PBKDF2_HMAC(Password.data(), (int)Password.size(), Salt, 4, 1000, EVP_sha256(), 32, Digest);
		char Hex[65];
		// Each call writes two digits and a terminator that the next call overwrites. The last
		// one, i = 31, writes at 62 to 64 and fills the 65 characters exactly.
		for (int i = 0; i < 32; ++i) std::snprintf(Hex + 2 * i, 3, "%02x", Digest[i]);
		return Hex;
	}

	// Gives each test its own project folder and its own local cloud with one known user. Tests
	// start the engine themselves, because some change the project's files first or start it
	// twice.
	class LoginFlow : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// Process id and test name keep runs side by side apart; the removal below clears what
			// an aborted run with the same id may have left.
			Root = fs::temp_directory_path() / ("zaru-login-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
			fs::remove_all(Root);
			fs::create_directories(Root / "Project");
			// Copies, not the repository's own folders, because a test here overwrites a settings
			// file.
			fs::copy(fs::path(VESK_REPO_DIR) / "Config", Root / "Project" / "Config", fs::copy_options::recursive);
			fs::copy(fs::path(VESK_REPO_DIR) / "Content", Root / "Project" / "Content", fs::copy_options::recursive);
			// Redirected before an engine starts, so that what the account file keeps there stays
			// under Root and is deleted with it.
			ZARUAccountFile::SetSecretFolderForTesting(VeskUtf8ToString((Root / "Secret").string()));
			// The outermost braces make an array with one user object: the JSON library turns a
			// brace list into an object only when its elements are all pairs that begin with a
			// string.
			const Json Users = {{{"account", "demo"}, {"salt", "01020304"}, {"iterations", 1000}, {"hash", Hash(DemoPassword)}, {"user_id", 1001}, {"name", "Demo User"}}};
			const Json Config = {{"services", {{"chatserver", {{"kind", "chat_server"}}}, {"account", {{"kind", "account_server"}, {"users", Users}, {"chat_server", "chatserver"}}}}}};
			// A failed assertion here makes gtest skip the test body but still run TearDown.
			ASSERT_TRUE(Cloud.Start(Config.dump())) << Cloud.Error();
			std::ofstream Ini(Root / "Project" / "VeskNetConfig.ini");
			// The port is asked of the running cloud, so this file can only be written after
			// Start.
			Ini << "URL=127.0.0.1\r\nPort=" << Cloud.Port("account") << "\r\n";
			// The list of launched URLs is shared by the whole process; an earlier test's entries
			// would spoil the counts.
			FPlatformProcess::ClearLaunchedURLs();
		}

		void TearDown() override
		{
			// The next test starts with no callback of this one pending.
			FVeskThreadManage::Destroy();
			ZARUAccountFile::SetSecretFolderForTesting(FString());
			fs::remove_all(Root);
		}

		FString ProjectDir() const { return VeskUtf8ToString((Root / "Project").string() + "/"); }

		static bool LinkShown() { return FVeskWidgetAutomation::IsShown(TEXT("UI_LoginMain/UI_LinkWidget")); }
		static bool ScreenShown() { return FVeskWidgetAutomation::IsShown(TEXT("UI_LoginMain")); }

		// Waits until the link widget has gone, because a click without a link sends nothing. The
		// assertions leave only this helper, not the calling test, which then goes on to its own
		// checks.
		void SignIn(FVeskEngineTestHarness& Engine, const FString& Account, const FString& Password)
		{
			ASSERT_TRUE(Engine.RunUntil([] { return !LinkShown(); }, Frame));
			// The account goes in first: editing it clears the password field.
			ASSERT_TRUE(FVeskWidgetAutomation::TypeText(TEXT("UI_LoginMain/Account"), Account));
			ASSERT_TRUE(FVeskWidgetAutomation::TypeText(TEXT("UI_LoginMain/Password"), Password));
			ASSERT_TRUE(FVeskWidgetAutomation::Click(TEXT("UI_LoginMain/SignInButton")));
			// No frame runs between the click and this check, so the screen has to hide within the
			// click itself.
			EXPECT_FALSE(ScreenShown());
		}

		fs::path Root;
		LocalCloud::FLocalCloudProcess Cloud;
	};
}

// Runs the engine twice on one project folder: the first run signs in and stores the account, the
// second has to find it again.
TEST_F(LoginFlow, ASuccessfulLoginStoresTheAccountAndOpensTheHallTwoSecondsLater)
{
	// Created before the engine so that it catches the lines of the start, and kept over both runs
	// so that the search for the password at the end covers both.
	FVeskLogCapture Log;
	{
		FVeskEngineTestHarness Engine(ProjectDir());
		ASSERT_TRUE(Engine.Start());
		EXPECT_EQ(Engine.GetWorld()->GetMapName(), TEXT("LoginMap"));
		EXPECT_TRUE(Log.Contains(TEXT("No account detected.")));
		SignIn(Engine, TEXT("demo"), VeskUtf8ToString(DemoPassword));
		UZARUGameInstance* Instance = Cast<UZARUGameInstance>(Engine.GetGameInstance());
		ASSERT_NE(Instance, nullptr);
		ASSERT_TRUE(Engine.RunUntil([&] { return Log.Contains(TEXT("LOGIN SUCCESS.")); }, Frame));
		// By the time success is logged the account link has already been released, while the user
		// data and the gate's address stay in the game instance.
		EXPECT_EQ(Instance->GetNetManage(), nullptr);
		EXPECT_EQ(Instance->GetUserData().UserID, 1001);
		EXPECT_EQ(Instance->GetLinkRecord().GateIndex, 0);
		EXPECT_EQ(Instance->GetLinkRecord().GateAddress.Port, (uint32)Cloud.Port("chatserver"));
		EXPECT_TRUE(fs::exists(Root / "Project" / "User" / "demo.arpg"));
		// 2.0 s of frame time, then the hall.
		Engine.RunFor(1.5, Frame);
		EXPECT_EQ(Engine.GetWorld()->GetMapName(), TEXT("LoginMap"));
		// Six frames have passed since success was seen, 1.5 s; four more make 2.5 s. The two
		// checks thus sit half a second either side of the 2.0 s mark.
		Engine.RunFor(1.0, Frame);
		EXPECT_EQ(Engine.GetWorld()->GetMapName(), TEXT("HallMap"));
		Engine.Stop();
	}
	// The next start offers the remembered account.
	{
		FVeskEngineTestHarness Engine(ProjectDir());
		ASSERT_TRUE(Engine.Start());
		Engine.Frame(Frame);
		EXPECT_EQ(FVeskWidgetAutomation::GetText(TEXT("UI_LoginMain/Account")), TEXT("demo"));
		EXPECT_EQ(FVeskWidgetAutomation::GetText(TEXT("UI_LoginMain/Password")), VeskUtf8ToString(DemoPassword));
		// Registration goes through the recording LaunchURL hook.
		ASSERT_TRUE(FVeskWidgetAutomation::Click(TEXT("UI_LoginMain/RegisterButton")));
		EXPECT_EQ(FPlatformProcess::GetLaunchedURLs().Num(), 1);
		Engine.Stop();
	}
	// The password must not appear in a log line, not even from the second run, which loads it
	// from the stored account.
	for (const FVeskLogLine& Line : Log.Lines())
	{
		EXPECT_FALSE(Line.Message.Contains(VeskUtf8ToString(DemoPassword))) << VeskStringToUtf8(Line.Message);
	}
	// Searching the records as one text covers all their fields at once, without naming them.
	const Json Records = Cloud.Records("account");
	EXPECT_EQ(Records.dump().find(DemoPassword), std::string::npos);
}

// One engine serves all cases, so each sign-in after the first also proves that the failure before
// it left the screen usable.
TEST_F(LoginFlow, EveryFailedAnswerLeavesTheScreenUsableWithItsMessage)
{
	// Script is the list of answers the account server is told to give, and Message the text the
	// HUD has to show.
	struct FCase
	{
		const char* Script;
		const char* Password;
		const TCHAR* Message;
	};
	// The empty script leaves the check to the server itself, so that case types a wrong password;
	// the others type the right one and fail by script alone. The last two carry the success code
	// 1 with a negative user id or gate index, which must still count as failure.
	const FCase Cases[] = {
		{"[]", "wrong-password", TEXT("Password verification failed.")},
		{R"([{"service":"account","method":"NET","path":"0","action":"status","login":0}])", DemoPassword, TEXT("Server error.")},
		{R"([{"service":"account","method":"NET","path":"0","action":"status","login":2}])", DemoPassword, TEXT("Account does not exist.")},
		{R"([{"service":"account","method":"NET","path":"0","action":"status","login":6}])", DemoPassword, TEXT("Role already exists.")},
		{R"([{"service":"account","method":"NET","path":"0","action":"status","login":7}])", DemoPassword, TEXT("Account or password error.")},
		{R"([{"service":"account","method":"NET","path":"0","action":"status","login":4}])", DemoPassword, TEXT("Login failed.")},
		{R"([{"service":"account","method":"NET","path":"0","action":"status","login":5}])", DemoPassword, TEXT("Login failed.")},
		{R"([{"service":"account","method":"NET","path":"0","action":"malformed"}])", DemoPassword, TEXT("Server error.")},
		{R"([{"service":"account","method":"NET","path":"0","action":"status","login":1,"user_id":-1}])", DemoPassword, TEXT("Error getting user data id= - 1.")},
		{R"([{"service":"account","method":"NET","path":"0","action":"status","login":1,"gate_index":-1}])", DemoPassword, TEXT("At present, the number of servers is full, and we will try to link again.")},
	};
	FVeskLogCapture Log;
	FVeskEngineTestHarness Engine(ProjectDir());
	ASSERT_TRUE(Engine.Start());
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Script);
		ASSERT_TRUE(Cloud.SetScript(Case.Script));
		// Some cases share a message, such as "Login failed." for codes 4 and 5. Without clearing,
		// the second would pass on the line of the first.
		Log.Clear();
		SignIn(Engine, TEXT("demo"), VeskUtf8ToString(Case.Password));
		// This has to match the line AZARUHUD::PrintMessage logs, colour mark included, so it also
		// fixes that these messages are printed in white.
		const FString Shown = FString(TEXT("HUD message shown: <white>")) + Case.Message;
		ASSERT_TRUE(Engine.RunUntil([&] { return Log.Contains(Shown); }, Frame));
		EXPECT_TRUE(ScreenShown());
		EXPECT_FALSE(fs::exists(Root / "Project" / "User" / "demo.arpg"));
		EXPECT_EQ(Engine.GetWorld()->GetMapName(), TEXT("LoginMap"));
	}
	Engine.Stop();
}

TEST_F(LoginFlow, AFailedLinkInitLeavesNoLinkAndASignInThatSentNothingKeepsTheScreen)
{
	// Not IPv4 text: Init fails; the manage is released (the leak check at exit sees it).
	std::ofstream(Root / "Project" / "VeskNetConfig.ini", std::ios::trunc) << "URL=not-an-address\r\nPort=" << Cloud.Port("account") << "\r\n";
	FVeskLogCapture Log;
	FVeskEngineTestHarness Engine(ProjectDir());
	ASSERT_TRUE(Engine.Start());
	// One second of frames lets the link attempt run and fail before its result is read.
	Engine.Frames(4, Frame);
	UZARUGameInstance* Instance = Cast<UZARUGameInstance>(Engine.GetGameInstance());
	ASSERT_NE(Instance, nullptr);
	EXPECT_EQ(Instance->GetNetManage(), nullptr);
	// SignIn can't be used here: it expects the screen to hide after the click, and this test
	// expects it to stay.
	ASSERT_TRUE(FVeskWidgetAutomation::TypeText(TEXT("UI_LoginMain/Account"), TEXT("demo")));
	ASSERT_TRUE(FVeskWidgetAutomation::TypeText(TEXT("UI_LoginMain/Password"), VeskUtf8ToString(DemoPassword)));
	ASSERT_TRUE(FVeskWidgetAutomation::Click(TEXT("UI_LoginMain/SignInButton")));
	Engine.Frame(Frame);
	EXPECT_TRUE(ScreenShown());
	EXPECT_TRUE(Log.Contains(TEXT("Not linked to the account server.")));
	// Empty records prove that the click reached no server, whatever the screen shows.
	EXPECT_TRUE(Cloud.Records("account").empty());
	// Editing the account clears the password.
	ASSERT_TRUE(FVeskWidgetAutomation::TypeText(TEXT("UI_LoginMain/Account"), TEXT("demo2")));
	EXPECT_TRUE(FVeskWidgetAutomation::GetText(TEXT("UI_LoginMain/Password")).IsEmpty());
	Engine.Stop();
}

// Rewrites the settings file for each case, reloads it in the running engine and clicks the
// button, so the path from file to launch is tested as a whole.
TEST_F(LoginFlow, TheRegisterButtonOpensTheRegistrationPageOfTheSettingsFileWhenItIsAWebAddress)
{
	struct FCase
	{
		const char* Value;
		bool bOpened;
	};
	// The accepted values show that the scheme's letter case doesn't matter and that port and
	// query are allowed. The refused ones cover other schemes, a bare path, a missing host, a
	// blank inside and no value.
	const FCase Cases[] = {
		{"https://accounts.example.test/sign-up?from=client", true},
		{"HTTP://127.0.0.1:8080/register", true},
		{"file:///etc/passwd", false},
		{"/usr/bin/xterm", false},
		{"javascript:alert(1)", false},
		{"http://", false},
		{"http:///no-host", false},
		{"http://127.0.0.1/a b", false},
		{"", false},
	};
	UZARUSettings* Settings = GetZARUSettings();
	// Kept to restore the shared settings object at the end, since the loop below overwrites its
	// value.
	const FString Default = NewObject<UZARUSettings>()->RegistrationPageURL;
	EXPECT_EQ(Default, TEXT("http://127.0.0.1:11280/register"));
	FVeskEngineTestHarness Engine(ProjectDir());
	ASSERT_TRUE(Engine.Start());
	Engine.Frame(Frame);
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Value);
		// The temporary stream closes at the end of this statement, so the text is on disk before
		// the settings are loaded again.
		std::ofstream(Root / "Project" / "Config" / "DefaultZARUSettings.ini", std::ios::trunc) << "[/Script/ZARU.ZARUSettings]\nRegistrationPageURL=" << Case.Value << "\n";
		// The engine keeps a config file once read: drop it, as a new run would not have it.
		GConfig->UnloadFile(UZARUSettings::GetSettingsFilename());
		Settings->LoadSettings();
		// Drops the previous case's launch, which would otherwise be counted here.
		FPlatformProcess::ClearLaunchedURLs();
		ASSERT_TRUE(FVeskWidgetAutomation::Click(TEXT("UI_LoginMain/RegisterButton")));
		const TArray<FVeskLaunchedURL> Launched = FPlatformProcess::GetLaunchedURLs();
		if (Case.bOpened)
		{
			ASSERT_EQ(Launched.Num(), 1);
			// The address must arrive unchanged, with its upper-case scheme or query intact.
			EXPECT_EQ(Launched[0].URL, VeskUtf8ToString(Case.Value));
		}
		else
		{
			EXPECT_EQ(Launched.Num(), 0);
		}
	}
	Engine.Stop();
	Settings->RegistrationPageURL = Default;
}
