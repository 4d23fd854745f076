/*
 * Checks FPaths' string handling and disk queries against fixed expected results. Tables of narrow
 * strings go through Wide on the way in and Utf8 on the way out, so a failure prints readable
 * text. The string tests share no state, but the project folder test changes the process-wide
 * command line and an override held by FPaths. Its fixture puts the former back and clears the
 * latter, so other tests in the same process are not affected. The existence checks work inside a
 * temporary folder.
 */
#include "Misc/CommandLine.h"
#include "Misc/Paths.h"
#include "MiscTestSupport.h"

#include <filesystem>
#include <unistd.h>

namespace
{
	TEST(Paths, CombineJoinsWithOneSlash)
	{
		EXPECT_EQ(Utf8(FPaths::Combine(TEXT("a"), TEXT("b"))), "a/b");
		EXPECT_EQ(Utf8(FPaths::Combine(TEXT("a/"), TEXT("b"))), "a/b");
		EXPECT_EQ(Utf8(FPaths::Combine(TEXT("a"), TEXT("/b"))), "a/b");
		// A trailing backslash already counts as a separator: it is kept as it is and no slash is
		// added after it.
		EXPECT_EQ(Utf8(FPaths::Combine(TEXT("a\\"), TEXT("b"))), "a\\b");
		EXPECT_EQ(Utf8(FPaths::Combine(FString(TEXT("/root")), TEXT("Saved"), FString(TEXT("Logs/")), TEXT("x.log"))), "/root/Saved/Logs/x.log");
		// An empty part adds neither text nor a slash, wherever it stands; otherwise this would
		// give "/b", an absolute path.
		EXPECT_EQ(Utf8(FPaths::Combine(TEXT(""), TEXT("b"))), "b");
		EXPECT_EQ(Utf8(FPaths::Combine(TEXT("a"), TEXT(""), TEXT("c"))), "a/c");
		EXPECT_EQ(Utf8(FPaths::Combine(TEXT("/"), TEXT("etc"))), "/etc");
	}

	TEST(Paths, FilenameParts)
	{
		// Clean is the name with its extension, Base the name without it, and BaseKeepPath the
		// whole path without it. Only the last dot of the last component splits off an extension,
		// so "x.tar.gz" gives "x.tar" and "gz", while the dot in "/dir.d/noext" is ignored.
		struct FCase { const char* Path; const char* Clean; const char* Base; const char* BaseKeepPath; const char* Ext; const char* Dir; };
		const FCase Cases[] = {
			{"/a/b/file.txt", "file.txt", "file", "/a/b/file", "txt", "/a/b"},
			{"C:\\Game\\Saved\\x.tar.gz", "x.tar.gz", "x.tar", "C:\\Game\\Saved\\x.tar", "gz", "C:\\Game\\Saved"},
			{"noext", "noext", "noext", "noext", "", ""},
			{"/dir.d/noext", "noext", "noext", "/dir.d/noext", "", "/dir.d"},
			{"/a/b/", "", "", "/a/b/", "", "/a/b"},
			{".hidden", ".hidden", "", "", "hidden", ""},
			{"http://host/p/img.png", "img.png", "img", "http://host/p/img", "png", "http://host/p"},
		};
		for (const FCase& C : Cases)
		{
			const FString Path = Wide(C.Path);
			EXPECT_EQ(Utf8(FPaths::GetCleanFilename(Path)), C.Clean) << C.Path;
			EXPECT_EQ(Utf8(FPaths::GetBaseFilename(Path)), C.Base) << C.Path;
			// Passing false keeps the folder part and strips just the extension.
			EXPECT_EQ(Utf8(FPaths::GetBaseFilename(Path, false)), C.BaseKeepPath) << C.Path;
			EXPECT_EQ(Utf8(FPaths::GetExtension(Path)), C.Ext) << C.Path;
			// Passing true asks for the dot as well, but a path without an extension still gives
			// an empty string and not a lone ".".
			EXPECT_EQ(Utf8(FPaths::GetExtension(Path, true)), std::string(*C.Ext ? "." : "") + C.Ext) << C.Path;
			EXPECT_EQ(Utf8(FPaths::GetPath(Path)), C.Dir) << C.Path;
		}
		EXPECT_EQ(Utf8(FPaths::ChangeExtension(TEXT("/a/x.wav"), TEXT("json"))), "/a/x.json");
		EXPECT_EQ(Utf8(FPaths::ChangeExtension(TEXT("/a/x.wav"), TEXT(".json"))), "/a/x.json");
		EXPECT_EQ(Utf8(FPaths::ChangeExtension(TEXT("/a/x.wav"), TEXT(""))), "/a/x");
		// ChangeExtension replaces an extension that is there and leaves other paths alone,
		// whereas SetExtension below also appends a missing one. The dot in "a.d" belongs to the
		// folder, so it must not be taken for the start of an extension.
		EXPECT_EQ(Utf8(FPaths::ChangeExtension(TEXT("/a.d/x"), TEXT("json"))), "/a.d/x");
		EXPECT_EQ(Utf8(FPaths::SetExtension(TEXT("/a.d/x"), TEXT("json"))), "/a.d/x.json");
		EXPECT_EQ(Utf8(FPaths::SetExtension(TEXT("/a/x.wav"), TEXT("json"))), "/a/x.json");
	}

