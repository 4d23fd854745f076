/*
 * Covers how a command line is built from process arguments and how values and switches are then
 * found in it. The FCommandLine test joins arguments into one string, adding quotes where a blank
 * would otherwise split them; the FParse tests read such strings back, including quoted values.
 * Most inputs are tables of stream, key and expected result. Only the first test touches the
 * process-wide command line, and it puts the old one back.
 */
#include "Misc/CommandLine.h"
#include "Misc/Parse.h"
#include "MiscTestSupport.h"

#include <vector>

namespace
{
	TEST(CommandLine, BuiltFromArgvWithQuotesWhereNeeded)
	{
		struct FCase { std::vector<const char*> Args; const char* Line; };
		const FCase Cases[] = {
			{{"prog"}, ""},
			{{"prog", "-LocalPort=7777", "-Log"}, "-LocalPort=7777 -Log"},
			{{"prog", "-ProjectDir=/tmp/My Project", "-Log"}, "-ProjectDir=\"/tmp/My Project\" -Log"},
			{{"prog", "two words"}, "\"two words\""},
			{{"prog", "a b=c"}, "\"a b=c\""},
			{{"prog", "-Name=caf\xC3\xA9"}, "-Name=caf\xC3\xA9"},
		};
		for (const FCase& C : Cases)
		{
			std::vector<char*> Argv;
			for (const char* Arg : C.Args)
			{
				Argv.push_back(const_cast<char*>(Arg));
			}
			// The program name in the first slot is dropped, so an argument list holding nothing
			// else gives an empty line.
			EXPECT_EQ(Utf8(FCommandLine::BuildFromArgV(nullptr, int32(Argv.size()), Argv.data(), nullptr)), C.Line);
		}
		char* Argv[] = {const_cast<char*>("prog"), const_cast<char*>("-x")};
		// Prefix, arguments and suffix are joined with one blank between them.
		EXPECT_EQ(Utf8(FCommandLine::BuildFromArgV(TEXT("pre"), 2, Argv, TEXT("post"))), "pre -x post");

		// Copied into an FString before Set replaces the text, so that the last step can restore
		// it for later tests.
		const FString Saved = FCommandLine::Get();
		FCommandLine::Set(TEXT("-a"));
		// The blank is part of the argument: the expected result shows no second one being added.
		FCommandLine::Append(TEXT(" -b"));
		EXPECT_EQ(Utf8(FString(FCommandLine::Get())), "-a -b");
		EXPECT_TRUE(FCommandLine::IsInitialized());
		FCommandLine::Set(*Saved);
	}

	TEST(Parse, ValueOfAKey)
	{
		struct FCase { const char16_t* Stream; const char16_t* Match; bool bStop; bool bFound; const char* Value; };
		// With bStop true, an unquoted value also ends at a comma or closing bracket, so "a,b,c)"
		// gives "a"; with false only the blank ends it. A key inside quotes or in the middle of a
		// longer word does not count, and the first real match wins.
		const FCase Cases[] = {
			{u"-LocalPort=7777 -Log", u"-LocalPort=", true, true, "7777"},
			{u"-localport=7777", u"-LocalPort=", true, true, "7777"},
			{u"-Log -ProjectDir=\"/tmp/a b\" -x", u"-ProjectDir=", true, true, "/tmp/a b"},
			{u"-Dir=\"/tmp/unterminated", u"-Dir=", true, true, "/tmp/unterminated"},
			{u"-List=a,b,c)", u"-List=", true, true, "a"},
			{u"-List=a,b,c) d", u"-List=", false, true, "a,b,c)"},
			{u"-Empty= -Next=1", u"-Empty=", true, true, ""},
			{u"-NotLocalPort=1", u"LocalPort=", true, false, ""},
			{u"-Other=\"-LocalPort=5\" -LocalPort=6", u"-LocalPort=", true, true, "6"},
			{u"Port=1 -Port=2", u"Port=", true, true, "1"},
			{u"-Tab=x\ty", u"-Tab=", true, true, "x"},
			{u"", u"-LocalPort=", true, false, ""},
		};
		for (const FCase& C : Cases)
		{
			// A missing key must leave this text alone, while an empty value must overwrite it.
			FString Value = TEXT("unchanged");
			EXPECT_EQ(FParse::Value(C.Stream, C.Match, Value, C.bStop), C.bFound) << Utf8(FString(C.Stream));
			EXPECT_EQ(Utf8(Value), C.bFound ? C.Value : "unchanged") << Utf8(FString(C.Stream));
		}
	}

