// The account file: layout, round trip, the per-user secret, file modes and
// names that must never leave the folder.
#include "Remote/AccountFile.h"

#include "Misc/AES.h"
#include "Stream/VeskIOStream.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;

namespace
{
	// Gives each test a scratch folder with two sides: "Project" for the account files and
	// "Secret" for the per-user secret. Keeping them apart lets a test swap the secret while the
	// account files stay as they are.
	class AccountFile : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// Process ID and test name together keep test processes running at the same time out
			// of each other's folders.
			Root = fs::temp_directory_path() / ("zaru-account-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
			// Process IDs are reused, so a folder left by an earlier run may still stand here.
			fs::remove_all(Root);
			fs::create_directories(Root / "Project");
			// Must come before the first Save or DeriveKey, or the test would work with the real
			// secret of whoever runs it.
			ZARUAccountFile::SetSecretFolderForTesting(VeskUtf8ToString((Root / "Secret").string()));
		}
		void TearDown() override
		{
			// The override outlives the fixture; an empty folder brings back the default lookup
			// for whatever runs next.
			ZARUAccountFile::SetSecretFolderForTesting(FString());
			fs::remove_all(Root);
		}
		FString UserFolder() const { return VeskUtf8ToString((Root / "Project" / "User").string()); }
		static std::vector<uint8> Bytes(const fs::path& Path)
		{
			// A file that cannot be opened yields an empty vector, which then fails the size or
			// content check.
			std::ifstream In(Path, std::ios::binary);
			return std::vector<uint8>((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
		}
		static unsigned Mode(const fs::path& Path)
		{
			// Zeroed first, so a failed stat gives mode 0 and not leftover stack data.
			struct stat St{};
			::stat(Path.c_str(), &St);
			// Keeps the nine permission bits and drops the file type.
			return St.st_mode & 0777;
		}
		fs::path Root;
	};
}

TEST_F(AccountFile, SizesFollowTheStreamFormAndTheFileIsPrivate)
{
	struct FCase
	{
		const TCHAR* Password;
		size_t Size;
	};
	// 5 characters: 4 + 12 = 16 bytes, no fill; 6: 18 bytes and 14 of fill.
	for (const FCase& Case : {FCase{TEXT("abcde"), 16}, FCase{TEXT("abcdef"), 32}, FCase{TEXT("a"), 16}})
	{
		// The trailing backslash must become "/" and then be removed, or the file would not be at
		// the path checked below. The account is the same in each round, so going from 32 bytes
		// back to 16 also shows that the old file is replaced whole.
		ASSERT_TRUE(ZARUAccountFile::Save(UserFolder() + TEXT("\\"), TEXT("ada"), Case.Password));
		const fs::path File = Root / "Project" / "User" / "ada.arpg";
		const std::vector<uint8> Cipher = Bytes(File);
		// For "a" the stream form is 4 bytes of count and 2 * 2 bytes of text, 8 in all, filled up
		// to 16.
		EXPECT_EQ(Cipher.size(), Case.Size);
		EXPECT_EQ(Mode(File), 0600u);

		// Decrypted with the derived key: count, UTF-16LE with terminator, zero fill.
		TArray<uint8> Key;
		ASSERT_TRUE(ZARUAccountFile::DeriveKey(TEXT("ada"), Key));
		EXPECT_EQ(Key.Num(), 32);
		TArray<uint8> Plain;
		Plain.Append(Cipher.data(), (int32)Cipher.size());
		// Decrypts in place, so Plain holds the ciphertext before this call and the stream form
		// after it.
		ASSERT_TRUE(FAES::DecryptData(Plain.GetData(), (uint64)Plain.Num(), Key.GetData(), 32));
		TArray<uint8> Expected;
		FVeskIOStream Stream(Expected);
		Stream << FString(Case.Password);
		// Repeats the zero fill by hand: 18 bytes for "abcdef" grow to 32, while 16 stay 16.
		while (Expected.Num() % 16 != 0)
		{
			Expected.Add(0);
		}
		EXPECT_EQ(Plain, Expected);
	}
	// The test never makes the secret itself; the first Save had to create it along with its
	// folder.
	EXPECT_EQ(Mode(Root / "Secret" / "AccountSecret"), 0600u);
	EXPECT_EQ(fs::file_size(Root / "Secret" / "AccountSecret"), 32u);
}

TEST_F(AccountFile, TheNewestFileIsLoadedAndTheKeyNeedsTheUsersSecret)
{
	ASSERT_TRUE(ZARUAccountFile::Save(UserFolder(), TEXT("first"), TEXT("one-password")));
	// Leaves a gap between the two writes so that their file times can differ.
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	ASSERT_TRUE(ZARUAccountFile::Save(UserFolder(), TEXT("second"), TEXT("two-password")));
	// The newest wins; its extension goes in any letter case.
	fs::rename(Root / "Project" / "User" / "second.arpg", Root / "Project" / "User" / "second.ARPG");
	// Renaming does not renew the write time, so it is set here to make this file clearly the
	// newest.
	fs::last_write_time(Root / "Project" / "User" / "second.ARPG", fs::file_time_type::clock::now());
	FString Account, Password;
	ASSERT_TRUE(ZARUAccountFile::Load(UserFolder(), Account, Password));
	EXPECT_EQ(Account, TEXT("second"));
	EXPECT_EQ(Password, TEXT("two-password"));

	// Another user's secret (a copied project folder): the password does not come out.
	ZARUAccountFile::SetSecretFolderForTesting(VeskUtf8ToString((Root / "OtherUser").string()));
	FString Stolen;
	// Load still succeeds, because the account name comes from the file name and needs no key.
	// Only the password depends on the secret, and it may come out empty or as other text.
	ASSERT_TRUE(ZARUAccountFile::Load(UserFolder(), Account, Stolen));
	EXPECT_NE(Stolen, TEXT("two-password"));

	// A file renamed to another account does not give its password.
	ZARUAccountFile::SetSecretFolderForTesting(VeskUtf8ToString((Root / "Secret").string()));
	// The first secret is back in place, so the account name is the only part of the key that
	// differs now.
	fs::rename(Root / "Project" / "User" / "second.ARPG", Root / "Project" / "User" / "third.arpg");
	fs::last_write_time(Root / "Project" / "User" / "third.arpg", fs::file_time_type::clock::now());
	ASSERT_TRUE(ZARUAccountFile::Load(UserFolder(), Account, Stolen));
	EXPECT_EQ(Account, TEXT("third"));
	EXPECT_NE(Stolen, TEXT("two-password"));
}

TEST_F(AccountFile, MissingEmptyOrOddSizedFilesAndBadNamesAreRefused)
{
	// Marker values: a refused Load must leave the caller's account name as it was.
	FString Account = TEXT("keep"), Password = TEXT("keep");
	EXPECT_FALSE(ZARUAccountFile::Load(UserFolder(), Account, Password));
	fs::create_directories(Root / "Project" / "User");
	// Five bytes are no whole number of 16-byte blocks.
	std::ofstream(Root / "Project" / "User" / "odd.arpg", std::ios::binary) << "12345";
	EXPECT_FALSE(ZARUAccountFile::Load(UserFolder(), Account, Password));
	// The unnamed stream truncates the file and closes it at the end of the statement, leaving
	// size 0.
	std::ofstream(Root / "Project" / "User" / "odd.arpg", std::ios::binary | std::ios::trunc);
	EXPECT_FALSE(ZARUAccountFile::Load(UserFolder(), Account, Password));
	EXPECT_EQ(Account, TEXT("keep"));

	const TCHAR* BadNames[] = {TEXT(""), TEXT("."), TEXT(".."), TEXT("../evil"), TEXT("a/b"), TEXT("a\\b"), TEXT("tab\there"), TEXT("c:"), TEXT("nl\n")};
	for (const TCHAR* Name : BadNames)
	{
		SCOPED_TRACE(VeskStringToUtf8(Name));
		EXPECT_FALSE(ZARUAccountFile::Save(UserFolder(), Name, TEXT("secret")));
	}
	// From the User folder "../evil" would have landed here, one level up.
	EXPECT_FALSE(fs::exists(Root / "Project" / "evil.arpg"));
	EXPECT_FALSE(ZARUAccountFile::Save(UserFolder(), TEXT("ada"), FString()));
	EXPECT_FALSE(ZARUAccountFile::Save(FString(), TEXT("ada"), TEXT("secret")));
	// Spaces and dots inside a name are allowed; only the names "." and ".." are refused.
	EXPECT_TRUE(ZARUAccountFile::Save(UserFolder(), TEXT("Ada Lovelace.2"), TEXT("secret")));
}

// The secret's folder may not exist yet, nor the folders above it; a link
// standing at the account file's name is replaced, never written through.
TEST_F(AccountFile, TheSecretFolderIsMadeWithItsParentsAndALinkAtTheFileIsReplaced)
{
	// Drops the fixture's override, so that the environment variable set below decides the folder.
	ZARUAccountFile::SetSecretFolderForTesting(FString());
	const char* OldConfig = std::getenv("XDG_CONFIG_HOME");
	// Copied because the pointer from getenv may become invalid once setenv changes the variable.
	const std::string Saved = OldConfig ? OldConfig : "";
	setenv("XDG_CONFIG_HOME", (Root / "fresh" / "config").c_str(), 1);
	const fs::path Secret = Root / "fresh" / "config" / "ZARU" / "AccountSecret";

	const fs::path User = Root / "Project" / "User";
	fs::create_directories(User);
	const fs::path Elsewhere = Root / "elsewhere.txt";
	std::ofstream(Elsewhere) << "keep me";
	fs::create_symlink(Elsewhere, User / "linked.arpg");
	// Kept in a variable and asserted only after the environment is restored: a failing ASSERT
	// returns at once and would leave the changed variable to later tests.
	const bool bSaved = ZARUAccountFile::Save(UserFolder(), TEXT("linked"), TEXT("secret-pass"));
	if (OldConfig)
	{
		setenv("XDG_CONFIG_HOME", Saved.c_str(), 1);
	}
	else
	{
		// A variable that was not set is removed again, since an empty value is not the same as
		// none.
		unsetenv("XDG_CONFIG_HOME");
	}
	ASSERT_TRUE(bSaved);
	EXPECT_TRUE(fs::exists(Secret));
	EXPECT_EQ(Mode(Secret), 0600u);
	// The folder holding the secret is open to its owner only, like the secret itself.
	EXPECT_EQ(Mode(Secret.parent_path()), 0700u);
	EXPECT_FALSE(fs::is_symlink(User / "linked.arpg"));
	EXPECT_EQ(Mode(User / "linked.arpg"), 0600u);
	// The link's target keeps its seven bytes, so the password data went to a new file and not
	// through the link.
	EXPECT_EQ(Bytes(Elsewhere), std::vector<uint8>({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
	// No temporary file is left beside it.
	int32 Files = 0;
	for (const fs::directory_entry& Entry : fs::directory_iterator(User))
	{
		(void)Entry;
		++Files;
	}
	// The one entry is linked.arpg itself.
	EXPECT_EQ(Files, 1);
}

// A write goes to "<name>.arpg.tmp-<pid>" first. One left by a crash is never
// offered as an account, and a write that fails removes its own.
TEST_F(AccountFile, TemporaryFilesAreNeverOfferedAndNeverLeftByAFailedWrite)
{
	ASSERT_TRUE(ZARUAccountFile::Save(UserFolder(), TEXT("kept"), TEXT("kept-password")));
	const fs::path User = Root / "Project" / "User";
	// Set back by 100 seconds so that the leftover file below is the newer one and would win if
	// Load considered it.
	fs::last_write_time(User / "kept.arpg", fs::file_time_type::clock::now() - std::chrono::seconds(100));
	// Sixteen bytes pass the size rule, so its name alone has to keep it out.
	std::ofstream(User / "crashed.arpg.tmp-4242", std::ios::binary) << std::string(16, 'x');
	FString Account, Password;
	ASSERT_TRUE(ZARUAccountFile::Load(UserFolder(), Account, Password));
	EXPECT_EQ(Account, TEXT("kept"));
	EXPECT_EQ(Password, TEXT("kept-password"));

	// A folder standing at the account file's name makes the rename fail.
	fs::create_directories(User / "blocked.arpg" / "inside");
	EXPECT_FALSE(ZARUAccountFile::Save(UserFolder(), TEXT("blocked"), TEXT("secret")));
	for (const fs::directory_entry& Entry : fs::directory_iterator(User))
	{
		const std::string Name = Entry.path().filename().string();
		// rfind with position 0 matches only at the start, so this is a prefix test that fits
		// whatever process ID follows.
		EXPECT_TRUE(Name.rfind("blocked.arpg.tmp-", 0) != 0) << Name;
	}
}
