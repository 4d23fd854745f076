// Tables of the hot update's pure rules: URL composition, the download
// selection, where a file goes, the installer's arguments; and the settings
// files.
#include "VersionControlObject.h"
#include "Settings/ObjectStorageSettings.h"
#include "VeskHotInstallationPaths.h"
#include "HotUpdateTestSupport.h"

namespace
{
	// Copies into a std::string because the buffer behind TCHAR_TO_UTF8 lives only until the end
	// of the full expression.
	std::string Utf8(const FString& Text)
	{
		return TCHAR_TO_UTF8(*Text);
	}

	FRemoteDataDescribe Record(const TCHAR* Link, const TCHAR* Crc, bool bDiscard = false)
	{
		FRemoteDataDescribe Data;
		Data.Link = Link;
		Data.Crc = Crc;
		Data.bDiscard = bDiscard;
		return Data;
	}
}

TEST(HotUpdateTables, ServerVersionURL)
{
	struct FCase
	{
		const TCHAR* LinkURL;
		bool bHttps;
		const char* Expected;
	};
	const FCase Cases[] = {
		{TEXT(""), true, "https:/Windows/Version/ServerVersion.con"},
		{TEXT("cdn.example/app"), true, "https:/cdn.example/app/Windows/Version/ServerVersion.con"},
		{TEXT("/127.0.0.1:18240"), false, "http://127.0.0.1:18240/Windows/Version/ServerVersion.con"},
		{TEXT("/127.0.0.1:18240/"), false, "http://127.0.0.1:18240/Windows/Version/ServerVersion.con"},
		{TEXT("/host\\"), false, "http://host\\Windows/Version/ServerVersion.con"},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Utf8(UVersionControlObject::ComposeServerVersionURL(Case.LinkURL, Case.bHttps, TEXT("Windows"), TEXT("Version/ServerVersion.con"))), Case.Expected)
			<< Utf8(Case.LinkURL);
	}
	// The join puts a slash after a non-empty left side even when the right side is empty, and
	// none after an empty left side. A slash leading the right side is kept, hence "a//b".
	EXPECT_EQ(Utf8(UVersionControlObject::PathJoin(TEXT("a"), TEXT(""))), "a/");
	EXPECT_EQ(Utf8(UVersionControlObject::PathJoin(TEXT(""), TEXT(""))), "");
	EXPECT_EQ(Utf8(UVersionControlObject::PathJoin(TEXT("a/"), TEXT("/b"))), "a//b");
}

TEST(HotUpdateTables, DownloadSelection)
{
	// Twice.pak is listed with A and then with B. The server's B equals only the second record, so
	// the file is still selected.
	const TArray<FRemoteDataDescribe> Client = {Record(TEXT("http://h/Same.pak"), TEXT("A")), Record(TEXT("http://h/Changed.pak"), TEXT("A")),
		Record(TEXT("http://h/Withdrawn.pak"), TEXT("A"), true), Record(TEXT("http://h/Twice.pak"), TEXT("A")), Record(TEXT("http://h/Twice.pak"), TEXT("B"))};
	// NEW.pak stands first here but comes out last, since changed files go ahead of new ones.
	// Same.pak is skipped although its link and checksum differ in case, and the second NEW.pak, n
	// against N, is dropped as a duplicate.
	const TArray<FRemoteDataDescribe> Server = {Record(TEXT("http://h/NEW.pak"), TEXT("N")), Record(TEXT("http://h/same.pak"), TEXT("a")),
		Record(TEXT("http://h/Changed.pak"), TEXT("B")), Record(TEXT("http://h/Withdrawn.pak"), TEXT("A")), Record(TEXT("http://h/Gone.pak"), TEXT("G"), true),
		Record(TEXT("http://h/Twice.pak"), TEXT("B")), Record(TEXT("http://h/NEW.pak"), TEXT("n"))};
	const TArray<FRemoteDataDescribe> Downloads = UVersionControlObject::SelectDownloads(Server, Client);
	std::vector<std::string> Links;
	for (const FRemoteDataDescribe& Each : Downloads)
	{
		Links.push_back(Utf8(Each.Link));
	}
	// Changed first (a client copy marked discarded counts as changed; only
	// the first client record of a link is compared), then new ones, each
	// link and checksum once; a discarded server record never.
	EXPECT_EQ(Links, (std::vector<std::string>{"http://h/Changed.pak", "http://h/Withdrawn.pak", "http://h/Twice.pak", "http://h/NEW.pak"}));
}

