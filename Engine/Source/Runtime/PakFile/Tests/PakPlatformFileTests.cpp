// The pak layer over the real disk: paks written to a temporary folder,
// mounted above the operating system's layer, read back through the engine's
// file helpers, listed and unmounted; with and without a key.
#include "IPlatformFilePak.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformFileManager.h"
#include "Misc/App.h"
#include "Misc/CoreDelegates.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
	namespace fs = std::filesystem;

	const uint8 KeyA[32] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
	const uint8 KeyB[32] = {'f', 'e', 'd', 'c', 'b', 'a', '9', '8', '7', '6', '5', '4', '3', '2', '1', '0', 'f', 'e', 'd', 'c', 'b', 'a', '9', '8', '7', '6', '5', '4', '3', '2', '1', '0'};

	// Takes the delegate's lock because a pak read on any thread may ask for the key. The lambda
	// keeps the pointer, not the bytes, so Key must stay alive while it is bound; KeyA and KeyB
	// last for the whole program. Null unbinds.
	void BindKey(const uint8* Key)
	{
		FScopeLock Lock(&FCoreDelegates::GetPakEncryptionKeyLock());
		if (!Key)
		{
			FCoreDelegates::GetPakEncryptionKeyDelegate().Unbind();
			return;
		}
		FCoreDelegates::GetPakEncryptionKeyDelegate().BindLambda([Key](uint8* Out) { std::memcpy(Out, Key, 32); });
	}

	VeskPak::FSource Source(const char* Path, const std::string& Text)
	{
		return VeskPak::FSource{FString(UTF8_TO_TCHAR(Path)), std::vector<uint8>(Text.begin(), Text.end())};
	}

	// Gives each test its own temporary folder and its own pak layer above the platform file that
	// was on top before. GoogleTest builds a new fixture object per test, so no mounted pak
	// carries over to the next one.
	class PakPlatformFileTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			char Template[] = "/tmp/vesk-pak-XXXXXX";
			Root = mkdtemp(Template);
			Dir = FString(UTF8_TO_TCHAR(Root.c_str()));
			Lower = &FPlatformFileManager::Get().GetPlatformFile();
			ASSERT_TRUE(Pak.Initialize(Lower, TEXT("")));
			FPlatformFileManager::Get().SetPlatformFile(Pak);
		}
		void TearDown() override
		{
			// The manager must stop using Pak before the fixture, and Pak with it, is destroyed.
			FPlatformFileManager::Get().SetPlatformFile(*Lower);
			BindKey(nullptr);
			fs::remove_all(Root);
		}
		FString WritePak(const char* Name, const TArray<VeskPak::FSource>& Files, const uint8* Key = nullptr, const FString& MountPoint = FString())
		{
			const FString Path = Dir / FString(UTF8_TO_TCHAR(Name));
			FString Error;
			// A fatal GoogleTest assertion works only in a function returning void, hence EXPECT
			// here. An empty MountPoint selects the test folder's Content/, so entry "A.json"
			// appears as Content/A.json under Dir.
			EXPECT_TRUE(VeskPak::Write(Path, MountPoint.IsEmpty() ? Dir / TEXT("Content/") : MountPoint, Files, Key, Error)) << TCHAR_TO_UTF8(*Error);
			return Path;
		}
		FString Read(const FString& Path)
		{
			FString Text;
			// The marker keeps a failed load apart from a file that loads as empty text.
			return FFileHelper::LoadFileToString(Text, *Path) ? Text : FString(TEXT("<missing>"));
		}

		std::string Root;
		FString Dir;
		IPlatformFile* Lower = nullptr;
		FPakPlatformFile Pak;
	};
}

