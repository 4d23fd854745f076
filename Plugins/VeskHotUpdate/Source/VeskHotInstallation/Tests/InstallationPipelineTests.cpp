// The installation pipeline on a temporary project tree: copies with their
// progress, flattening, relative targets, discards, a read-only destination,
// targets that would leave the project.
#include "VeskHotInstallationManage.h"
#include "Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
	namespace fs = std::filesystem;

	FString F(const fs::path& Path)
	{
		return FString(UTF8_TO_TCHAR(Path.c_str()));
	}

	// A file that cannot be opened reads as an empty string, so a comparison with expected text
	// fails rather than throws.
	std::string Read(const fs::path& Path)
	{
		std::ifstream In(Path, std::ios::binary);
		return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
	}

	void Write(const fs::path& Path, const std::string& Text)
	{
		fs::create_directories(Path.parent_path());
		// The stream is a temporary that closes at the end of the statement, so the text is
		// written out before the test goes on.
		std::ofstream(Path, std::ios::binary) << Text;
	}

	class InstallationPipelineTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// mkdtemp writes the final name into this array, so it cannot be a string literal. The
			// project sits one level below the new folder, which keeps files aimed just outside
			// the project within the temporary tree.
			char Template[] = "/tmp/vesk-install-XXXXXX";
			Project = fs::path(mkdtemp(Template)) / "ZARU";
			Patch = Project / "Saved" / "Patch";
			Relative = Project / "Saved" / "RelativePatch";
			Paks = Project / "Content" / "Paks";
			fs::create_directories(Patch);
			fs::create_directories(Relative);
			fs::create_directories(Paks);
		}
		void TearDown() override
		{
			std::error_code Error;
			// Owner rights come back first, since removing entries needs write access to their
			// folder. The error_code forms keep a failed clean-up from throwing.
			fs::permissions(Paks, fs::perms::owner_all, fs::perm_options::add, Error);
			fs::remove_all(Project.parent_path(), Error);
		}
		// Uses a new manager each time and leaves its two middle progress values unset, so the
		// manager's own are used.
		bool Run(const TArray<FString>& Targets, const TArray<FRemoteDataDescribe>& Discards = {})
		{
			FVeskHotInstallationManage Manage;
			return Manage.InstallResources(F(Patch), F(Relative), F(Paks), F(Project) + TEXT("/"), Targets, Discards, &Plain, &Custom, &Progress);
		}

		fs::path Project, Patch, Relative, Paks;
		// Progress has to start at 0 because the installation adds to it; gtest builds a new
		// fixture for each test.
		float Plain = 0, Custom = 0, Progress = 0;
	};
}

TEST_F(InstallationPipelineTest, CopiesFlattenIntoThePakFolderAndTargetsGetTheirFiles)
{
	Write(Patch / "a.pak", "A");
	Write(Patch / "sub" / "b.pak", "B");
	Write(Relative / "Intro.MP4", "movie");
	Write(Relative / "unused.txt", "x");
	Write(Paks / "a.pak", "old A");
	// The first target differs from the downloaded Intro.MP4 only in letter case. The second has
	// no source, so Custom ends at 1 and the run still succeeds.
	const TArray<FString> Targets = {F(Project / "Content" / "Movies" / "intro.mp4"), F(Project / "Content" / "Missing.bin")};
	FVeskLogCapture Capture;
	ASSERT_TRUE(Run(Targets));
	EXPECT_EQ(Read(Paks / "a.pak"), "A");
	EXPECT_EQ(Read(Paks / "b.pak"), "B") << "files of subfolders land flat in the pak folder";
	EXPECT_EQ(Read(Project / "Content" / "Movies" / "intro.mp4"), "movie") << "matched ignoring letter case";
	EXPECT_FLOAT_EQ(Plain, 2.f);
	EXPECT_FLOAT_EQ(Custom, 1.f);
	EXPECT_NEAR(Progress, 1.f, 0.001f);
	EXPECT_FALSE(Capture.Contains(TEXT("Start waiting for program progress"))) << "the copies are done, nothing waits";
	EXPECT_FALSE(fs::exists(Patch / "a.pak"));
	EXPECT_FALSE(fs::exists(Relative / "unused.txt")) << "with targets, every downloaded relative file goes";
	EXPECT_FALSE(fs::exists(Project / "Content" / "Missing.bin"));
}

