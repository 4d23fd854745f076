/*
 * Checks listing, walking, deleting, moving, copying and measuring files on a real temporary tree.
 * The listing tests and the delete, move and copy test share a fixture that builds the same small
 * tree anew for each of them, so one test's changes never reach the next. The remaining tests
 * build their own folders. Setup files are written through FFileHelper, which creates missing
 * parent folders on the way. Several checks depend on the state left by the lines before them, so
 * the order of steps within a test matters.
 */
#include "HAL/FileManager.h"
#include "HAL/PlatformFileManager.h"
#include "Misc/FileHelper.h"
#include "MiscTestSupport.h"

#include <unistd.h>

namespace
{
	// Strips the prefix only where a name starts with it, so a path outside the expected folder
	// stays whole and shows in the failure text. The default empty prefix leaves names as they
	// are.
	std::vector<std::string> Texts(const TArray<FString>& Names, const FString& StripPrefix = FString())
	{
		std::vector<std::string> Out;
		for (const FString& Name : Names)
		{
			std::string Text = Utf8(Name);
			const std::string Prefix = Utf8(StripPrefix);
			if (!Prefix.empty() && Text.rfind(Prefix, 0) == 0)
			{
				Text = Text.substr(Prefix.size());
			}
			Out.push_back(Text);
		}
		return Out;
	}

	// ASSERT_TRUE needs a function that returns void, and a failure leaves only this helper while
	// the caller goes on.
	void Touch(const FString& Path, const char* Text = "x")
	{
		ASSERT_TRUE(FFileHelper::SaveStringToFile(FString(Text), *Path));
	}

	// Tree used by the listing tests:
	//   b.txt  a.TXT  c.log  Sub/  Sub/d.txt  Sub/Deeper/  Sub/Deeper/e.txt  Empty/
	class FFileTree : public ::testing::Test
	{
	protected:
		// The test framework makes a new fixture object for each test, so each gets its own
		// folder.
		FScopedTempDir Temp;
		IFileManager& Files = IFileManager::Get();

		void SetUp() override
		{
			Touch(Temp.File("b.txt"));
			Touch(Temp.File("a.TXT"));
			Touch(Temp.File("c.log"));
			Touch(Temp.File("Sub/d.txt"));
			Touch(Temp.File("Sub/Deeper/e.txt"));
			// Sub and Deeper appear when their files are saved, but nothing is saved in Empty, so
			// it needs its own call.
			ASSERT_TRUE(Files.MakeDirectory(*Temp.File("Empty")));
		}
	};

	TEST_F(FFileTree, FindFilesMatchesWildcardsInNameOrder)
	{
		struct FCase { const char* Pattern; bool bFiles; bool bDirs; std::vector<std::string> Names; };
		// Matching ignores case, so "*.txt" finds a.TXT, and "*.*" also matches names without a
		// dot, such as Empty. The order is by character code, which puts capitals before small
		// letters.
		const FCase Cases[] = {
			{"*", true, false, {"a.TXT", "b.txt", "c.log"}},
			{"*.*", true, true, {"Empty", "Sub", "a.TXT", "b.txt", "c.log"}},
			{"*.txt", true, false, {"a.TXT", "b.txt"}},
			{"?.log", true, false, {"c.log"}},
			{"*", false, true, {"Empty", "Sub"}},
			{"S*", true, true, {"Sub"}},
			{"*.wav", true, true, {}},
			{"", true, false, {"a.TXT", "b.txt", "c.log"}},
		};
		for (const FCase& C : Cases)
		{
			TArray<FString> Found;
			Files.FindFiles(Found, *(Temp.Dir() + TEXT("/") + FString(C.Pattern)), C.bFiles, C.bDirs);
			// FindFiles gives bare names, so there is no prefix to strip.
			EXPECT_EQ(Texts(Found), C.Names) << C.Pattern;
		}
		TArray<FString> None;
		Files.FindFiles(None, *Temp.File("Missing/*"), true, true);
		EXPECT_EQ(None.Num(), 0);
	}

	TEST_F(FFileTree, RecursiveSearchGivesFullPaths)
	{
		// The stale entry must be gone afterwards, because a search clears the array by default.
		TArray<FString> Found = {TEXT("stale")};
		Files.FindFilesRecursive(Found, *Temp.Dir(), TEXT("*"), true, false);
		const FString Prefix = Temp.Dir() + TEXT("/");
		// A folder's own files come before those of its subfolders.
		EXPECT_EQ(Texts(Found, Prefix), (std::vector<std::string>{"a.TXT", "b.txt", "c.log", "Sub/d.txt", "Sub/Deeper/e.txt"}));
		Files.FindFilesRecursive(Found, *Temp.Dir(), TEXT("*"), false, true);
		EXPECT_EQ(Texts(Found, Prefix), (std::vector<std::string>{"Empty", "Sub", "Sub/Deeper"}));
		Files.FindFilesRecursive(Found, *Temp.Dir(), TEXT("*.txt"), true, false, false);
		// The last argument of false keeps what was found before: the 3 folders stay, and a.TXT,
		// b.txt, d.txt and e.txt are added.
		EXPECT_EQ(Found.Num(), 3 + 4);
	}