TEST_F(PakPlatformFileTest, MountedPakReplacesDiskFilesAndUnmountRestoresThem)
{
	fs::create_directories(Root + "/Content/UI");
	std::ofstream(Root + "/Content/UI/Login.json") << "disk";
	std::ofstream(Root + "/Content/UI/Other.json") << "other";
	// Login.json is on disk and in the pak, Other.json only on disk and Deep/New.json only in the
	// pak, which covers replacing, falling through and adding.
	const FString PakPath = WritePak("a.pak", {Source("UI/Login.json", "from pak"), Source("UI/Deep/New.json", "new")});

	ASSERT_TRUE(Pak.Mount(*PakPath, 0));
	EXPECT_EQ(TCHAR_TO_UTF8(*Read(Dir / TEXT("Content/UI/Login.json"))), std::string("from pak"));
	EXPECT_EQ(TCHAR_TO_UTF8(*Read(Dir / TEXT("Content/UI/Other.json"))), std::string("other"));
	EXPECT_EQ(TCHAR_TO_UTF8(*Read(Dir / TEXT("Content/ui/deep/NEW.json"))), std::string("new")) << "pak paths ignore letter case";
	EXPECT_TRUE(IFileManager::Get().FileExists(*(Dir / TEXT("Content/UI/Deep/New.json"))));
	EXPECT_TRUE(IFileManager::Get().DirectoryExists(*(Dir / TEXT("Content/UI/Deep"))));
	EXPECT_EQ(IFileManager::Get().FileSize(*(Dir / TEXT("Content/UI/Deep/New.json"))), 3);

	TArray<FString> Found;
	IFileManager::Get().FindFilesRecursive(Found, *(Dir / TEXT("Content")), TEXT("*.json"), true, false);
	Found.Sort();
	// Login.json is in both places but is listed once, which makes 3 files and not 4. Deep sorts
	// before Login and Other, so New.json comes first.
	ASSERT_EQ(Found.Num(), 3);
	EXPECT_TRUE(Found[0].EndsWith(TEXT("Content/UI/Deep/New.json")));

	TArray<FString> Listed;
	Pak.GetFilenamesInPakFile(PakPath, Listed);
	EXPECT_EQ(Listed.Num(), 2);
	TArray<FString> Mounted;
	Pak.GetMountedPakFilenames(Mounted);
	ASSERT_EQ(Mounted.Num(), 1);
	EXPECT_EQ(Mounted[0], PakPath);

	EXPECT_FALSE(Pak.Mount(*PakPath.ToUpper(), 1)) << "the same pak in other letter case is mounted already";
	EXPECT_TRUE(Pak.Unmount(*PakPath));
	EXPECT_FALSE(Pak.Unmount(*PakPath));
	EXPECT_EQ(TCHAR_TO_UTF8(*Read(Dir / TEXT("Content/UI/Login.json"))), std::string("disk"));
	EXPECT_FALSE(IFileManager::Get().FileExists(*(Dir / TEXT("Content/UI/Deep/New.json"))));
	// Unmounted, the file is free to be replaced in place.
	EXPECT_TRUE(IFileManager::Get().Delete(*PakPath));
}

TEST_F(PakPlatformFileTest, HigherReadOrderWins)
{
	const FString Low = WritePak("low.pak", {Source("A.json", "low")});
	const FString High = WritePak("high.pak", {Source("A.json", "high")});
	// The higher order is mounted first, so the result shows that the order number decides and not
	// the latest mount.
	ASSERT_TRUE(Pak.Mount(*High, 5));
	ASSERT_TRUE(Pak.Mount(*Low, 1));
	EXPECT_EQ(TCHAR_TO_UTF8(*Read(Dir / TEXT("Content/A.json"))), std::string("high"));
	ASSERT_TRUE(Pak.Unmount(*High));
	EXPECT_EQ(TCHAR_TO_UTF8(*Read(Dir / TEXT("Content/A.json"))), std::string("low"));
}

TEST_F(PakPlatformFileTest, EncryptedPakNeedsTheRightKey)
{
	const FString PakPath = WritePak("enc.pak", {Source("Secret.json", "hidden text")}, KeyA);
	std::ifstream In(Root + "/enc.pak", std::ios::binary);
	const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
	EXPECT_EQ(Bytes.find("hidden text"), std::string::npos) << "entries are stored encrypted";
	EXPECT_EQ(Bytes.find("Secret.json"), std::string::npos) << "the index is stored encrypted";

	EXPECT_FALSE(Pak.Mount(*PakPath, 0)) << "no key bound";
	BindKey(KeyB);
	EXPECT_FALSE(Pak.Mount(*PakPath, 0)) << "wrong key";
	BindKey(KeyA);
	// Neither refused mount may leave the pak registered, or this call would fail as a second
	// mount of the same path.
	ASSERT_TRUE(Pak.Mount(*PakPath, 0));
	EXPECT_EQ(TCHAR_TO_UTF8(*Read(Dir / TEXT("Content/Secret.json"))), std::string("hidden text"));
	// A key changed after mounting: reading fails cleanly, nothing else is returned.
	BindKey(KeyB);
	TArray<uint8> Out;
	// The key is asked for again when an entry is read, so the pak stays mounted yet this read
	// fails.
	EXPECT_FALSE(FPlatformFileManager::Get().GetPlatformFile().VeskReadFile(*(Dir / TEXT("Content/Secret.json")), Out));
	EXPECT_EQ(Out.Num(), 0);
}

