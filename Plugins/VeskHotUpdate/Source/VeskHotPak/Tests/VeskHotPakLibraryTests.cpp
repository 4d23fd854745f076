// The pak library over real pak files in a temporary project: mounting with
// and without the key, names in other letter case and spelling, listing, and
// classes loaded from a pak's content entries.
#include "VeskHotPakBPLibrary.h"
#include "VeskHotPakMethod.h"
#include "Content/VeskContent.h"
#include "Dom/JsonObject.h"
#include "GameFramework/Actor.h"
#include "IPlatformFilePak.h"
#include "Logging/LogCapture.h"
#include "Misc/App.h"
#include "Misc/Paths.h"
#include "VeskPakArchive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
	namespace fs = std::filesystem;

	// Exactly 32 ASCII characters, so the same bytes serve as the raw key for the pak writer and
	// as the text that MountPak accepts.
	const char* KeyText = "0123456789abcdef0123456789ABCDEF";

	// Gives each test its own project folder on disk, an empty configuration and no mounted paks
	// left behind. The mounted paks and the project folder are global to the process, so TearDown
	// has to undo both.
	class VeskHotPakLibraryTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// A writable array, because mkdtemp replaces the X characters in place with the unique
			// part of the name.
			char Template[] = "/tmp/vesk-hotpak-XXXXXX";
			Root = mkdtemp(Template);
			Dir = FString(UTF8_TO_TCHAR(Root.c_str()));
			fs::create_directories(Root + "/Store");
			FPaths::SetProjectDirForTesting(Dir);
			FVeskContent::Install();
			// Clears the key text left by an earlier test. A key that is already bound stays
			// bound, since only MountPak replaces it.
			UVeskHotPakBPLibrary::InitConfig(FVeskHotPakConfig());
		}
		void TearDown() override
		{
			// Walks a returned copy of the names, so unmounting does not change the list under the
			// loop. The paks are released before their files are deleted below.
			for (const FString& Name : UVeskHotPakBPLibrary::GetMountedReturnPakFilenames())
			{
				UVeskHotPakBPLibrary::UnmountPak(Name);
			}
			FPaths::SetProjectDirForTesting(FString());
			fs::remove_all(Root);
		}
		// Writes a pak with a single entry into the Store folder and returns its full path, the
		// name under which the tests mount it.
		FString WritePak(const char* Name, const char* EntryPath, const std::string& Text, bool bEncrypted = false)
		{
			const FString Path = Dir / TEXT("Store") / FString(UTF8_TO_TCHAR(Name));
			TArray<VeskPak::FSource> Files;
			Files.Add(VeskPak::FSource{FString(UTF8_TO_TCHAR(EntryPath)), std::vector<uint8>(Text.begin(), Text.end())});
			FString Error;
			// The pak's mount point is this project's Content folder, so the entry
			// Hot/BP_Thing.json appears as Content/Hot/BP_Thing.json when mounted without a path.
			// EXPECT is used because ASSERT cannot stand in a function that returns a value.
			EXPECT_TRUE(VeskPak::Write(Path, Dir / TEXT("Content/"), Files, bEncrypted ? reinterpret_cast<const uint8*>(KeyText) : nullptr, Error));
			return Path;
		}

		std::string Root;
		FString Dir;
	};
}