	class FCountingVisitor : public IPlatformFile::FDirectoryVisitor
	{
	public:
		int32 Files = 0;
		int32 Directories = 0;
		// High enough that a walk of the test tree never stops unless a test lowers it.
		int32 StopAfter = 1000;
		virtual bool Visit(const TCHAR* FilenameOrDirectory, bool bIsDirectory) override
		{
			(bIsDirectory ? Directories : Files) += 1;
			// Returning false ends the walk. With StopAfter at 2, the first visit gives 1 < 2 and
			// goes on, and the second gives 2 < 2 and stops.
			return Files + Directories < StopAfter;
		}
	};

	TEST_F(FFileTree, VisitorsAndLambdasWalkTheTree)
	{
		IPlatformFile& Platform = FPlatformFileManager::Get().GetPlatformFile();
		FCountingVisitor Visitor;
		EXPECT_TRUE(Platform.IterateDirectory(*Temp.Dir(), Visitor));
		EXPECT_EQ(Visitor.Files, 3);
		EXPECT_EQ(Visitor.Directories, 2);

		FCountingVisitor Deep;
		EXPECT_TRUE(Files.IterateDirectoryRecursively(*Temp.Dir(), Deep));
		EXPECT_EQ(Deep.Files, 5);
		EXPECT_EQ(Deep.Directories, 3);

		FCountingVisitor Stopping;
		Stopping.StopAfter = 2;
		// A walk stopped by its visitor returns false, so false does not only mean that a folder
		// could not be read.
		EXPECT_FALSE(Platform.IterateDirectoryRecursively(*Temp.Dir(), Stopping));
		EXPECT_EQ(Stopping.Files + Stopping.Directories, 2);

		std::vector<std::string> Seen;
		EXPECT_TRUE(Platform.IterateDirectory(*(Temp.Dir() + TEXT("/Sub/")), [&](const TCHAR* Path, bool bIsDirectory)
		{
			Seen.push_back(Utf8(FString(Path)) + (bIsDirectory ? " dir" : " file"));
			return true;
		}));
		const std::string Sub = Utf8(Temp.Dir()) + "/Sub/";
		// The trailing '/' on the folder passed in is not doubled in the paths, and Deeper comes
		// first because 'D' sorts before 'd'.
		EXPECT_EQ(Seen, (std::vector<std::string>{Sub + "Deeper dir", Sub + "d.txt file"}));
		EXPECT_FALSE(Platform.IterateDirectory(*Temp.File("Missing"), [](const TCHAR*, bool) { return true; }));
	}