TEST_F(PakPlatformFileTest, DamagedPaksAreRefused)
{
	const FString Good = WritePak("good.pak", {Source("X.json", "0123456789")});
	std::ifstream In(Root + "/good.pak", std::ios::binary);
	const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
	struct FCase
	{
		const char* Name;
		std::string Image;
		bool bMounts;
	};
	std::string FlippedData = Bytes;
	// Offset 96 + 2 = 98 lies just past the header, in the entry's bytes; the index is untouched,
	// so the pak still mounts.
	FlippedData[VeskPak::HeaderSize + 2] ^= 0x20;
	std::string FlippedIndex = Bytes;
	FlippedIndex[Bytes.size() - 40] ^= 0x01;
	// cut.pak loses its last 7 bytes and header.pak has 50 of the 96 header bytes. Only data.pak
	// mounts, because an entry's hash is checked when the entry is read and not at mount.
	const FCase Cases[] = {
		{"cut.pak", Bytes.substr(0, Bytes.size() - 7), false},
		{"header.pak", Bytes.substr(0, 50), false},
		{"notpak.pak", std::string("{\"Type\": \"Map\"}"), false},
		{"index.pak", FlippedIndex, false},
		{"data.pak", FlippedData, true},
	};
	for (const FCase& Case : Cases)
	{
		std::ofstream(Root + "/" + Case.Name, std::ios::binary) << Case.Image;
		const FString Path = Dir / FString(UTF8_TO_TCHAR(Case.Name));
		EXPECT_EQ(Pak.Mount(*Path, 0), Case.bMounts) << Case.Name;
	}
	// The entry whose bytes changed fails its hash: no wrong bytes come out.
	FString Text;
	// good.pak was never mounted and no X.json is on disk, so data.pak is the one possible source.
	EXPECT_FALSE(FFileHelper::LoadFileToString(Text, *(Dir / TEXT("Content/X.json"))));
}

TEST_F(PakPlatformFileTest, RelativeMountPointsNameTheProjectFolder)
{
	FApp::SetProjectName(TEXT("ZARU"));
	FPaths::SetProjectDirForTesting(Dir / TEXT("AnyName"));
	const FString Expected = Dir / TEXT("AnyName/Content/");
	// The name ZARU stands for the project folder although that folder is called AnyName, so the
	// result holds AnyName/Content/.
	EXPECT_EQ(FPakPlatformFile::ResolveMountPoint(FString(TEXT("../../../")) + FApp::GetProjectName() + TEXT("/Content/")), Expected);
	// Two levels up from Binaries/Linux/ is the project folder; the missing final slash is added.
	EXPECT_EQ(FPakPlatformFile::ResolveMountPoint(TEXT("../../Content")), Expected);
	FPaths::SetProjectDirForTesting(FString());
}

TEST_F(PakPlatformFileTest, WriterRefusesUnsafeEntryPaths)
{
	for (const char* Bad : {"../x.json", "/abs.json", "a/../../b.json", "a\\b.json", ""})
	{
		FString Error;
		EXPECT_FALSE(VeskPak::Write(Dir / TEXT("bad.pak"), TEXT("Content/"), {Source(Bad, "x")}, nullptr, Error)) << Bad;
	}
	FString Error;
	// The mounted lookup is keyed by lower-cased path, so these two names would compete for one
	// key.
	EXPECT_FALSE(VeskPak::Write(Dir / TEXT("dup.pak"), TEXT("Content/"), {Source("A.json", "1"), Source("a.JSON", "2")}, nullptr, Error));
}
