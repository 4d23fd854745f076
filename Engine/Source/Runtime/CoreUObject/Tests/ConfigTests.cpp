/*
 * Checks how reflected values are turned into text and back, and how config objects are read from
 * and written to ini files. The first test sends values through the export and import helpers,
 * then tries text that must be accepted and text that must be refused. The second test writes an
 * ini file into a temporary project folder, looks at the default settings object, and follows its
 * values into a new object, a second file and another object. The project folder and the default
 * object are shared by the whole process, so the file must be in place before the default object
 * is first asked for.
 */
#include "ReflectionTestTypes.h"
#include "UObject/PropertyText.h"
#include "Misc/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{
	// A project folder of its own for the test, removed afterwards.
	struct FTempProject
	{
		std::filesystem::path Dir;
		FTempProject()
		{
			// The process id keeps test processes that run side by side apart. Two instances
			// inside one process would share the folder, and the first to go would delete it for
			// both.
			Dir = std::filesystem::temp_directory_path() / ("vesk-uobject-config-" + std::to_string(::getpid()));
			// Write opens a stream, which does not create folders, so Config has to exist before
			// the first file is written.
			std::filesystem::create_directories(Dir / "Config");
			// The slash is added by hand because joining paths leaves none at the end.
			FPaths::SetProjectDirForTesting(VeskUtf8ToString(Dir.string() + "/"));
		}
		~FTempProject()
		{
			// The project path is changed before the folder is deleted, so that it does not go on
			// naming a folder that is gone.
			FPaths::SetProjectDirForTesting(FString());
			std::filesystem::remove_all(Dir);
		}
		// Replaces the whole file. The stream is a temporary, so it is flushed and closed at the
		// end of the statement and the text can be read back at once.
		void Write(const std::string& Relative, const std::string& Text) const { std::ofstream(Dir / Relative, std::ios::binary) << Text; }
		// A file that cannot be opened gives an empty string, so a search for text that must be
		// absent proves something only next to a search that succeeds.
		std::string Read(const std::string& Relative) const
		{
			std::ifstream In(Dir / Relative, std::ios::binary);
			std::stringstream Buffer;
			Buffer << In.rdbuf();
			return Buffer.str();
		}
		FString Path(const std::string& Relative) const { return VeskUtf8ToString((Dir / Relative).string()); }
	};

	// The descriptor comes from the static type T, while the value goes in as a plain address.
	// With bDelimited a string gets its quotes, as it would inside a larger text.
	template <typename T>
	FString Export(const T& Value, bool bDelimited = false)
	{
		FString Out;
		VeskExportText(VeskTypeOf<T>(), &Value, Out, bDelimited);
		return Out;
	}

	// Gives false for text that does not fit T. The tests here look at Value only after a success.
	template <typename T>
	bool Import(const FString& Text, T& Value)
	{
		return VeskImportText(VeskTypeOf<T>(), Text, &Value);
	}

	// Export gives the text; importing the text gives the value back.
	template <typename T>
	void ExpectRoundTrip(const T& Value, const TCHAR* Text)
	{
		SCOPED_TRACE(VeskStringToUtf8(FString(Text)));
		EXPECT_EQ(Export(Value), Text);
		// Braces make a number or bool start as zero or false instead of an undefined value.
		T Back{};
		// A failure leaves this helper only; the calling test goes on with its next value.
		ASSERT_TRUE(Import(FString(Text), Back));
		// Comparing the second export instead of the two values means that T needs no equality
		// operator.
		EXPECT_EQ(Export(Back), Text);
	}
}

