/*
 * Covers names, display text, assertion macros and math helpers. Several tests touch state shared
 * by the whole process: the name table, the ensure failure count, the report hook with GReports,
 * and the random seed. They therefore compare differences, set their own starting point or use
 * names of their own. The assertion test installs CaptureReport, triggers failures, removes the
 * hook and only then inspects the records.
 */
#include "CoreTestPrinters.h"

#include "Containers/Map.h"
#include "Internationalization/Text.h"
#include "Math/UnrealMathUtility.h"
#include "Misc/AssertionMacros.h"
#include "UObject/NameTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
	TEST(FName, CaseInsensitiveAndKeepsTheFirstSpelling)
	{
		// The order of these two lines matters: the first spelling made in the process is the one
		// every later equal name prints, so Second reads back with First's capitals.
		const FName First(TEXT("VeskFirstSpelling"));
		const FName Second(TEXT("veskfirstspelling"));
		EXPECT_EQ(First, Second);
		EXPECT_EQ(GetTypeHash(First), GetTypeHash(Second));
		EXPECT_TRUE(Second.ToString().Equals(TEXT("VeskFirstSpelling"), ESearchCase::CaseSensitive));
		EXPECT_TRUE(First == TEXT("VESKFIRSTSPELLING"));
		EXPECT_FALSE(First == TEXT("Other"));
		EXPECT_NE(First, FName(TEXT("VeskFirstSpelling2")));
		EXPECT_FALSE(FName(TEXT("VeskNeverSeenBefore")).IsNone());

		EXPECT_TRUE(FName().IsNone());
		EXPECT_EQ(FName(), NAME_None);
		// Empty text and "none" in any case both give the same value as a default-made name.
		EXPECT_EQ(FName(TEXT("")), NAME_None);
		EXPECT_EQ(FName(TEXT("none")), NAME_None);
		EXPECT_TRUE(FName(NAME_None).ToString().Equals(TEXT("None"), ESearchCase::CaseSensitive));
		EXPECT_TRUE(FName().GetPlainNameString().Equals(TEXT("None")));
		EXPECT_EQ(FName("AnsiName"), FName(FString(TEXT("ansiname"))));
		// Ordering ignores case. By character code 'C' (67) would come before 'b' (98), and 'B'
		// (66) before 'a' (97), so both lines would fail under a plain code comparison.
		EXPECT_TRUE(FName(TEXT("b")) < FName(TEXT("C")));
		EXPECT_FALSE(FName(TEXT("B")) < FName(TEXT("a")));

		TMap<FName, int32> Map;
		Map.Add(FName(TEXT("Key")), 1);
		// Same key as above, so the value is replaced and the map keeps one entry.
		Map.Add(FName(TEXT("KEY")), 2);
		EXPECT_EQ(Map.Num(), 1);
		EXPECT_EQ(Map.FindRef(FName(TEXT("key"))), 2);
	}

	TEST(FName, ANumberAfterAnUnderscoreIsKeptApartAndEveryNameReadsBackAsGiven)
	{
		struct FCase
		{
			const TCHAR* Text;
			int32 Number; // the internal number: 0 when the name is kept whole
		};
		// The internal number is the visible one plus one, which leaves 0 free to mean "no
		// number": "_12" gives 13 and "_0" gives 1. Only the last underscore splits, so
		// "VeskNumbered_12_3" is the base "VeskNumbered_12" with number 4. Leading zeros, ten
		// digits or an empty base keep the text whole, since splitting must never change how a
		// name reads back.
		const FCase Cases[] = {
			{TEXT("VeskNumbered_12"), 13},
			{TEXT("VeskNumbered_0"), 1},
			{TEXT("VeskNumbered_999999999"), 1000000000},
			// Digits that are no such number stay part of the name.
			{TEXT("VeskShape007"), 0},
			{TEXT("VeskNumbered_007"), 0},
			{TEXT("VeskNumbered_00"), 0},
			{TEXT("VeskNumbered_1234567890"), 0},
			{TEXT("VeskNumbered_"), 0},
			{TEXT("_5"), 0},
			{TEXT("VeskNumbered_12_3"), 4},
			{TEXT("VeskNumbered__3"), 4},
			{TEXT("VeskTwelve_12x"), 0},
			{TEXT("None_3"), 4},
		};
		for (const FCase& Case : Cases)
		{
			const FName Name(Case.Text);
			EXPECT_TRUE(Name.ToString().Equals(Case.Text, ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(Case.Text) << " read back as " << TCHAR_TO_UTF8(*Name.ToString());
			EXPECT_EQ(Name.GetNumber(), Case.Number) << TCHAR_TO_UTF8(Case.Text);
			EXPECT_FALSE(Name.IsNone()) << TCHAR_TO_UTF8(Case.Text);
			EXPECT_TRUE(Name == Case.Text) << TCHAR_TO_UTF8(Case.Text);
			// Printing a name and parsing the result must lead to the same name, whether or not it
			// was split.
			EXPECT_EQ(FName(*Name.ToString()), Name) << TCHAR_TO_UTF8(Case.Text);
		}

		// A base and a number equal the same name given whole, in any case.
		const FName Made(TEXT("VeskNumbered"), 13);
		EXPECT_EQ(Made, FName(TEXT("vesknumbered_12")));
		EXPECT_EQ(GetTypeHash(Made), GetTypeHash(FName(TEXT("VESKNUMBERED_12"))));
		EXPECT_TRUE(Made.ToString().Equals(TEXT("VeskNumbered_12"), ESearchCase::CaseSensitive));
		EXPECT_EQ(FName(TEXT("VeskNumbered"), 0), FName(TEXT("VeskNumbered")));
		// The base passed with a number is not split again: "VeskNumbered_3" with 5 prints as
		// "VeskNumbered_3_4".
		EXPECT_EQ(FName(TEXT("VeskNumbered_3"), 5), FName(TEXT("VeskNumbered_3_4")));
		EXPECT_NE(Made, FName(TEXT("VeskNumbered_11")));
		EXPECT_NE(Made, FName(TEXT("VeskNumbered")));
		// The internal 13 prints as 12, so text ending in "_13" is another name.
		EXPECT_FALSE(Made == TEXT("VeskNumbered_13"));
		EXPECT_FALSE(Made == TEXT("VeskNumbered"));
		// Ordered by their text, as before.
		EXPECT_TRUE(FName(TEXT("VeskNumbered_10")) < FName(TEXT("VeskNumbered_2")));
		// Numbers compare as text: '1' sorts before '2', so "_10" comes before "_2".
		EXPECT_FALSE(FName(TEXT("VeskNumbered_2")) < FName(TEXT("vesknumbered_10")));

		// A thousand numbered names add no entry to the name table.
		const FName First(TEXT("VeskManyNumbered_0"));
		// The count is taken after the "_0" name exists, so the base is already in the table and
		// any later increase comes from the numbered names.
		const int32 Before = FName::GetNumNames();
		for (int32 i = 1; i < 1000; ++i)
		{
			// Builds each name both ways: for i = 1, number 2 must equal the text ending in "_1".
			EXPECT_EQ(FName(TEXT("VeskManyNumbered"), i + 1), FName(*FString::Printf(TEXT("VeskManyNumbered_%d"), i)));
		}
		EXPECT_EQ(FName::GetNumNames(), Before);
		EXPECT_NE(First, FName(TEXT("VeskManyNumbered_1")));
	}

	TEST(FName, ConcurrentCreationAgreesOnOneEntryPerName)
	{
		std::vector<std::thread> Threads;
		// Sized up front because the threads write without a lock. Thread T touches only slots T *
		// 50 to T * 50 + 49, for example 100 to 149 for thread 2, and the vector must not be
		// resized while they run.
		std::vector<int32> Indexes(8 * 50);
		for (int32 T = 0; T < 8; ++T)
		{
			Threads.emplace_back([T, &Indexes]() {
				for (int32 I = 0; I < 50; ++I)
				{
					// Odd and even threads use different spellings, so they race to create the
					// same entry from different text.
					const FString Text = FString::Printf(T % 2 ? TEXT("VeskThreaded%d") : TEXT("VESKTHREADED%d"), I);
					Indexes[T * 50 + I] = FName(*Text).GetComparisonIndex();
				}
			});
		}
		for (std::thread& Thread : Threads)
		{
			// All threads must finish before the slots are read below.
			Thread.join();
		}
		for (int32 T = 1; T < 8; ++T)
		{
			for (int32 I = 0; I < 50; ++I)
			{
				// Thread 0's indexes serve as the reference for the other seven.
				EXPECT_EQ(Indexes[T * 50 + I], Indexes[I]);
			}
		}
	}

	TEST(FText, HoldsDisplayTextAndFormatsNumbers)
	{
		EXPECT_TRUE(FText().IsEmpty());
		EXPECT_TRUE(FText::GetEmpty().IsEmpty());
		const FText Hello = NSLOCTEXT("Chat", "Hello", "Hello there");
		EXPECT_TRUE(Hello.ToString().Equals(TEXT("Hello there"), ESearchCase::CaseSensitive));
		EXPECT_TRUE(LOCTEXT("Key", "Source").ToString().Equals(TEXT("Source")));
		EXPECT_TRUE(FText::FromName(FName(TEXT("NamedText"))).ToString().Equals(TEXT("NamedText")));
		EXPECT_TRUE(FText::FromString(TEXT("  \t")).IsEmptyOrWhitespace());
		EXPECT_FALSE(FText::FromString(TEXT("x")).IsEmptyOrWhitespace());
		EXPECT_TRUE(FText::FromString(TEXT("a")).EqualTo(FText::FromString(TEXT("a"))));
		// Unlike FName, text comparison here respects case.
		EXPECT_FALSE(FText::FromString(TEXT("a")).EqualTo(FText::FromString(TEXT("A"))));

		struct FRow
		{
			FText Text;
			const TCHAR* Expected;
		};
		// Thousands are grouped by commas, at most three decimals are kept and trailing zeros go.
		// MIN_int64 is included because its positive counterpart does not fit in int64. -0.0001
		// rounds to zero and must lose its minus sign.
		const FRow Rows[] = {
			{FText::AsNumber(0), TEXT("0")},
			{FText::AsNumber(999), TEXT("999")},
			{FText::AsNumber(1234), TEXT("1,234")},
			{FText::AsNumber(-1234567), TEXT("-1,234,567")},
			{FText::AsNumber(static_cast<int64>(MIN_int64)), TEXT("-9,223,372,036,854,775,808")},
			{FText::AsNumber(1234.5), TEXT("1,234.5")},
			{FText::AsNumber(0.12345), TEXT("0.123")},
			{FText::AsNumber(2.0f), TEXT("2")},
			{FText::AsNumber(-0.0001), TEXT("0")},
		};
		for (const FRow& Row : Rows)
		{
			EXPECT_TRUE(Row.Text.ToString().Equals(Row.Expected)) << testing::PrintToString(Row.Text.ToString());
		}
	}

	// Owns copies of the strings, so a record stays valid after the hook has returned.
	struct FReport
	{
		std::string Kind;
		std::string Expr;
		int Line;
		std::string Msg;
	};
	// The hook is a free function without a context argument, so reports reach the test through
	// this global.
	std::vector<FReport> GReports;

	void CaptureReport(const char* Kind, const char* Expr, const char* File, int Line, const FString& Msg)
	{
		GReports.push_back({Kind, Expr, Line, VeskStringToUtf8(Msg)});
	}

	// Keeps the ensure in one place, so repeated calls count as the same site.
	bool FailAtOneSite(int32 Value)
	{
		return ensure(Value > 0);
	}

	TEST(Assertions, EnsureReportsOncePerSiteAndCountsEveryFailure)
	{
		GReports.clear();
		VeskSetAssertReportHook(&CaptureReport);
		// The count runs for the whole process, so only the difference from here is meaningful.
		const int32 Before = VeskGetEnsureFailureCount();

		EXPECT_TRUE(FailAtOneSite(1));
		EXPECT_FALSE(FailAtOneSite(0));
		EXPECT_FALSE(FailAtOneSite(-1));
		EXPECT_FALSE(FailAtOneSite(-2));
		int32 Evaluations = 0;
		for (int32 Pass = 0; Pass < 3; ++Pass)
		{
			// Evaluations becomes 1, 2 and 3, so the condition fails on each pass from this one
			// site.
			const bool bResult = ensureMsgf(++Evaluations < 0, TEXT("pass %d of %s"), Pass, TEXT("three"));
			EXPECT_FALSE(bResult);
		}
		EXPECT_EQ(Evaluations, 3) << "the expression is evaluated exactly once per use";
		if (!ensure(true))
		{
			ADD_FAILURE() << "ensure(true) must pass";
		}

		VeskSetAssertReportHook(nullptr);
		// Three failures in FailAtOneSite and three in the loop make 6, though only two reports
		// were sent.
		EXPECT_EQ(VeskGetEnsureFailureCount() - Before, 6);
		ASSERT_EQ(GReports.size(), 2u) << "one report per failing call site";
		EXPECT_EQ(GReports[0].Kind, "Ensure");
		EXPECT_EQ(GReports[0].Expr, "Value > 0");
		EXPECT_TRUE(GReports[0].Msg.empty());
		EXPECT_EQ(GReports[1].Expr, "++Evaluations < 0");
		EXPECT_EQ(GReports[1].Msg, "pass 0 of three") << "the message of the first failure is reported";
	}

	TEST(AssertionsDeathTest, CheckReportsThenAborts)
	{
		GTEST_FLAG_SET(death_test_style, "threadsafe");
		const int32 Zero = 0;
		EXPECT_DEATH(check(Zero == 1), "failed: Zero == 1");
		EXPECT_DEATH(checkf(Zero == 1, TEXT("value was %d"), Zero), "value was 0");
		EXPECT_DEATH(checkNoEntry(), "Enclosing block should never be called");
		int32 Calls = 0;
		// The expression has a side effect, and the count of 1 afterwards shows it ran exactly
		// once.
		verify(++Calls == 1);
		check(Calls == 1);
		EXPECT_EQ(Calls, 1);
	}

	TEST(FMath, ScalarHelpersRoundAndSaturate)
	{
		EXPECT_EQ(FMath::Min(3, 2), 2);
		EXPECT_EQ(FMath::Max(1, 2.5f), 2.5f);
		EXPECT_EQ(FMath::Clamp(7, 0, 5), 5);
		// Mixed argument types are accepted, and the double survives in the result.
		EXPECT_EQ(FMath::Clamp(-1.0, 0, 1), 0.0);
		EXPECT_EQ(FMath::Abs(-3), 3);
		EXPECT_EQ(FMath::Sign(-0.5), -1.0);
		EXPECT_EQ(FMath::Sign(0), 0);
		struct FRow
		{
			double Value;
			int32 Floor;
			int32 Ceil;
			int32 Round;
			int32 Trunc;
		};
		// Halves round upwards, so 2.5 gives 3 but -2.5 gives -2. Values beyond int32 stop at its
		// limits and NaN becomes 0; a plain cast would be undefined behaviour for those inputs.
		const FRow Rows[] = {
			{2.5, 2, 3, 3, 2},
			{-2.5, -3, -2, -2, -2},
			{-1.2, -2, -1, -1, -1},
			{1e20, MAX_int32, MAX_int32, MAX_int32, MAX_int32},
			{-1e20, MIN_int32, MIN_int32, MIN_int32, MIN_int32},
			{std::nan(""), 0, 0, 0, 0},
		};
		for (const FRow& Row : Rows)
		{
			EXPECT_EQ(FMath::FloorToInt(Row.Value), Row.Floor) << Row.Value;
			EXPECT_EQ(FMath::CeilToInt(Row.Value), Row.Ceil) << Row.Value;
			EXPECT_EQ(FMath::RoundToInt(Row.Value), Row.Round) << Row.Value;
			EXPECT_EQ(FMath::TruncToInt(Row.Value), Row.Trunc) << Row.Value;
		}
		EXPECT_FLOAT_EQ(FMath::Sqrt(16.f), 4.f);
		EXPECT_DOUBLE_EQ(FMath::Pow(2.0, 10.0), 1024.0);
		EXPECT_FLOAT_EQ(FMath::Fmod(7.5f, 2.f), 1.5f);
		// A zero divisor yields 0 here, where the C library's fmod returns NaN.
		EXPECT_EQ(FMath::Fmod(1.f, 0.f), 0.f);
		EXPECT_TRUE(FMath::IsNearlyEqual(1.0f, 1.0f + 1e-9f));
		EXPECT_FALSE(FMath::IsNearlyEqual(1.0, 1.1, 0.01));
		EXPECT_TRUE(FMath::IsNearlyZero(1e-9));
		EXPECT_FLOAT_EQ(FMath::Lerp(0.f, 10.f, 0.25f), 2.5f);
		EXPECT_EQ(FMath::DivideAndRoundUp(10, 3), 4);
		EXPECT_TRUE(FMath::IsPowerOfTwo(64));
		// Zero needs its own handling, because the common test V & (V - 1) is 0 for it as well.
		EXPECT_FALSE(FMath::IsPowerOfTwo(0));
		EXPECT_FALSE(FMath::IsPowerOfTwo(12));
	}

	TEST(FMath, RandomSourceIsSeedableAndStaysInRange)
	{
		FMath::RandInit(1234);
		TArray<int32> First;
		for (int32 Index = 0; Index < 20; ++Index)
		{
			First.Add(FMath::RandRange(-3, 3));
		}
		// Seeding again with the same value must restart the sequence, so both arrays match
		// element by element.
		FMath::RandInit(1234);
		TArray<int32> Second;
		for (int32 Index = 0; Index < 20; ++Index)
		{
			Second.Add(FMath::RandRange(-3, 3));
		}
		EXPECT_EQ(First, Second);
		bool bSeenLow = false;
		bool bSeenHigh = false;
		for (int32 Index = 0; Index < 2000; ++Index)
		{
			const int32 V = FMath::RandRange(-3, 3);
			ASSERT_GE(V, -3);
			ASSERT_LE(V, 3);
			// Collected over 2000 draws from seven possible values, enough for both ends to turn
			// up.
			bSeenLow |= V == -3;
			bSeenHigh |= V == 3;
			const float F = FMath::FRand();
			ASSERT_GE(F, 0.f);
			ASSERT_LT(F, 1.f);
			const float R = FMath::FRandRange(2.f, 4.f);
			ASSERT_GE(R, 2.f);
			// The upper end is allowed here, while FRand above must stay below 1.
			ASSERT_LE(R, 4.f);
			ASSERT_GE(FMath::Rand(), 0);
		}
		EXPECT_TRUE(bSeenLow && bSeenHigh) << "both ends are inclusive";
		EXPECT_EQ(FMath::RandRange(5, 5), 5);
		// With the bounds reversed the first argument is returned.
		EXPECT_EQ(FMath::RandRange(5, 1), 5);
	}
}
