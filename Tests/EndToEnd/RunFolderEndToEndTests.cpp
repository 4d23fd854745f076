// The main command's run folders (scripts/new-run-folder): what a user looks
// at after a session, without a copy of the staged programs, and only the
// newest few of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
	namespace fs = std::filesystem;

	// Builds a small staged project and a runs path under a temporary root for each test, so the
	// real script works on files that no other test sees. Tests call NewRunFolder, then inspect
	// the result through Folders and Inode; LastOutput holds what the script last printed, for
	// failure messages.
	class RunFolders : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// mkdtemp writes the final name into this array, so it has to be writable and end in
			// XXXXXX.
			char Template[] = "/tmp/vesk-runs-XXXXXX";
			const char* Made = mkdtemp(Template);
			ASSERT_NE(Made, nullptr);
			Root = Made;
			Stage = Root / "stage" / "ZARU";
			fs::create_directories(Stage / "Binaries" / "Linux");
			fs::create_directories(Stage / "Config");
			fs::create_directories(Stage / "Content" / "Paks");
			std::ofstream(Stage / "Binaries" / "Linux" / "ZARUDriver") << std::string(4096, 'x');
			std::ofstream(Stage / "Config" / "DefaultGame.ini") << "[Section]\n";
			std::ofstream(Stage / "Content" / "Paks" / "ZARUContent.pak") << "pak";
			// Only named here, not created: the first test leaves that to the script, the second
			// makes it itself to put old folders in.
			Runs = Root / "runs";
		}
		void TearDown() override
		{
			std::error_code Error;
			fs::remove_all(Root, Error);
		}

		// The printed run folder, empty when the script failed.
		std::string NewRunFolder(const std::string& Keep)
		{
			// The quotes keep each path one argument even with spaces in it. Standard error joins
			// the pipe so that LastOutput also holds the script's complaints.
			const std::string Command = "bash '" + std::string(VESK_REPO_DIR) + "/scripts/new-run-folder' '" + Runs.string() + "' '" + Stage.string() + "' '" + Keep + "' 2>&1";
			FILE* Pipe = popen(Command.c_str(), "r");
			std::string Out;
			char Buffer[512];
			while (Pipe && fgets(Buffer, sizeof(Buffer), Pipe))
			{
				Out += Buffer;
			}
			// A wait status, not an exit code: 0 means a normal exit with 0, and a pipe that never
			// opened counts as failure through -1.
			const int Status = Pipe ? pclose(Pipe) : -1;
			LastOutput = Out;
			if (Status != 0)
			{
				return std::string();
			}
			while (!Out.empty() && Out.back() == '\n')
			{
				Out.pop_back();
			}
			return Out;
		}

		std::set<std::string> Folders() const
		{
			std::set<std::string> Names;
			// Throws when Runs does not exist, so call this only once the folder has been made.
			for (const fs::directory_entry& Entry : fs::directory_iterator(Runs))
			{
				Names.insert(Entry.path().filename().string());
			}
			return Names;
		}

		// Equal inodes on one file system mean the same file under two names. A path that cannot
		// be read gives 0, as Info starts zeroed.
		static ino_t Inode(const fs::path& Path)
		{
			struct stat Info = {};
			stat(Path.c_str(), &Info);
			return Info.st_ino;
		}

		fs::path Root;
		fs::path Stage;
		fs::path Runs;
		std::string LastOutput;
	};
}

TEST_F(RunFolders, ARunFolderLinksTheProgramsAndCopiesWhatTheSessionChanges)
{
	const fs::path Run = NewRunFolder("5");
	ASSERT_FALSE(Run.empty()) << LastOutput;
	EXPECT_EQ(Run.parent_path(), Runs);
	const fs::path Project = Run / "ZARU";
	// The program is the staged file itself (a hard link), not a copy.
	EXPECT_EQ(Inode(Project / "Binaries" / "Linux" / "ZARUDriver"), Inode(Stage / "Binaries" / "Linux" / "ZARUDriver"));
	// What the session writes into does not reach the staged folder.
	ASSERT_TRUE(fs::exists(Project / "Config" / "DefaultGame.ini"));
	// Existence is checked first because a missing file would give inode 0 and pass as different.
	EXPECT_NE(Inode(Project / "Config" / "DefaultGame.ini"), Inode(Stage / "Config" / "DefaultGame.ini"));
	EXPECT_NE(Inode(Project / "Content" / "Paks" / "ZARUContent.pak"), Inode(Stage / "Content" / "Paks" / "ZARUContent.pak"));
	EXPECT_TRUE(fs::is_directory(Project / "Saved"));
	EXPECT_TRUE(fs::is_directory(Project / "User"));
}

TEST_F(RunFolders, OnlyTheNewestAreKeptAndTheNewOneAlways)
{
	fs::create_directories(Runs);
	for (const char* Old : {"20000101-000000-1", "20000101-000001-2", "20000101-000002-3"})
	{
		fs::create_directories(Runs / Old / "ZARU");
	}
	// Something else a user put there stays.
	fs::create_directories(Runs / "notes");

	struct FCase
	{
		const char* Keep;
		size_t RunFoldersLeft;
	};
	// The cases build on each other. Three old folders and a new one make 4, and keeping 3 drops
	// the oldest; the next run makes 4 again and keeping 2 leaves just the two new ones; the last
	// makes 3, and keeping 0 still leaves the one just created.
	const FCase Cases[] = {{"3", 3}, {"2", 2}, {"0", 1}};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Keep);
		const fs::path Run = NewRunFolder(Case.Keep);
		ASSERT_FALSE(Run.empty()) << LastOutput;
		std::set<std::string> Left = Folders();
		EXPECT_TRUE(Left.count(Run.filename().string())) << "the new run folder is kept";
		EXPECT_TRUE(Left.count("notes"));
		Left.erase("notes");
		EXPECT_EQ(Left.size(), Case.RunFoldersLeft);
		EXPECT_FALSE(Left.count("20000101-000000-1")) << "the oldest goes first";
	}
	EXPECT_FALSE(Folders().count("20000101-000002-3"));

	EXPECT_TRUE(NewRunFolder("many").empty());
	EXPECT_NE(LastOutput.find("'many' is not a number"), std::string::npos) << LastOutput;
}

TEST_F(RunFolders, TheMainCommandAnswersHelpAndRefusesArgumentsBeforeItBuildsAnything)
{
	struct FCase
	{
		const char* Argument;
		int ExitCode;
		const char* Says;
	};
	const FCase Cases[] = {
		{"--help", 0, "ZARU_KEEP_RUNS=<n>"},
		{"--fast", 2, "run-main: unknown argument --fast"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Argument);
		const std::string Command = "bash '" + std::string(VESK_REPO_DIR) + "/scripts/run-main' " + Case.Argument + " 2>&1";
		FILE* Pipe = popen(Command.c_str(), "r");
		ASSERT_NE(Pipe, nullptr);
		std::string Out;
		char Buffer[512];
		// Reads to the end before pclose, so the script can't be cut off while still writing.
		while (fgets(Buffer, sizeof(Buffer), Pipe))
		{
			Out += Buffer;
		}
		const int Status = pclose(Pipe);
		// pclose gives a wait status, where exit code 2 arrives as 512 on Linux, so the code has
		// to be extracted before comparing.
		EXPECT_EQ(WEXITSTATUS(Status), Case.ExitCode) << Out;
		EXPECT_NE(Out.find(Case.Says), std::string::npos) << Out;
		EXPECT_EQ(Out.find("== "), std::string::npos) << "no phase started\n" << Out;
	}
}
