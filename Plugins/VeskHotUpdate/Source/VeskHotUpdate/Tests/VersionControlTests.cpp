// The version control object against the local cloud's version server on
// loopback, in a temporary project: the check's outcomes, a stalled server,
// failed and hostile batches, the install inside the client and the hand-off
// to the outside installer (a stub that records its arguments).
#include "VersionControlObject.h"
#include "VeskHotPakBPLibrary.h"
#include "VeskHotUpdate.h"
#include "HotUpdateTestListener.h"
#include "HotUpdateTestSupport.h"
#include "Logging/LogCapture.h"
#include "Misc/FileHelper.h"

using namespace HotUpdateTest;
using Json = nlohmann::json;

namespace
{
	const char* NoticePath = "UI/Login/Notice.json";

	// Adds to the temporary project an installed pak, mounted and holding "old text", and a
	// listener. A test writes the client version, starts the cloud, calls Create and then
	// InitVersion, and pumps until the batch ends.
	class VersionControlTest : public FHotUpdateFixture
	{
	protected:
		void SetUp() override
		{
			// Has to come first: it creates the temporary folder and sets Root and Project, which
			// the lines below use.
			FHotUpdateFixture::SetUp();
			// The first line is a marker at offset 0, which the failed batch test looks for to see
			// that this file was not overwritten.
			WriteText(Project / "Config" / "DefaultEngine.ini", "GameDefaultMap=LoginMap\n[/Script/EngineSettings.GameMapsSettings]\nGameDefaultMap=LoginMap\n");
			// Without a hook, a forced exit would end the test process itself. The lambda holds
			// this, so TearDown clears it before the fixture goes away.
			FVeskHotUpdateHooks::ForcedExit() = [this] { ++ForcedExits; };
			// The client's installed content: a pak in Content/Paks, mounted.
			WriteText(Project / "Content" / "Paks" / "ZARUContent.pak", PakBytes(Root / "old.pak", NoticePath, "old text"));
			OldPak = ReadText(Project / "Content" / "Paks" / "ZARUContent.pak");
			Listener = NewObject<UHotUpdateTestListener>();
			// Rooted so that garbage collection leaves it alone, as the fixture holds it only by a
			// raw pointer.
			Listener->AddToRoot();
			// The pak layer, made on first use, mounts Content/Paks itself.
			ASSERT_TRUE(UVeskHotPakBPLibrary::IsMounted(PakPath()) || UVeskHotPakBPLibrary::MountPak(PakPath(), 0, FString(), false));
		}
		void TearDown() override
		{
			// The paks are unmounted before the base TearDown deletes the folder they lie in.
			for (const FString& Name : UVeskHotPakBPLibrary::GetMountedReturnPakFilenames())
			{
				UVeskHotPakBPLibrary::UnmountPak(Name);
			}
			FVeskHotUpdateHooks::ForcedExit() = nullptr;
			FVeskHotUpdateHooks::InstallerPathOverride().Empty();
			// Null when a test has already released its object in a loop.
			if (Object)
			{
				Object->RemoveFromRoot();
			}
			if (Listener)
			{
				Listener->RemoveFromRoot();
			}
			FHotUpdateFixture::TearDown();
		}

		FString PakPath() const { return FString(UTF8_TO_TCHAR((Project / "Content" / "Paks" / "ZARUContent.pak").c_str())); }

		// Version 1.0.1 whose pak carries new text, plus Extra files.
		Json NewVersion(const char* Name = "1.0.1", const char* Crc = "c101", Json Extra = Json::array())
		{
			WriteText(Versions / "new" / NoticePath, "new text");
			Json Files = Json::array({{{"Name", "ZARUContent.pak"}, {"Pak", "new"}, {"bMainVersion", true}, {"InstallationPath", "NONE"}}});
			for (const Json& Each : Extra)
			{
				Files.push_back(Each);
			}
			return {{"Name", Name}, {"Crc", Crc}, {"Files", Files}};
		}