	TEST_F(FFileTree, DeleteMoveAndCopy)
	{
		// Without Tree only an empty folder goes.
		EXPECT_FALSE(Files.DeleteDirectory(*Temp.File("Sub")));
		EXPECT_TRUE(Files.DirectoryExists(*Temp.File("Sub")));
		EXPECT_TRUE(Files.DeleteDirectory(*Temp.File("Empty")));
		EXPECT_FALSE(Files.DirectoryExists(*Temp.File("Empty")));
		// Deleting something already gone counts as success, unless the extra argument asks that
		// it exist, as on the next line.
		EXPECT_TRUE(Files.DeleteDirectory(*Temp.File("Empty")));
		EXPECT_FALSE(Files.DeleteDirectory(*Temp.File("Empty"), true));

		EXPECT_TRUE(Files.Delete(*Temp.File("c.log")));
		EXPECT_FALSE(Files.FileExists(*Temp.File("c.log")));
		EXPECT_TRUE(Files.Delete(*Temp.File("c.log")));
		EXPECT_FALSE(Files.Delete(*Temp.File("c.log"), true));
		// Delete removes files only.
		Files.Delete(*Temp.File("Sub"));
		EXPECT_TRUE(Files.DirectoryExists(*Temp.File("Sub")));

		// The target comes first and the source second, for Move as well. The missing Copies
		// folder is created.
		EXPECT_EQ(Files.Copy(*Temp.File("Copies/b.txt"), *Temp.File("b.txt")), uint32(COPY_OK));
		// The false forbids replacing, and b.txt is already there from the copy above.
		EXPECT_EQ(Files.Copy(*Temp.File("Copies/b.txt"), *Temp.File("a.TXT"), false), uint32(COPY_Fail));
		EXPECT_EQ(Files.Copy(*Temp.File("x"), *Temp.File("missing")), uint32(COPY_Fail));
		EXPECT_FALSE(Files.Move(*Temp.File("Copies/b.txt"), *Temp.File("a.TXT"), false));
		// This works only because the refused move above left a.TXT in place.
		EXPECT_TRUE(Files.Move(*Temp.File("Moved/a.txt"), *Temp.File("a.TXT")));
		EXPECT_FALSE(Files.FileExists(*Temp.File("a.TXT")));
		EXPECT_TRUE(Files.FileExists(*Temp.File("Moved/a.txt")));
		EXPECT_FALSE(Files.Move(*Temp.File("y"), *Temp.File("missing")));

		EXPECT_TRUE(Files.DeleteDirectory(*Temp.File("Sub"), true, true));
		EXPECT_FALSE(Files.DirectoryExists(*Temp.File("Sub")));

		// Read-only files are kept unless the caller insists.
		const FString Locked = Temp.File("locked.txt");
		// The text is 6 bytes and b.txt holds 1, so the size alone tells below whether the file
		// was replaced.
		Touch(Locked, "locked");
		std::filesystem::permissions(Utf8(Locked), std::filesystem::perms::owner_read);
		// On Linux, deleting a file or renaming over it depends on the folder's permissions, not
		// the file's, so these refusals have to come from the file manager's own check.
		EXPECT_EQ(Files.Copy(*Locked, *Temp.File("b.txt")), uint32(COPY_Fail));
		EXPECT_FALSE(Files.Move(*Locked, *Temp.File("b.txt")));
		EXPECT_FALSE(Files.Delete(*Locked));
		EXPECT_TRUE(Files.FileExists(*Locked));
		EXPECT_EQ(Files.FileSize(*Locked), 6);
		EXPECT_EQ(Files.Copy(*Locked, *Temp.File("b.txt"), true, true), uint32(COPY_OK));
		EXPECT_EQ(Files.FileSize(*Locked), 1);
		// Made read-only again so that the forced delete is tested whatever permissions the forced
		// copy left.
		std::filesystem::permissions(Utf8(Locked), std::filesystem::perms::owner_read);
		EXPECT_TRUE(Files.Delete(*Locked, true, true));
		EXPECT_FALSE(Files.FileExists(*Locked));
	}

	TEST(FileManager, TreeDeleteRemovesLinksNotWhatTheyPointTo)
	{
		FScopedTempDir Temp;
		Touch(Temp.File("Keep/precious.txt"));
		Touch(Temp.File("Doomed/a.txt"));
		// The link inside Doomed points to the Keep folder, so a delete that followed links would
		// empty Keep as well.
		ASSERT_EQ(symlink((Temp.OsPath() + "/Keep").c_str(), (Temp.OsPath() + "/Doomed/link").c_str()), 0);
		EXPECT_TRUE(IFileManager::Get().DeleteDirectory(*Temp.File("Doomed"), true, true));
		EXPECT_FALSE(IFileManager::Get().DirectoryExists(*Temp.File("Doomed")));
		EXPECT_TRUE(IFileManager::Get().FileExists(*Temp.File("Keep/precious.txt")));
	}

	TEST(FileManager, MakeSizeAndStamp)
	{
		FScopedTempDir Temp;
		IFileManager& Files = IFileManager::Get();
		const FString Deep = Temp.File("a/b/c");
		// Without the second argument only the last folder is made, and here its parents are
		// missing.
		EXPECT_FALSE(Files.MakeDirectory(*Deep));
		EXPECT_TRUE(Files.MakeDirectory(*Deep, true));
		EXPECT_TRUE(Files.DirectoryExists(*Deep));
		EXPECT_TRUE(Files.MakeDirectory(*Deep, true));
		// Backslashes and a trailing separator are accepted and lead to the same kind of path.
		EXPECT_TRUE(Files.MakeDirectory(*(Temp.Dir() + TEXT("\\a\\b\\d\\")), true));
		EXPECT_TRUE(Files.DirectoryExists(*Temp.File("a/b/d")));

		// -1 stands for a missing file and for a folder, which keeps both apart from an empty file
		// of size 0.
		EXPECT_EQ(Files.FileSize(*Temp.File("none")), -1);
		EXPECT_EQ(Files.FileSize(*Deep), -1);
		Touch(Temp.File("five"), "12345");
		EXPECT_EQ(Files.FileSize(*Temp.File("five")), 5);
		EXPECT_FALSE(Files.FileExists(*Temp.File("a/b")));

		const FDateTime Stamp = Files.GetTimeStamp(*Temp.File("five"));
		const FTimespan Age = FDateTime::UtcNow() - Stamp;
		// A small negative age is allowed because file stamps and the clock may be rounded
		// differently.
		EXPECT_GT(Age.GetTotalSeconds(), -5.0);
		EXPECT_LT(Age.GetTotalSeconds(), 60.0);
		EXPECT_EQ(Files.GetTimeStamp(*Temp.File("none")), FDateTime::MinValue());
	}
}