TEST_F(InstallationPipelineTest, DiscardsUseTheInstallRule)
{
	Write(Paks / "old.pak", "x");
	Write(Project / "Content" / "Movies" / "old.mp4", "x");
	Write(Project / "readme.txt", "x");
	Write(Project / "Config" / "DefaultEngine.ini", "keep");
	FRemoteDataDescribe MainPak;
	MainPak.Link = TEXT("http://h/old.pak");
	// The main-version flag outranks the installation path set below it, so the file is looked for
	// in the pak folder and not in Content/Elsewhere.
	MainPak.bMajorVersion = true;
	MainPak.InstallationPath = TEXT("Content/Elsewhere");
	FRemoteDataDescribe Movie;
	Movie.Link = TEXT("http://h/old.mp4");
	Movie.InstallationPath = TEXT("Content/Movies/");
	FRemoteDataDescribe Root;
	// No installation path is set, and the file is expected directly in the project folder.
	Root.Link = TEXT("http://h/readme.txt");
	FRemoteDataDescribe Hostile;
	Hostile.Link = TEXT("http://h/DefaultEngine.ini");
	Hostile.InstallationPath = TEXT("Config");
	FRemoteDataDescribe Escape;
	Escape.Link = TEXT("http://h/x");
	// Two levels up leaves the project, so this entry is refused, as is the one aimed at Config.
	Escape.InstallationPath = TEXT("../..");
	FRemoteDataDescribe NoLink;
	// Refused discards and the one without a link do not turn the result to false.
	ASSERT_TRUE(Run({}, {MainPak, Movie, Root, Hostile, Escape, NoLink}));
	EXPECT_FALSE(fs::exists(Paks / "old.pak")) << "a discarded main-version pak is removed from the pak folder";
	EXPECT_FALSE(fs::exists(Project / "Content" / "Movies" / "old.mp4"));
	EXPECT_FALSE(fs::exists(Project / "readme.txt"));
	EXPECT_EQ(Read(Project / "Config" / "DefaultEngine.ini"), "keep");
	EXPECT_FLOAT_EQ(Progress, 0.f) << "nothing copied: the progress record stays 0";
}

TEST_F(InstallationPipelineTest, AReadOnlyDestinationFailsWithoutWaiting)
{
	Write(Patch / "a.pak", "A");
	Write(Patch / "b.pak", "B");
	Write(Paks / "a.pak", "old");
	// Only a.pak loses its write permission, so its copy fails while b.pak still goes through.
	// Each counts for one half, and the progress reaches 1 without a wait.
	fs::permissions(Paks / "a.pak", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
	FVeskLogCapture Capture;
	EXPECT_FALSE(Run({}));
	EXPECT_NEAR(Progress, 1.f, 0.001f) << "the failed copy counts as done";
	EXPECT_FALSE(Capture.Contains(TEXT("Start waiting for program progress")));
	EXPECT_EQ(Read(Paks / "a.pak"), "old");
	// The sources are kept as a whole, including b.pak, whose copy succeeded.
	EXPECT_TRUE(fs::exists(Patch / "a.pak")) << "a failed install deletes nothing";
}

TEST_F(InstallationPipelineTest, TargetsOutsideTheProjectAreRefused)
{
	Write(Relative / "evil.sh", "rm -rf");
	Write(Relative / "ZARU", "binary");
	// The third path begins with the project folder as text but leads out of it through "..", so
	// it is caught only once the path has been made full.
	const TArray<FString> Targets = {F(Project.parent_path() / "evil.sh"), F(Project / "Binaries" / "Linux" / "ZARU"), F(Project / "Content" / ".." / ".." / "evil.sh")};
	EXPECT_FALSE(Run(Targets));
	EXPECT_FALSE(fs::exists(Project.parent_path() / "evil.sh"));
	// The target is dropped before any copy starts, so not even its folder is created.
	EXPECT_FALSE(fs::exists(Project / "Binaries"));
}

TEST_F(InstallationPipelineTest, EmptyFoldersInstallNothing)
{
	// With no files the wait is skipped, although the progress never reaches 1.
	EXPECT_TRUE(Run({}));
	EXPECT_FLOAT_EQ(Plain + Custom + Progress, 0.f);
}