	TEST(Paths, NormalizeCollapseAndFull)
	{
		// Where bOk is false, the path climbs above its own start and Out equals In: a failed
		// collapse must leave the string untouched, even if part of it could have been resolved,
		// as in "a/../../b".
		struct FCase { const char* In; bool bOk; const char* Out; };
		const FCase Collapse[] = {
			{"/a/b/../c", true, "/a/c"},
			{"/a/./b/./", true, "/a/b/"},
			{"a/b/../../c", true, "c"},
			{"/a/b/c/../../..", true, "/"},
			{"../a", false, "../a"},
			{"/a/../..", false, "/a/../.."},
			{"a/../../b", false, "a/../../b"},
			{"C:\\x\\..\\y", true, "C:/y"},
			{"/a//b", true, "/a/b"},
		};
		for (const FCase& C : Collapse)
		{
			// The call edits its argument in place, so each case works on a fresh string.
			FString Path = Wide(C.In);
			EXPECT_EQ(FPaths::CollapseRelativeDirectories(Path), C.bOk) << C.In;
			EXPECT_EQ(Utf8(Path), C.Out) << C.In;
		}

		// An absolute In ignores Base, an empty In gives Base back, and a Base without a trailing
		// slash gets one before the join. The first case climbs two folders, from Binaries/Linux
		// to /opt/ZARU, before adding Content/Paks.
		struct FFull { const char* Base; const char* In; const char* Out; };
		const FFull Full[] = {
			{"/opt/ZARU/Binaries/Linux/", "../../Content/Paks", "/opt/ZARU/Content/Paks"},
			{"/opt/ZARU/Binaries/Linux/", "/abs//x/./y", "/abs/x/y"},
			{"/opt/ZARU/Binaries/Linux", "Saved\\Sound\\a.wav", "/opt/ZARU/Binaries/Linux/Saved/Sound/a.wav"},
			{"/opt/ZARU/", "", "/opt/ZARU/"},
		};
		for (const FFull& C : Full)
		{
			EXPECT_EQ(Utf8(FPaths::ConvertRelativePathToFull(Wide(C.Base), Wide(C.In))), C.Out) << C.In;
		}
		// With one argument the base is BaseDir(), which ends in a slash, so "y.txt" can be
		// appended directly.
		EXPECT_EQ(Utf8(FPaths::ConvertRelativePathToFull(TEXT("x/../y.txt"))), Utf8(FPaths::BaseDir()) + "y.txt");

		FString Dir = TEXT("C:\\Game\\Saved\\");
		FPaths::NormalizeDirectoryName(Dir);
		EXPECT_EQ(Utf8(Dir), "C:/Game/Saved");
		FString Root = TEXT("/");
		// The root must keep its slash: stripping it as for other folders would leave an empty
		// string.
		FPaths::NormalizeDirectoryName(Root);
		EXPECT_EQ(Utf8(Root), "/");
		FString File = TEXT("a\\b\\c.txt");
		FPaths::NormalizeFilename(File);
		EXPECT_EQ(Utf8(File), "a/b/c.txt");

		EXPECT_FALSE(FPaths::IsRelative(TEXT("/etc")));
		EXPECT_FALSE(FPaths::IsRelative(TEXT("C:/Game")));
		// A leading backslash is enough to make a path absolute, just like a leading slash or a
		// drive letter.
		EXPECT_FALSE(FPaths::IsRelative(TEXT("\\share")));
		EXPECT_TRUE(FPaths::IsRelative(TEXT("Saved/x")));
		EXPECT_TRUE(FPaths::IsRelative(TEXT("../x")));
	}

	TEST(Paths, BaseDirIsTheExecutablesFolder)
	{
		char Exe[4096] = {};
		// readlink does not write a terminating zero. The zero-filled buffer and the one byte held
		// back make Exe a valid C string whatever the length of the link.
		ASSERT_GT(readlink("/proc/self/exe", Exe, sizeof(Exe) - 1), 0);
		std::string Folder(Exe);
		// The + 1 keeps the final slash, which BaseDir() is expected to have.
		Folder = Folder.substr(0, Folder.rfind('/') + 1);
		EXPECT_EQ(Utf8(FPaths::BaseDir()), Folder);
	}