TEST(CoreUObjectConfig, TextFormsOfEachKind)
{
	ExpectRoundTrip(true, TEXT("True"));
	ExpectRoundTrip(int32(-5), TEXT("-5"));
	// The largest uint64, 2^64 - 1, would not survive a detour through a signed 64-bit number.
	ExpectRoundTrip(uint64(18446744073709551615ull), TEXT("18446744073709551615"));
	// The magnitude 128 does not fit in an int8, so the sign has to be dealt with before the value
	// is narrowed.
	ExpectRoundTrip(int8(-128), TEXT("-128"));
	ExpectRoundTrip(1.5f, TEXT("1.500000"));
	ExpectRoundTrip(ETestMode::Fast, TEXT("Fast"));
	// A string that stands alone is written bare: its comma separates nothing and needs no quotes.
	ExpectRoundTrip(FString(TEXT("a b, c")), TEXT("a b, c"));
	ExpectRoundTrip(TArray<int32>{1, 2, 3}, TEXT("(1,2,3)"));
	// Inside a container strings are quoted, and a quote within them gets a backslash. Without the
	// C++ escapes the text is ("x","say \"hi\"").
	ExpectRoundTrip(TArray<FString>{TEXT("x"), TEXT("say \"hi\"")}, TEXT("(\"x\",\"say \\\"hi\\\"\")"));
	ExpectRoundTrip(TMap<FString, int32>{{TEXT("a"), 1}, {TEXT("b"), 2}}, TEXT("((\"a\", 1),(\"b\", 2))"));
	ExpectRoundTrip(TSubclassOf<UTestBase>(UTestDerived::StaticClass()), TEXT("/Script/CoreUObjectTests.TestDerived"));
	ExpectRoundTrip(TSoftObjectPtr<UTestNode>(FSoftObjectPath(TEXT("/Game/A.B"))), TEXT("/Game/A.B"));
	FTestInner Inner;
	Inner.Label = TEXT("x,y");
	Inner.Count = 3;
	ExpectRoundTrip(Inner, TEXT("(Label=\"x,y\",Count=3,Node=None)"));
	// Fields that still have their default value are written too.
	ExpectRoundTrip(TArray<FTestInner>{Inner, FTestInner()}, TEXT("((Label=\"x,y\",Count=3,Node=None),(Label=\"\",Count=0,Node=None))"));
	EXPECT_EQ(Export(FString(TEXT("q")), true), TEXT("\"q\""));
	// Quoted values keep their blanks and stray quotes (found by the fuzz target:
	// both used to be lost on the way back in).
	ExpectRoundTrip(TArray<TSoftObjectPtr<UTestNode>>{TSoftObjectPtr<UTestNode>(FSoftObjectPath(TEXT("\t/Game/A'B")))}, TEXT("(\"\\t/Game/A'B\")"));
	ExpectRoundTrip(TArray<FString>{TEXT(" padded ")}, TEXT("(\" padded \")"));
	ExpectRoundTrip(FString(TEXT("  leading")), TEXT("  leading"));
	struct FPathCase
	{
		const TCHAR* Given;
		const TCHAR* Path;
	};
	// The Class'...' wrapper comes off only around a complete form. The second path does not end
	// in a quote, the third has no class name before its first quote, and the fourth has a quote
	// too many, so those three stay as given.
	const FPathCase Paths[] = {
		{TEXT("Class'/Script/X.Y'"), TEXT("/Script/X.Y")},
		{TEXT("/Game/It's.It's"), TEXT("/Game/It's.It's")},
		{TEXT("'/Game/A.A'"), TEXT("'/Game/A.A'")},
		{TEXT("A'B'C'"), TEXT("A'B'C'")},
	};
	for (const FPathCase& Case : Paths)
	{
		EXPECT_EQ(FSoftObjectPath(Case.Given).ToString(), Case.Path) << VeskStringToUtf8(FString(Case.Given));
	}

	// What the engine also writes or accepts.
	bool Flag = false;
	EXPECT_TRUE(Import(TEXT("true"), Flag) && Flag);
	ETestMode Mode = ETestMode::Slow;
	EXPECT_TRUE(Import(TEXT("ETestMode::Turbo"), Mode) && Mode == ETestMode::Turbo);
	// A number is read as the value of an entry, not as its position: Fast is 5. Mode holds Turbo
	// at this point, so the check shows a real change.
	EXPECT_TRUE(Import(TEXT("5"), Mode) && Mode == ETestMode::Fast);
	FText Text;
	EXPECT_TRUE(Import(TEXT("NSLOCTEXT(\"Ns\", \"Key\", \"Hello\")"), Text) && Text.ToString() == TEXT("Hello"));
	FTestInner Partial;
	// The value of the unknown field has a closing bracket inside quotes. Skipping it must follow
	// both nesting and quotes, or the struct would seem to end there and Label would be lost.
	EXPECT_TRUE(Import(TEXT("( Count = 7 , Unknown=(1,\"a)\"), Label=bare )"), Partial));
	EXPECT_EQ(Partial.Count, 7);
	EXPECT_EQ(Partial.Label, TEXT("bare"));

	// Text that does not fit the type is refused.
	int32 Number = 0;
	TArray<int32> Numbers;
	TSubclassOf<UTestBase> Class;
	// The whole text has to be a number; reading 12 and dropping the rest is not enough.
	EXPECT_FALSE(Import(TEXT("12x"), Number));
	// Empty text is refused, not read as zero.
	EXPECT_FALSE(Import(TEXT(""), Number));
	EXPECT_FALSE(Import(TEXT("maybe"), Flag));
	EXPECT_FALSE(Import(TEXT("Warp"), Mode));
	EXPECT_FALSE(Import(TEXT("(Label=\"open"), Partial));
	EXPECT_FALSE(Import(TEXT("(1,2"), Numbers));
	EXPECT_FALSE(Import(TEXT("/Script/CoreUObjectTests.TestOther"), Class)) << "not a subclass of the declared class";
}