		// Content is left empty, so the client has no record of any file and each file the server
		// lists counts as new.
		void WriteClientVersion(const char* Name, const char* Crc)
		{
			WriteText(ClientVersionFile(), Json({{"Name", Name}, {"Crc", Crc}, {"Content", Json::array()}}).dump());
		}

		// Overwrites Object, so a test that creates several has to call RemoveFromRoot on the
		// previous one first, because TearDown releases only the last.
		UVersionControlObject* Create()
		{
			Object = UVersionControlObject::CreateObject(UVersionControlObject::StaticClass(), nullptr);
			Listener->Listen(Object);
			return Object;
		}

		// The notice is never written as a loose file under Content, so its text can only come
		// from a mounted pak. "<missing>" tells a failed read from an empty file.
		std::string ReadNotice()
		{
			FString Text;
			return FFileHelper::LoadFileToString(Text, *(FString(UTF8_TO_TCHAR(Project.c_str())) / TEXT("Content") / FString(UTF8_TO_TCHAR(NoticePath))))
				? std::string(TCHAR_TO_UTF8(*Text)) : std::string("<missing>");
		}

		// Also true when no batch was ever started, so it means something only after InitVersion
		// has found a difference.
		bool BatchEnded() { return Object && !Object->IsUpdating(); }

		std::string OldPak;
		int ForcedExits = 0;
		UHotUpdateTestListener* Listener = nullptr;
		UVersionControlObject* Object = nullptr;
	};
}

TEST_F(VersionControlTest, EqualVersionsStartDetectionAndDownloadNothing)
{
	// The names are equal and the checksums differ only in case, C101 against c101.
	WriteClientVersion("1.0.1", "C101");
	ASSERT_TRUE(StartCloud(NewVersion("1.0.1", "c101")));
	Create();
	EXPECT_TRUE(Object->InitVersion());
	EXPECT_FALSE(Object->InitVersion()) << "the first check runs once";
	EXPECT_EQ(Listener->Versions, std::vector<EServerVersionResponseType>{EServerVersionResponseType::EQUAL}) << "Crc compared ignoring case";
	EXPECT_TRUE(Object->IsRealTimeDetectionOn());
	EXPECT_FALSE(Object->IsUpdating());
	EXPECT_EQ(ReadText(Project / "Content" / "Paks" / "ZARUContent.pak"), OldPak);
	// The single request is the version file; a download would add a second.
	EXPECT_EQ(Cloud->Records("version").size(), 1u);
}