	// Puts the command line back the way it was when the test ends.
	class FPathsCommandLine : public ::testing::Test
	{
	protected:
		FString Saved;
		void SetUp() override { Saved = FCommandLine::Get(); }
		// Runs even when an assertion ends the test early. An empty string removes the override,
		// so later tests get the project folder from the command line or the binary again.
		void TearDown() override
		{
			FCommandLine::Set(*Saved);
			FPaths::SetProjectDirForTesting(FString());
		}
	};

	TEST_F(FPathsCommandLine, ProjectDirComesFromTheCommandLineOrTheBinaryFolder)
	{
		const std::string Base = Utf8(FPaths::BaseDir());
		// A relative -ProjectDir= is taken from where the program was started.
		const std::string Launch = std::filesystem::current_path().string() + "/";
		FCommandLine::Set(TEXT("-LocalPort=0"));
		// A staged binary sits in <Project>/Binaries/Linux/.
		std::string Expected = Base.substr(0, Base.size() - 1);
		// For a Base of "/opt/ZARU/Binaries/Linux/" the slash was dropped above, this line leaves
		// "/opt/ZARU/Binaries", and the next one leaves "/opt/ZARU/".
		Expected = Expected.substr(0, Expected.rfind('/'));
		Expected = Expected.substr(0, Expected.rfind('/') + 1);
		EXPECT_EQ(Utf8(FPaths::ProjectDir()), Expected);

		// The cases cover a switch in other letter case, a quoted value with a space, a value that
		// needs collapsing, and a relative one. Each result ends in exactly one slash, whether or
		// not the value had one.
		struct FCase { const char16_t* CommandLine; std::string Dir; };
		const FCase Cases[] = {
			{u"-ProjectDir=/tmp/Proj", "/tmp/Proj/"},
			{u"-LocalPort=7 -projectdir=/tmp/Proj/ -Log", "/tmp/Proj/"},
			{u"-ProjectDir=\"/tmp/My Project\" -Log", "/tmp/My Project/"},
			{u"-ProjectDir=/tmp/a/../b//c", "/tmp/b/c/"},
			{u"-ProjectDir=Rel/Proj", Launch + "Rel/Proj/"},
		};
		for (const FCase& C : Cases)
		{
			FCommandLine::Set(C.CommandLine);
			// ProjectDir() has to follow each new command line, so a value remembered from an
			// earlier call would fail here.
			EXPECT_EQ(Utf8(FPaths::ProjectDir()), C.Dir) << Utf8(FString(C.CommandLine));
		}

		FCommandLine::Set(TEXT("-ProjectDir=/srv/ZARU"));
		EXPECT_EQ(Utf8(FPaths::ProjectConfigDir()), "/srv/ZARU/Config/");
		EXPECT_EQ(Utf8(FPaths::ProjectContentDir()), "/srv/ZARU/Content/");
		EXPECT_EQ(Utf8(FPaths::ProjectSavedDir()), "/srv/ZARU/Saved/");
		EXPECT_EQ(Utf8(FPaths::ProjectLogDir()), "/srv/ZARU/Saved/Logs/");

		// The override wins over the -ProjectDir= still on the command line; emptying it lets that
		// switch count again.
		FPaths::SetProjectDirForTesting(TEXT("/other/place"));
		EXPECT_EQ(Utf8(FPaths::ProjectSavedDir()), "/other/place/Saved/");
		FPaths::SetProjectDirForTesting(FString());
		EXPECT_EQ(Utf8(FPaths::ProjectDir()), "/srv/ZARU/");
	}

	TEST(Paths, ExistenceChecks)
	{
		FScopedTempDir Temp;
		ASSERT_FALSE(Temp.OsPath().empty());
		const FString File = Temp.File("f.txt");
		// The temporary folder hands out a path but does not create the file, so this is the state
		// before fopen.
		EXPECT_FALSE(FPaths::FileExists(File));
		FILE* Handle = std::fopen(Utf8(File).c_str(), "w");
		ASSERT_NE(Handle, nullptr);
		std::fclose(Handle);
		EXPECT_TRUE(FPaths::FileExists(File));
		EXPECT_FALSE(FPaths::DirectoryExists(File));
		EXPECT_TRUE(FPaths::DirectoryExists(Temp.Dir()));
		EXPECT_TRUE(FPaths::DirectoryExists(Temp.Dir() + TEXT("/")));
		EXPECT_FALSE(FPaths::FileExists(Temp.Dir()));
		// An empty path must not be resolved to some folder or file that happens to exist.
		EXPECT_FALSE(FPaths::FileExists(FString()));
	}
}