TEST_F(VeskHotPakLibraryTest, IsMountedComparesFullNormalisedPaths)
{
	const FString Pak = WritePak("Base.pak", "A.json", "{}");
	ASSERT_TRUE(UVeskHotPakBPLibrary::MountPak(Pak, 0, FString(), false));
	struct FCase
	{
		FString Name;
		bool bMounted;
	};
	// Letter case and detours through . and .. make no difference, but the whole path has to
	// agree: a longer extension, a bare file name and an empty name are all not mounted.
	const FCase Cases[] = {
		{Pak, true},
		{Pak.ToUpper(), true},
		{Dir / TEXT("Store/./base.PAK"), true},
		{Dir / TEXT("Content/../Store/Base.pak"), true},
		{Dir / TEXT("Store/Base.pak.old"), false},
		{TEXT("Base.pak"), false},
		{FString(), false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(UVeskHotPakBPLibrary::IsMounted(Case.Name), Case.bMounted) << TCHAR_TO_UTF8(*Case.Name);
	}
	EXPECT_FALSE(UVeskHotPakBPLibrary::MountPak(Dir / TEXT("store/BASE.pak"), 1, FString(), false)) << "mounted already, in other letter case";
	EXPECT_EQ(UVeskHotPakBPLibrary::GetMountedReturnPakFilenames().Num(), 1);

	TArray<FString> Inside;
	UVeskHotPakBPLibrary::GetFilenamesInPakFile(Pak, Inside);
	ASSERT_EQ(Inside.Num(), 1);
	EXPECT_TRUE(Inside[0].EndsWith(TEXT("/Content/A.json")));

	// The array is passed twice without being emptied, so one file in the folder gives two
	// entries.
	TArray<FString> Files;
	EXPECT_TRUE(UVeskHotPakBPLibrary::FindFile(Dir / TEXT("Content"), Files, false));
	EXPECT_TRUE(UVeskHotPakBPLibrary::FindFile(Dir / TEXT("Content"), Files, false));
	EXPECT_EQ(Files.Num(), 2) << "the pak's file, found twice; folders are skipped";

	EXPECT_TRUE(UVeskHotPakBPLibrary::UnmountPak(Pak));
	EXPECT_FALSE(UVeskHotPakBPLibrary::IsMounted(Pak));
	// The second unmount finds nothing to remove and reports false.
	EXPECT_FALSE(UVeskHotPakBPLibrary::UnmountPak(Pak));
}

// Follows the key through four configurations. It changes only when a MountPak call meets a stored
// text of 32 characters, not when InitConfig runs.
TEST_F(VeskHotPakLibraryTest, KeyComesFromTheConfigurationOnlyWhenItHas32Characters)
{
	const FString Encrypted = WritePak("Enc.pak", "E.json", "{\"v\":1}", true);
	const FString Plain = WritePak("Plain.pak", "P.json", "{}");

	FVeskHotPakConfig Wrong;
	// Has the required length, so it does get bound; the mount fails because the bytes do not
	// match the pak's key.
	Wrong.AES = TEXT("ffffffffffffffffffffffffffffffff");
	UVeskHotPakBPLibrary::InitConfig(Wrong);
	EXPECT_FALSE(UVeskHotPakBPLibrary::MountPak(Encrypted, 0, FString(), false)) << "wrong key";

	FVeskHotPakConfig Right;
	Right.AES = FString(UTF8_TO_TCHAR(KeyText));
	UVeskHotPakBPLibrary::InitConfig(Right);
	// Works after the failed attempt because MountPak binds anew before each mount and so replaces
	// the wrong key.
	ASSERT_TRUE(UVeskHotPakBPLibrary::MountPak(Encrypted, 0, FString(), false));
	EXPECT_TRUE(FPaths::FileExists(Dir / TEXT("Content/E.json")) == false) << "the file lives only in the pak";

	// A later configuration of another length keeps the bound key; the key
	// function reads its own copy, not the configuration.
	FVeskHotPakConfig Short;
	Short.AES = TEXT("short");
	UVeskHotPakBPLibrary::InitConfig(Short);
	// A mount is needed to prove the point, as this is where a key would be replaced. The five
	// characters of the text make MountPak skip that step.
	ASSERT_TRUE(UVeskHotPakBPLibrary::MountPak(Plain, 0, FString(), false));
	EXPECT_EQ(TCHAR_TO_UTF8(*UVeskHotPakBPLibrary::GetBoundKeyTextForTesting()), std::string(KeyText));
	// This text has 32 characters, but no mount follows, so the old key must still be handed out.
	UVeskHotPakBPLibrary::InitConfig(Wrong);
	EXPECT_EQ(TCHAR_TO_UTF8(*UVeskHotPakBPLibrary::GetBoundKeyTextForTesting()), std::string(KeyText));
}

// The entry Hot/BP_Thing.json below Content is asked for as /Game/Hot/BP_Thing: /Game stands for
// the Content folder and the extension is dropped.
TEST_F(VeskHotPakLibraryTest, ClassesLoadFromContentEntriesInsideAPak)
{
	const FString Pak = WritePak("Actors.pak", "Hot/BP_Thing.json", R"({"Type": "Blueprint", "ParentClass": "/Script/Engine.Actor"})");
	// Also shows that a failed load is not remembered: the same request succeeds once the pak is
	// mounted.
	EXPECT_EQ(UVeskHotPakBPLibrary::GetClassFromPak(TEXT("/Game/Hot/BP_Thing"), TEXT("_C"), TEXT("Blueprint")), nullptr) << "not mounted yet";
	ASSERT_TRUE(UVeskHotPakBPLibrary::MountPak(Pak, 0, FString(), false));

	// Starts after the failed request above, which logs the same object name, so the line found
	// below comes from the second load.
	FVeskLogCapture Capture;
	UClass* Class = UVeskHotPakBPLibrary::GetClassFromPak(TEXT("/Game/Hot/BP_Thing"), TEXT("_C"), TEXT("Blueprint"));
	ASSERT_NE(Class, nullptr);
	EXPECT_TRUE(Class->IsChildOf(AActor::StaticClass()));
	EXPECT_TRUE(Capture.Contains(TEXT("StaticLoadPakObject>>ObjectName = Blueprint'/Game/Hot/BP_Thing.BP_Thing_C'")));
	// Without a suffix the object name is simply the last part of the path, here B.
	EXPECT_EQ(VeskHotPakMethod::MakeObjectName(TEXT("Class"), TEXT("/Game/A/B"), FString()), FString(TEXT("Class'/Game/A/B.B'")));
	EXPECT_EQ(UVeskHotPakBPLibrary::GetUMGFromPak(nullptr, TEXT("/Game/Hot/BP_Thing")), nullptr) << "no world";
}

// Needs no pak or project folder on disk, since the function only works on text.
TEST(VeskHotPakMountPoint, AdaptsAnotherProjectsContentFolder)
{
	FApp::SetProjectName(TEXT("ZARU"));
	EXPECT_EQ(UVeskHotPakBPLibrary::AdaptMountPointToProject(TEXT("../../../Other/Content/Movies/")), FString(TEXT("../../../ZARU/Content/Movies/")));
	// Content/ is found behind the leading slash, which is cut off with everything before it; the
	// missing slash at the end is added.
	EXPECT_EQ(UVeskHotPakBPLibrary::AdaptMountPointToProject(TEXT("/Content/Movies")), FString(TEXT("../../../ZARU/Content/Movies/")));
	// With no Content/ in it, the path goes below the project folder unchanged.
	EXPECT_EQ(UVeskHotPakBPLibrary::AdaptMountPointToProject(TEXT("Plain/")), FString(TEXT("../../../ZARU/Plain/")));
}

// Puts the same asset on disk and in a pak, told apart by the Marker value, and loads it before,
// during and after the mount. Both mounting and unmounting must make the next load read the file
// again instead of returning the class loaded before.
TEST_F(VeskHotPakLibraryTest, MountingMakesLoadedContentReadItsFileAgain)
{
	fs::create_directories(Root + "/Content/Hot");
	// The temporary stream is destroyed at the end of this statement, so the file is complete and
	// closed before the first load.
	std::ofstream(Root + "/Content/Hot/BP_Swap.json") << R"({"Type": "Blueprint", "ParentClass": "/Script/Engine.Actor", "Marker": "disk"})";
	// Gives an empty string for a null class or one without asset JSON, so a failed load shows up
	// as a wrong marker and not as a crash.
	auto MarkerOf = [](UClass* Class)
	{
		FString Marker;
		UBlueprintGeneratedClass* Blueprint = Cast<UBlueprintGeneratedClass>(Class);
		if (Blueprint && Blueprint->GetAssetJson().IsValid())
		{
			Blueprint->GetAssetJson()->TryGetStringField(TEXT("Marker"), Marker);
		}
		return std::string(TCHAR_TO_UTF8(*Marker));
	};
	UClass* FromDisk = UVeskHotPakBPLibrary::GetClassFromPak(TEXT("/Game/Hot/BP_Swap"), TEXT("_C"), TEXT("Blueprint"));
	ASSERT_NE(FromDisk, nullptr);
	EXPECT_EQ(MarkerOf(FromDisk), "disk");
	EXPECT_EQ(UVeskHotPakBPLibrary::GetClassFromPak(TEXT("/Game/Hot/BP_Swap"), TEXT("_C"), TEXT("Blueprint")), FromDisk) << "loaded once, found again";

	const FString Pak = WritePak("Swap.pak", "Hot/BP_Swap.json", R"({"Type": "Blueprint", "ParentClass": "/Script/Engine.Actor", "Marker": "pak"})");
	ASSERT_TRUE(UVeskHotPakBPLibrary::MountPak(Pak, 0, FString(), false));
	UClass* FromPak = UVeskHotPakBPLibrary::GetClassFromPak(TEXT("/Game/Hot/BP_Swap"), TEXT("_C"), TEXT("Blueprint"));
	ASSERT_NE(FromPak, nullptr);
	// A new class object is expected, not the old one refilled, since holders of the old class
	// still rely on its content.
	EXPECT_NE(FromPak, FromDisk);
	EXPECT_EQ(MarkerOf(FromPak), "pak");
	EXPECT_EQ(MarkerOf(FromDisk), "disk") << "the old class stays valid for whoever holds it";

	ASSERT_TRUE(UVeskHotPakBPLibrary::UnmountPak(Pak));
	// With the pak gone, the same path leads to the file on disk again.
	EXPECT_EQ(MarkerOf(UVeskHotPakBPLibrary::GetClassFromPak(TEXT("/Game/Hot/BP_Swap"), TEXT("_C"), TEXT("Blueprint"))), "disk");
}