TEST(HotUpdateTables, WhereAFileGoes)
{
	const FString ProjectDir = TEXT("/p/ZARU/");
	const FString PakDir = TEXT("/p/ZARU/Content/Paks");
	struct FCase
	{
		const TCHAR* Link;
		const TCHAR* InstallationPath;
		bool bMajor;
		const char* Expected; // empty: refused
	};
	// NONE in any case, or a major version file whatever its path, leads to the pak folder; other
	// paths are taken from the project folder, with backslashes turned and outer ones trimmed, and
	// an empty path means the project folder itself. Refused are paths with a ".." part, even one
	// that would stay inside the project, the Binaries and Config folders in any case, and file
	// names that are empty, ".." or hold a colon.
	const FCase Cases[] = {
		{TEXT("http://h/a.pak"), TEXT("NONE"), false, "/p/ZARU/Content/Paks/a.pak"},
		{TEXT("http://h/a.pak"), TEXT("nOnE"), false, "/p/ZARU/Content/Paks/a.pak"},
		{TEXT("http://h/a.pak"), TEXT("Content/Movies"), true, "/p/ZARU/Content/Paks/a.pak"},
		{TEXT("http://h/a.mp4"), TEXT("\\Content\\Movies\\"), false, "/p/ZARU/Content/Movies/a.mp4"},
		{TEXT("http://h/readme.txt"), TEXT(""), false, "/p/ZARU/readme.txt"},
		{TEXT("http://h/x.txt"), TEXT("../Other"), false, ""},
		{TEXT("http://h/x.txt"), TEXT("Content/../../Other"), false, ""},
		{TEXT("http://h/x.txt"), TEXT("Binaries/Linux"), false, ""},
		{TEXT("http://h/x.txt"), TEXT("config"), false, ""},
		{TEXT("http://h/ZARU"), TEXT("Binaries/Linux/.."), false, ""},
		{TEXT("http://h/.."), TEXT("Content"), false, ""},
		{TEXT("http://h/"), TEXT("NONE"), false, ""},
		{TEXT("http://h/c:evil"), TEXT("Content"), false, ""},
	};
	for (const FCase& Case : Cases)
	{
		FRemoteDataDescribe Data = Record(Case.Link, TEXT("C"));
		Data.InstallationPath = Case.InstallationPath;
		Data.bMajorVersion = Case.bMajor;
		FString Target;
		const bool bAllowed = FVeskHotInstallationPaths::TargetFile(Data, ProjectDir, PakDir, Target);
		// A refusal compares as an empty string, whatever the call left in Target, so one column
		// covers both outcomes.
		EXPECT_EQ(bAllowed ? Utf8(Target) : std::string(), Case.Expected) << Utf8(Case.Link) << " " << Utf8(Case.InstallationPath);
	}
}

TEST(HotUpdateTables, InstallerArguments)
{
	FRemoteDataDescribe Old = Record(TEXT("http://h/old.pak"), TEXT("C1"), true);
	// Older leaves its path unset, so the expected JSON shows "NONE" for one record and "" for the
	// other.
	Old.InstallationPath = TEXT("NONE");
	FRemoteDataDescribe Older = Record(TEXT("http://h/older.pak"), TEXT("C2"), true);
	TArray<FString> Args;
	// The link holds a blank followed by text that looks like another argument, and must still
	// come out as one element. The two discards are joined with a bar, the two relative targets
	// with a plus.
	ASSERT_TRUE(UVersionControlObject::BuildInstallerArguments(TEXT("/p/Saved/RelativePatch"), TEXT("/p/Saved/Patch"), TEXT("/p/Content/Paks"),
		TEXT("/p/Binaries/Linux/ZARU"), 4242, {Old, Older}, TEXT("/p/"), TEXT("/127.0.0.1:1 -Discards=x"), {TEXT("/p/Content/a.mp4"), TEXT("/p/Content/b.mp4")}, Args));
	std::vector<std::string> Got;
	for (const FString& Arg : Args)
	{
		Got.push_back(Utf8(Arg));
	}
	const std::vector<std::string> Expected = {"-ResourcesToCopiedCustom=/p/Saved/RelativePatch", "-ResourcesToCopied=/p/Saved/Patch",
		"-ProjectToContentPaks=/p/Content/Paks", "-ProjectStartupPath=/p/Binaries/Linux/ZARU", "-ProjectProcessID=4242",
		R"(-Discards={"Len":0,"Link":"http://h/old.pak","Crc":"C1","bDiscard":true,"bMainVersion":false,"InstallationPath":"NONE"}|{"Len":0,"Link":"http://h/older.pak","Crc":"C2","bDiscard":true,"bMainVersion":false,"InstallationPath":""})",
		"-ProjectRootPath=/p/", "-LinkURL=/127.0.0.1:1 -Discards=x", "-RelativePatchs=/p/Content/a.mp4+/p/Content/b.mp4"};
	EXPECT_EQ(Got, Expected) << "one element per named argument: a value with blanks stays one argument";

	// Without relative targets the ninth argument is left out, not sent empty. Discards keep their
	// place with the word NONE, so index 5 is the same argument in both forms.
	ASSERT_TRUE(UVersionControlObject::BuildInstallerArguments(TEXT("r"), TEXT("p"), TEXT("k"), TEXT("e"), 1, {}, TEXT("/p/"), TEXT("u"), {}, Args));
	EXPECT_EQ(Args.Num(), 8) << "no relative targets: the list ends with -LinkURL";
	EXPECT_EQ(Utf8(Args[5]), "-Discards=NONE");

	// A value holding a list's separator would split into other values.
	FRemoteDataDescribe Piped = Record(TEXT("http://h/a|{\"Link\":\"/etc/passwd\"}"), TEXT("C"), true);
	// Args still holds the eight elements of the previous call, so the count of 0 below shows that
	// a refused build also empties the array.
	EXPECT_FALSE(UVersionControlObject::BuildInstallerArguments(TEXT("r"), TEXT("p"), TEXT("k"), TEXT("e"), 1, {Piped}, TEXT("/p/"), TEXT("u"), {}, Args));
	EXPECT_EQ(Args.Num(), 0);
	// Split at the plus, this one value would read as two targets, /p/a and /etc/x.
	EXPECT_FALSE(UVersionControlObject::BuildInstallerArguments(TEXT("r"), TEXT("p"), TEXT("k"), TEXT("e"), 1, {}, TEXT("/p/"), TEXT("u"), {TEXT("/p/a+/etc/x")}, Args));
}