	TEST(Parse, NumbersAndBooleans)
	{
		int32 Port = -1;
		EXPECT_TRUE(FParse::Value(TEXT("-LocalPort=7777"), TEXT("-LocalPort="), Port));
		EXPECT_EQ(Port, 7777);
		EXPECT_TRUE(FParse::Value(TEXT("-LocalPort=\"8080\""), TEXT("-LocalPort="), Port));
		EXPECT_EQ(Port, 8080);
		// Found but not a number reads as 0, as the engine does.
		EXPECT_TRUE(FParse::Value(TEXT("-LocalPort=abc"), TEXT("-LocalPort="), Port));
		EXPECT_EQ(Port, 0);
		Port = 5;
		EXPECT_FALSE(FParse::Value(TEXT("-Log"), TEXT("-LocalPort="), Port));
		EXPECT_EQ(Port, 5);
		EXPECT_TRUE(FParse::Value(TEXT("-N=99999999999"), TEXT("-N="), Port));
		// Numbers out of range stop at the nearest limit instead of wrapping.
		EXPECT_EQ(Port, MAX_int32);
		EXPECT_TRUE(FParse::Value(TEXT("-N=-99999999999"), TEXT("-N="), Port));
		EXPECT_EQ(Port, MIN_int32);

		uint32 Unsigned = 0;
		// This is 2 to the power of 32, one more than uint32 can hold.
		EXPECT_TRUE(FParse::Value(TEXT("-N=4294967296"), TEXT("-N="), Unsigned));
		EXPECT_EQ(Unsigned, MAX_uint32);
		int64 Big = 0;
		EXPECT_TRUE(FParse::Value(TEXT("-N=123456789012"), TEXT("-N="), Big));
		EXPECT_EQ(Big, 123456789012);
		float Float = 0;
		EXPECT_TRUE(FParse::Value(TEXT("-Rate=0.25,x"), TEXT("-Rate="), Float));
		EXPECT_FLOAT_EQ(Float, 0.25f);
		double Double = 0;
		EXPECT_TRUE(FParse::Value(TEXT("-Rate=1e3"), TEXT("-Rate="), Double));
		EXPECT_DOUBLE_EQ(Double, 1000.0);
		FName Name;
		EXPECT_TRUE(FParse::Value(TEXT("-Map=Lobby -x"), TEXT("-Map="), Name));
		// FName comparison ignores case, so the lower-case name still matches.
		EXPECT_EQ(Name, FName(TEXT("lobby")));

		struct FBool { const char16_t* Stream; bool bFound; bool bValue; };
		const FBool Bools[] = {
			{u"-Speak=True", true, true}, {u"-Speak=yes", true, true}, {u"-Speak=ON", true, true}, {u"-Speak=1", true, true},
			{u"-Speak=False", true, false}, {u"-Speak=no", true, false}, {u"-Speak=off", true, false}, {u"-Speak=0", true, false},
			{u"-Speak=maybe", true, false}, {u"-Quiet", false, false},
		};
		for (const FBool& B : Bools)
		{
			// Starting from the opposite of the expected value proves that the call wrote the
			// result, even for "maybe", which reads as false.
			bool bValue = !B.bValue;
			EXPECT_EQ(FParse::Bool(B.Stream, TEXT("-Speak="), bValue), B.bFound) << Utf8(FString(B.Stream));
			if (B.bFound)
			{
				EXPECT_EQ(bValue, B.bValue) << Utf8(FString(B.Stream));
			}
		}
	}

	TEST(Parse, SwitchesStandOnTheirOwn)
	{
		struct FCase { const char16_t* Stream; bool bFound; };
		// A switch needs a dash or slash in front, at the start of the line or after a blank, and
		// must end at a blank or at the end of the text.
		const FCase Cases[] = {
			{u"-Log", true},
			{u"-log", true},
			{u"/Log", true},
			{u"-LocalPort=1 -Log -x", true},
			{u"-Log\t-x", true},
			{u"-LogCmds=x", false},
			{u"-Logs", false},
			{u"x-Log", false},
			{u"Log", false},
			{u"-NoLog", false},
			{u"", false},
		};
		for (const FCase& C : Cases)
		{
			EXPECT_EQ(FParse::Param(C.Stream, TEXT("Log")), C.bFound) << Utf8(FString(C.Stream));
		}
	}
}