TEST(CoreUObjectConfig, DefaultObjectLoadsItsSectionAndNewObjectsStartFromIt)
{
	FTempProject Project;
	// The section is named by the path of the class. Each repeated Voices line gives one array
	// element, while a struct fits on one line in its bracket form. Retries, NotConfig and the
	// second section hold values that must not arrive.
	Project.Write("Config/DefaultVeskUObjectTest.ini",
		"[/Script/CoreUObjectTests.TestSettings]\n"
		"ApiKey=sk-123\n"
		"bSpeak=True\n"
		"Mode=Turbo\n"
		"Retries=not-a-number\n"
		"Voices=xiaoyun\n"
		"Voices=aixia\n"
		"Inner=(Label=\"Hall\",Count=2)\n"
		"BaseClass=/Script/CoreUObjectTests.TestDerived\n"
		"Pose=/Game/Poses/Face.Face\n"
		"NotConfig=9\n"
		"[/Script/CoreUObjectTests.Other]\n"
		"ApiKey=wrong-section\n");

	const UTestSettings* Default = GetDefault<UTestSettings>();
	EXPECT_EQ(Default->ApiKey, TEXT("sk-123"));
	EXPECT_TRUE(Default->bSpeak);
	EXPECT_EQ(Default->Mode, ETestMode::Turbo);
	EXPECT_EQ(Default->Retries, 3) << "a value that does not read keeps the default";
	EXPECT_FLOAT_EQ(Default->Volume, 1.0f) << "a missing key keeps the default";
	ASSERT_EQ(Default->Voices.Num(), 2);
	EXPECT_EQ(Default->Voices[1], TEXT("aixia"));
	EXPECT_EQ(Default->Inner.Label, TEXT("Hall"));
	EXPECT_EQ(Default->Inner.Count, 2);
	EXPECT_EQ(Default->BaseClass.Get(), UTestDerived::StaticClass());
	EXPECT_EQ(Default->Pose.ToString(), TEXT("/Game/Poses/Face.Face"));
	EXPECT_EQ(Default->NotConfig, 0);

	// No load is asked for here: the new object gets the values from the default object.
	UTestSettings* Fresh = NewObject<UTestSettings>();
	EXPECT_EQ(Fresh->ApiKey, TEXT("sk-123"));
	EXPECT_EQ(Fresh->Inner.Label, TEXT("Hall"));

	// Save to another file, load into another object: the same values.
	Fresh->ApiKey = TEXT("sk-456");
	Fresh->Volume = 0.25f;
	Fresh->Voices = {TEXT("one word"), TEXT("two")};
	const FString SavedPath = Project.Path("Config/Saved.ini");
	// The last argument refuses the copy into the default object, which therefore keeps sk-123
	// while the file gets sk-456.
	Fresh->SaveConfig(CPF_Config, *SavedPath, GConfig, false);
	EXPECT_EQ(GetDefault<UTestSettings>()->ApiKey, TEXT("sk-123")) << "no copy to the default object when not allowed";
	const std::string File = Project.Read("Config/Saved.ini");
	EXPECT_NE(File.find("[/Script/CoreUObjectTests.TestSettings]"), std::string::npos) << File;
	EXPECT_NE(File.find("Mode=Turbo"), std::string::npos) << File;
	EXPECT_NE(File.find("bSpeak=True"), std::string::npos) << File;
	// The searches above have found text in the file, so this absence means that the field was
	// left out.
	EXPECT_EQ(File.find("NotConfig"), std::string::npos) << File;

	UTestSettings* Other = NewObject<UTestSettings>();
	// Other starts with sk-123, volume 1.0 and two voices from the default object, so the new key
	// and volume can only come from the saved file. Voices must be replaced: adding to the old
	// ones would give four.
	Other->LoadConfig(nullptr, *SavedPath);
	EXPECT_EQ(Other->ApiKey, TEXT("sk-456"));
	EXPECT_FLOAT_EQ(Other->Volume, 0.25f);
	ASSERT_EQ(Other->Voices.Num(), 2);
	EXPECT_EQ(Other->Voices[0], TEXT("one word"));
	EXPECT_EQ(Other->Mode, ETestMode::Turbo);
	EXPECT_EQ(Other->Inner.Count, 2);
	EXPECT_EQ(Other->BaseClass.Get(), UTestDerived::StaticClass());

	// Saving with the copy allowed updates the default object too.
	Other->Retries = 11;
	// Without arguments the save goes to the project's default file and also changes the default
	// object. That object outlives the test, so a test added later must not count on Retries being
	// 3.
	Other->SaveConfig();
	EXPECT_EQ(GetDefault<UTestSettings>()->Retries, 11);
	EXPECT_NE(Project.Read("Config/DefaultVeskUObjectTest.ini").find("Retries=11"), std::string::npos);
}