class HotUpdateSettingsTest : public HotUpdateTest::FHotUpdateFixture
{
};

TEST_F(HotUpdateSettingsTest, DefaultsSaveLoadAndSync)
{
	// The fixture has just assigned a default-constructed config, so the checks below see the
	// struct's own initialisers and not values loaded or left by another test.
	UObjectStorageSettingsRuntime* Runtime = GetMutableDefault<UObjectStorageSettingsRuntime>();
	// This is a reference into the live object, so the default checks have to come before
	// SyncRuntimeSettings overwrites it.
	const FObjectVersionConfig& Defaults = Runtime->VersionConfig;
	EXPECT_TRUE(Defaults.LinkURL.IsEmpty());
	EXPECT_TRUE(Defaults.bHttps && Defaults.bSeamlessHotUpdate && Defaults.bStartVersionDetection);
	EXPECT_FLOAT_EQ(Defaults.PerSecondVersionDetection, 1.0f);
	EXPECT_EQ(Utf8(Defaults.PakPlatform), "Windows");
	EXPECT_EQ(Utf8(Defaults.ServerVersionName.ToString()), "Version/ServerVersion.con");

	UObjectStorageSettings* Edited = GetMutableDefault<UObjectStorageSettings>();
	// The fixture saves and restores only the runtime settings; the edited object's config is kept
	// here and put back at the end.
	const FObjectVersionConfig SavedEdited = Edited->VersionConfig;
	Edited->VersionConfig.LinkURL = TEXT("/127.0.0.1:9");
	Edited->VersionConfig.bSeamlessHotUpdate = false;
	Edited->VersionConfig.PerSecondVersionDetection = 7.5f;
	FCustomVersionInstallation Extra;
	Extra.FilePath.FilePath = TEXT("Content/Movies/a.mp4");
	Extra.RelativeInstallationLocation = TEXT("Content/Movies");
	Edited->VersionConfig.CustomExtraInstallationInfo.Add(Extra);
	Edited->SyncRuntimeSettings();
	const std::string RuntimeIni = HotUpdateTest::ReadText(Project / "Config" / "DefaultObjectStorageSettingsRuntime.ini");
	const std::string EditedIni = HotUpdateTest::ReadText(Project / "Config" / "DefaultObjectStorageSettings.ini");
	EXPECT_NE(RuntimeIni.find("[/Script/VeskHotUpdate.ObjectStorageSettingsRuntime]"), std::string::npos) << RuntimeIni;
	EXPECT_NE(RuntimeIni.find("VersionConfig=("), std::string::npos) << RuntimeIni;
	EXPECT_NE(EditedIni.find("[/Script/VeskHotUpdate.ObjectStorageSettings]"), std::string::npos) << EditedIni;

	// The sync already put the new values in memory. Going back to defaults first means that 7.5
	// can only come from the file; a load that did nothing would leave 1.0.
	Runtime->VersionConfig = FObjectVersionConfig();
	Runtime->LoadSettings();
	EXPECT_EQ(Utf8(Runtime->VersionConfig.LinkURL), "/127.0.0.1:9");
	EXPECT_FALSE(Runtime->VersionConfig.bSeamlessHotUpdate);
	EXPECT_FLOAT_EQ(Runtime->VersionConfig.PerSecondVersionDetection, 7.5f);
	ASSERT_EQ(Runtime->VersionConfig.CustomExtraInstallationInfo.Num(), 1);
	EXPECT_EQ(Utf8(Runtime->VersionConfig.CustomExtraInstallationInfo[0].FilePath.FilePath), "Content/Movies/a.mp4");
	Edited->VersionConfig = SavedEdited;
}