TEST_F(VersionControlTest, ChangedVersionIsDownloadedAndInstalledInsideTheClient)
{
	struct FCase
	{
		const char* ClientName;
		const char* ClientCrc;
		EServerVersionResponseType Expected;
	};
	// The first case differs in name only, the second in checksum only, so each result type has
	// one cause.
	for (const FCase& Case : {FCase{"1.0.0", "c101", EServerVersionResponseType::VERSION_DIFF}, FCase{"1.0.1", "other", EServerVersionResponseType::CRC_DIFF}})
	{
		SCOPED_TRACE(Case.ClientCrc);
		// Needed in each round, because the install of the previous one stored 1.0.1 as the
		// client's version.
		WriteClientVersion(Case.ClientName, Case.ClientCrc);
		ASSERT_TRUE(StartCloud(NewVersion()));
		EXPECT_EQ(ReadNotice(), "old text");
		Listener->Versions.clear();
		Listener->Fractions.clear();
		Create();
		ASSERT_TRUE(Object->InitVersion());
		ASSERT_FALSE(Listener->Versions.empty());
		EXPECT_EQ(Listener->Versions[0], Case.Expected);
		// The check itself has reported by the time InitVersion returns; the downloads go on
		// afterwards and need the HTTP manager to be ticked.
		ASSERT_TRUE(PumpUntil([this] { return BatchEnded(); }));
		// A failed batch would add CONNECTION_ERROR as a second entry.
		EXPECT_EQ(Listener->Versions.size(), 1u) << "no failure reported";
		EXPECT_EQ(Listener->Completed.back(), "ZARUContent.pak");
		ASSERT_FALSE(Listener->Fractions.empty());
		EXPECT_FLOAT_EQ(Listener->Fractions.back(), 1.f);
		EXPECT_NEAR(Object->GetProgressInstallationPercentage(), 1.f, 0.001f);
		// The pak was replaced in place and mounted again: its new text is what reads.
		EXPECT_NE(ReadText(Project / "Content" / "Paks" / "ZARUContent.pak"), OldPak);
		EXPECT_EQ(ReadNotice(), "new text");
		EXPECT_TRUE(UVeskHotPakBPLibrary::IsMounted(PakPath()));
		EXPECT_NE(ReadText(ClientVersionFile()).find("\"Name\":\"1.0.1\""), std::string::npos);
		EXPECT_FALSE(fs::exists(Project / "Saved" / "Patch" / "ZARUContent.pak")) << "the download is removed after installing";
		EXPECT_EQ(ForcedExits, 0);
		// Back to the old pak for the next case.
		UVeskHotPakBPLibrary::UnmountPak(PakPath());
		// Written only after the unmount, so the file is not replaced under a mounted pak.
		WriteText(Project / "Content" / "Paks" / "ZARUContent.pak", OldPak);
		ASSERT_TRUE(UVeskHotPakBPLibrary::MountPak(PakPath(), 0, FString(), false));
		Object->RemoveFromRoot();
		Object = nullptr;
	}
}

TEST_F(VersionControlTest, AnswersThatAreNoVersionAreFailedChecks)
{
	WriteClientVersion("1.0.0", "");
	ASSERT_TRUE(StartCloud(NewVersion()));
	// In order: an error status whose body would parse as a version, a malformed answer, a good
	// status with a web page as its body, and a refused connection.
	const std::string Rules[] = {
		R"([{"service": "version", "path": "/Windows/Version/*", "action": "status", "status": 404, "body": "{\"Name\":\"9.9\"}"}])",
		R"([{"service": "version", "path": "/Windows/Version/*", "action": "malformed"}])",
		R"([{"service": "version", "path": "/Windows/Version/*", "action": "status", "status": 200, "body": "<html>maintenance</html>"}])",
		R"([{"service": "version", "path": "/Windows/Version/*", "action": "refuse"}])",
	};
	for (const std::string& Rule : Rules)
	{
		SCOPED_TRACE(Rule);
		ASSERT_TRUE(Cloud->SetScript(Rule));
		Listener->Versions.clear();
		Create();
		FVeskLogCapture Capture;
		ASSERT_TRUE(Object->InitVersion());
		EXPECT_EQ(Listener->Versions, std::vector<EServerVersionResponseType>{EServerVersionResponseType::CONNECTION_ERROR});
		// After a failed check the server version reads the same as the client's 1.0.0, and the
		// 9.9 from the error page was not taken over.
		EXPECT_EQ(std::string(TCHAR_TO_UTF8(*Object->GetServerVersionName())), "1.0.0") << "an error page is never a version";
		EXPECT_FALSE(Object->IsUpdating());
		EXPECT_FALSE(Object->IsRealTimeDetectionOn());
		// The text of a rejected body must not be copied into the log.
		EXPECT_FALSE(Capture.Contains(TEXT("maintenance")));
		Object->RemoveFromRoot();
		Object = nullptr;
	}
	EXPECT_EQ(ReadText(Project / "Content" / "Paks" / "ZARUContent.pak"), OldPak);
}

TEST_F(VersionControlTest, StallPastTheFlushLimitIsAFailedCheckAndTheLateAnswerChangesNothing)
{
	WriteClientVersion("1.0.0", "");
	ASSERT_TRUE(StartCloud(NewVersion()));
	ASSERT_TRUE(Cloud->SetScript(R"([{"service": "version", "path": "/Windows/Version/*", "action": "stall", "seconds": 0.6}])"));
	// Both limits, 0.1 and 0.3 seconds, are shorter than the 0.6 second stall, so the waiting
	// check gives up before the server answers.
	FHttpModule::Get().GetHttpManager().SetFlushTimeLimits(0.1, 0.3);
	Create();
	ASSERT_TRUE(Object->InitVersion());
	EXPECT_EQ(Listener->Versions, std::vector<EServerVersionResponseType>{EServerVersionResponseType::CONNECTION_ERROR});
	// Past the stall the server answers; nothing of it reaches the object.
	std::this_thread::sleep_for(std::chrono::milliseconds(800));
	// The condition is never true, so this simply ticks the manager for 0.2 seconds and gives a
	// late answer the chance to be delivered.
	PumpUntil([] { return false; }, 0.2);
	EXPECT_EQ(Listener->Versions.size(), 1u);
	EXPECT_EQ(std::string(TCHAR_TO_UTF8(*Object->GetServerVersionName())), "1.0.0");
	EXPECT_FALSE(Object->IsUpdating());
}

TEST_F(VersionControlTest, AFailedFileFailsTheWholeBatch)
{
	struct FCase
	{
		const char* Name;
		Json Extra;
		const char* Rule;
	};
	WriteText(Versions / "movie.mp4", std::string(4000, 'm'));
	// Each case adds one bad file to the good pak of NewVersion. Some fail in transfer (error
	// status, cut to 1000 of 4000 bytes, dropped connection, absent file), others because their
	// target folder is refused. The good pak must not be installed in either kind.
	const FCase Cases[] = {
		{"error status", Json::array({{{"Name", "movie.mp4"}, {"File", "movie.mp4"}, {"InstallationPath", "Content/Movies"}}}),
			R"([{"service": "version", "path": "/Windows/Content/movie.mp4", "action": "status", "status": 503, "body": "busy"}])"},
		{"cut file", Json::array({{{"Name", "movie.mp4"}, {"File", "movie.mp4"}, {"InstallationPath", "Content/Movies"}, {"CutTo", 1000}}}), "[]"},
		{"dropped connection", Json::array({{{"Name", "movie.mp4"}, {"File", "movie.mp4"}, {"InstallationPath", "Content/Movies"}, {"DropAfter", 1000}}}), "[]"},
		{"escaping target", Json::array({{{"Name", "movie.mp4"}, {"File", "movie.mp4"}, {"InstallationPath", "../../outside"}}}), "[]"},
		{"binaries target", Json::array({{{"Name", "ZARU"}, {"File", "movie.mp4"}, {"InstallationPath", "Binaries/Linux"}}}), "[]"},
		{"config target", Json::array({{{"Name", "DefaultEngine.ini"}, {"File", "movie.mp4"}, {"InstallationPath", "Config"}}}), "[]"},
		{"missing file", Json::array({{{"Name", "nothing.bin"}, {"File", "movie.mp4"}, {"Link", "{base}/Windows/Content/absent.bin"}, {"InstallationPath", "Content"}}}), "[]"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		WriteClientVersion("1.0.0", "");
		ASSERT_TRUE(StartCloud(NewVersion("1.0.1", "c101", Case.Extra)));
		ASSERT_TRUE(Cloud->SetScript(Case.Rule));
		Listener->Versions.clear();
		Create();
		ASSERT_TRUE(Object->InitVersion());
		ASSERT_TRUE(PumpUntil([this] { return BatchEnded(); }));
		// The last entry is read because the check has already reported the version difference
		// before the batch failed.
		EXPECT_EQ(Listener->Versions.back(), EServerVersionResponseType::CONNECTION_ERROR) << "the user is told";
		EXPECT_EQ(ReadText(Project / "Content" / "Paks" / "ZARUContent.pak"), OldPak) << "nothing is installed";
		EXPECT_EQ(ReadNotice(), "old text");
		EXPECT_NE(ReadText(ClientVersionFile()).find("\"Name\":\"1.0.0\""), std::string::npos) << "the client keeps its version";
		EXPECT_FALSE(fs::exists(Root / "outside"));
		EXPECT_FALSE(fs::exists(Project / "Binaries"));
		// Had the movie been stored under this name, the file would hold only the letter m and the
		// search would not return 0.
		EXPECT_EQ(ReadText(Project / "Config" / "DefaultEngine.ini").find("GameDefaultMap=LoginMap"), 0u) << "the config file is as it was";
		EXPECT_TRUE(UVeskHotPakBPLibrary::IsMounted(PakPath()));
		Object->RemoveFromRoot();
		Object = nullptr;
	}
}

TEST_F(VersionControlTest, OneBatchAtATimeAndEachStartsFromEmptyFolders)
{
	WriteClientVersion("1.0.0", "");
	ASSERT_TRUE(StartCloud(NewVersion()));
	WriteText(Project / "Saved" / "Patch" / "stale.pak", "left from an earlier batch");
	WriteText(Project / "Saved" / "RelativePatch" / "stale.mp4", "left");
	Create();
	ASSERT_TRUE(Object->InitVersion());
	ASSERT_TRUE(Object->IsUpdating());
	// Checked before any pumping: the folders are emptied when the batch starts, not when it ends,
	// so files left by an earlier batch cannot be installed with this one.
	EXPECT_FALSE(fs::exists(Project / "Saved" / "Patch" / "stale.pak"));
	EXPECT_FALSE(fs::exists(Project / "Saved" / "RelativePatch" / "stale.mp4"));
	// Called while the first batch still runs; a second batch would show up as a third request in
	// the count below.
	Object->UpdateVersion();
	ASSERT_TRUE(PumpUntil([this] { return BatchEnded(); }));
	EXPECT_EQ(Cloud->Records("version").size(), 2u) << "one version file, one pak: the second UpdateVersion started nothing";
	EXPECT_FALSE(fs::exists(Project / "Content" / "Paks" / "stale.pak"));
}

TEST_F(VersionControlTest, OutsideInstallerGetsItsArgumentsAndTheClientEnds)
{
	WriteClientVersion("1.0.0", "");
	ASSERT_TRUE(StartCloud(NewVersion()));
	// Switches from the install inside the client to the hand-off to the outside installer.
	GetMutableDefault<UObjectStorageSettingsRuntime>()->VersionConfig.bSeamlessHotUpdate = false;
	const fs::path Installer = Root / "Engine" / "Binaries" / "Linux" / "VeskInstallationProgress";
	fs::create_directories(Installer.parent_path());
	fs::copy_file(VESK_INSTALLER_STUB, Installer);
	FVeskHotUpdateHooks::InstallerPathOverride() = FString(UTF8_TO_TCHAR(Installer.c_str()));
	int Exits = 0;
	// Replaces the fixture's counter with a local one held by reference; TearDown clears the hook
	// before anything could call it again.
	FVeskHotUpdateHooks::ForcedExit() = [&Exits] { ++Exits; };
	Create();
	ASSERT_TRUE(Object->InitVersion());
	ASSERT_TRUE(PumpUntil([&Exits] { return Exits > 0; }));
	// The stub is a process of its own and may write its record after the client has asked to
	// exit, so the file is awaited separately.
	ASSERT_TRUE(PumpUntil([&Installer] { return fs::exists(Installer.string() + ".args"); }));
	const std::string Args = ReadText(Installer.string() + ".args");
	// The arguments carry the resolved path, so the expected one is resolved too, in case the
	// temporary folder is reached through a link.
	const std::string Saved = fs::canonical(Project / "Saved").string();
	// The stub records one argument per line; the newline in the search text makes sure that the
	// value ends there.
	EXPECT_NE(Args.find("-ResourcesToCopiedCustom=" + Saved + "/RelativePatch\n"), std::string::npos) << Args;
	EXPECT_NE(Args.find("-ResourcesToCopied=" + Saved + "/Patch\n"), std::string::npos) << Args;
	EXPECT_NE(Args.find("-Discards=NONE\n"), std::string::npos) << Args;
	EXPECT_NE(Args.find("-LinkURL=/127.0.0.1:"), std::string::npos) << Args;
	EXPECT_EQ(Args.find("-RelativePatchs="), std::string::npos) << Args;
	EXPECT_TRUE(fs::exists(Project / "Saved" / "Patch" / "ZARUContent.pak")) << "left for the installer";
	EXPECT_NE(ReadText(ClientVersionFile()).find("\"Name\":\"1.0.0\""), std::string::npos) << "the installer, not the client, stores the new version";

	// No installer: the client does not end and keeps its version.
	fs::remove(Installer);
	Object->RemoveFromRoot();
	Exits = 0;
	Listener->Versions.clear();
	Create();
	ASSERT_TRUE(Object->InitVersion());
	ASSERT_TRUE(PumpUntil([this] { return BatchEnded(); }));
	EXPECT_EQ(Exits, 0);
	EXPECT_EQ(Listener->Versions.back(), EServerVersionResponseType::CONNECTION_ERROR);
}

TEST_F(VersionControlTest, DetectionReportsANewServerVersionAtMostOncePerPeriod)
{
	WriteClientVersion("1.0.1", "c101");
	ASSERT_TRUE(StartCloud(NewVersion()));
	GetMutableDefault<UObjectStorageSettingsRuntime>()->VersionConfig.PerSecondVersionDetection = 0.f;
	Create();
	ASSERT_TRUE(Object->InitVersion());
	ASSERT_TRUE(Object->IsRealTimeDetectionOn());
	// Many frames in a short time: a period of 0 does not fetch every frame.
	for (int Frame = 0; Frame < 200; ++Frame)
	{
		Object->Tick(0.001f);
		FHttpModule::Get().GetHttpManager().Tick(0.f);
	}
	// 200 frames of 0.001 seconds add up to 0.2 seconds, which is not yet enough for a poll even
	// with the period set to 0. The one request is the first check's.
	EXPECT_EQ(Cloud->Records("version").size(), 1u);
	// One long frame passes the shortest period, and the poll then reports through the real-time
	// delegate even though the versions are equal.
	Object->Tick(1.5f);
	ASSERT_TRUE(PumpUntil([this] { return !Listener->RealTime.empty(); }));
	EXPECT_EQ(Listener->RealTime, std::vector<EServerVersionResponseType>{EServerVersionResponseType::EQUAL});
}

TEST_F(VersionControlTest, NoQueryOfAnAddressReachesTheLog)
{
	WriteClientVersion("1.0.1", "c101");
	ASSERT_TRUE(StartCloud(NewVersion()));
	// The query is part of the configured file name, so it has to stay in the request and yet be
	// cut from what is logged.
	GetMutableDefault<UObjectStorageSettingsRuntime>()->VersionConfig.ServerVersionName = FName(TEXT("Version/ServerVersion.con?signature=SECRET-SIG"));
	Create();
	// Set up before the check, since the address is logged while InitVersion runs.
	FVeskLogCapture Capture;
	ASSERT_TRUE(Object->InitVersion());
	EXPECT_EQ(Listener->Versions, std::vector<EServerVersionResponseType>{EServerVersionResponseType::EQUAL}) << "the signed address was fetched";
	// Shows that the address line was logged at all; without it, the absence of the query would
	// prove nothing.
	EXPECT_TRUE(Capture.Contains(TEXT("ServerVersionURL=http://127.0.0.1:")));
	EXPECT_FALSE(Capture.Contains(TEXT("SECRET-SIG")));
}
