/*
 * Pins down the behavior of FString: comparison, storage, slicing, searching, splitting,
 * transforming and number conversion. Most tests are tables in which a row holds the input and the
 * expected result, and a loop runs the rows and prints the input or result of a failing one. The
 * central rule is that operator== and hashing ignore ASCII case while Equals does not, so results
 * are compared with Equals, where a wrong letter case can't slip through. Edge cases such as empty
 * strings, out-of-range positions and aliased arguments sit in the same tables as the ordinary
 * ones.
 */
#include "CoreTestPrinters.h"

#include "Containers/Map.h"
#include "Containers/UnrealString.h"

#include <gtest/gtest.h>

namespace
{
	// True when Str += 5 compiles. An int converts implicitly to a character type, so without a
	// guard in FString the number 5 would be appended as code unit 5 instead of the digit.
	template <typename T>
	concept CanAppendInt = requires(T& Str) { Str += 5; };

	// Keeps the expected results apart for operator==, for default Equals and for Equals with
	// IgnoreCase, since the same pair may differ among them.
	struct FCaseRow
	{
		const TCHAR* A;
		const TCHAR* B;
		bool bEqualOperator;
		bool bEqualsSensitive;
		bool bEqualsIgnore;
	};

	TEST(FStringCase, EqualityAndOrderingIgnoreAsciiCaseOnlyWhereTheEngineDoes)
	{
		const FCaseRow Rows[] = {
			{TEXT("Hello"), TEXT("hello"), true, false, true},
			{TEXT("Hello"), TEXT("Hello"), true, true, true},
			{TEXT("Hello"), TEXT("Hell"), false, false, false},
			{TEXT(""), TEXT(""), true, true, true},
			{TEXT("ABC_123"), TEXT("abc_123"), true, false, true},
			// Only ASCII letters fold; other scripts compare as code units.
			{TEXT("\u00C4"), TEXT("\u00E4"), false, false, false},
			{TEXT("a\u00E9"), TEXT("A\u00E9"), true, false, true},
		};
		for (const FCaseRow& Row : Rows)
		{
			const FString A(Row.A);
			const FString B(Row.B);
			SCOPED_TRACE(testing::PrintToString(A) + " vs " + testing::PrintToString(B));
			EXPECT_EQ(A == B, Row.bEqualOperator);
			// The raw pointer forms on either side are separate overloads and must agree with the
			// comparison of two FStrings.
			EXPECT_EQ(A == Row.B, Row.bEqualOperator);
			EXPECT_EQ(Row.B == A, Row.bEqualOperator);
			EXPECT_EQ(A != B, !Row.bEqualOperator);
			EXPECT_EQ(A.Equals(B), Row.bEqualsSensitive) << "Equals defaults to case-sensitive";
			EXPECT_EQ(A.Equals(B, ESearchCase::IgnoreCase), Row.bEqualsIgnore);
			EXPECT_EQ(A.Compare(B, ESearchCase::IgnoreCase) == 0, Row.bEqualsIgnore);
			// Hash containers need equal keys to hash alike, and ordering must put neither of two
			// equal strings first. Since == ignores case, GetTypeHash and operator< have to ignore
			// it too.
			if (Row.bEqualOperator)
			{
				EXPECT_EQ(GetTypeHash(A), GetTypeHash(B)) << "equal strings must hash equal";
				EXPECT_FALSE(A < B);
				EXPECT_FALSE(B < A);
			}
		}
		// By code unit 'B' (66) sorts before 'a' (97), so this holds only if operator< ignores
		// case. The Compare call below is case-sensitive and gives the opposite order.
		EXPECT_TRUE(FString(TEXT("apple")) < FString(TEXT("Banana")));
		EXPECT_TRUE(FString(TEXT("Apple")) < FString(TEXT("banana")));
		EXPECT_LT(FString(TEXT("B")).Compare(FString(TEXT("a"))), 0) << "case-sensitive compare orders by code unit";
	}

	TEST(FStringCase, MapKeysAreCaseInsensitive)
	{
		TMap<FString, int32> Map;
		Map.Add(TEXT("Content-Type"), 1);
		// The key equals the existing one apart from case, so Add replaces the value 1 with 2
		// instead of making a second entry.
		Map.Add(TEXT("content-type"), 2);
		ASSERT_EQ(Map.Num(), 1);
		ASSERT_NE(Map.Find(TEXT("CONTENT-TYPE")), nullptr);
		EXPECT_EQ(*Map.Find(TEXT("CONTENT-TYPE")), 2);
		EXPECT_EQ(Map.Remove(TEXT("CoNtEnT-tYpE")), 1);
		EXPECT_TRUE(Map.IsEmpty());
	}

	TEST(FStringStorage, LengthTerminatorAndRawCharacters)
	{
		FString Empty;
		EXPECT_EQ(Empty.Len(), 0);
		EXPECT_TRUE(Empty.IsEmpty());
		// An empty string stores nothing, not even a terminator, so operator* has to supply a
		// terminator from elsewhere. Code that uses GetCharArray must not assume that a last
		// element exists.
		EXPECT_EQ(Empty.GetCharArray().Num(), 0);
		EXPECT_EQ(**Empty, 0) << "an empty string still gives a readable empty C string";

		FString S(TEXT("abc"));
		EXPECT_EQ(S.Len(), 3);
		ASSERT_EQ(S.GetCharArray().Num(), 4) << "the char array holds the terminator";
		EXPECT_EQ(S.GetCharArray()[3], 0);
		S[1] = TEXT('X');
		EXPECT_TRUE(S.Equals(TEXT("aXc")));

		S += TEXT('d');
		static_assert(!CanAppendInt<FString>, "appending an int must not compile as a character");
		S += TEXT("ef");
		S += FString(TEXT("g"));
		S.AppendInt(-12);
		// The count limits the copy to "xy". The pieces so far are "aXc", "d", "ef", "g", "-12"
		// and "xy", twelve characters in all.
		S.AppendChars(TEXT("xyz"), 2);
		EXPECT_TRUE(S.Equals(TEXT("aXcdefg-12xy")));
		EXPECT_EQ(S.Len(), FCString::Strlen(*S));

		// Appending a string's own characters must not read freed memory.
		FString Self(TEXT("0123456789"));
		// The source points into the buffer that is about to grow. Five characters from index 2,
		// "23456", are appended, which makes 15.
		Self.AppendChars(*Self + 2, 5);
		EXPECT_TRUE(Self.Equals(TEXT("012345678923456")));
		Self += Self;
		EXPECT_EQ(Self.Len(), 30);
		// The doubled string has 30 characters and its second half starts at 15, so offset 20 is
		// the tail of that half from index 5. The source is again the string's own buffer.
		Self = *Self + 20;
		EXPECT_TRUE(Self.Equals(TEXT("5678923456")));

		EXPECT_TRUE(FString("caf\xE9").Equals(TEXT("caf\u00E9"))) << "ANSI bytes become code units";
		EXPECT_TRUE(FString(u8"caf\u00E9 \U0001F600").Equals(TEXT("caf\u00E9 \U0001F600"))) << "u8 literals are UTF-8";
		EXPECT_TRUE(FString(std::u16string_view(u"hello", 4)).Equals(TEXT("hell")));
		// Embedded zeros take part in comparison and hashing.
		const FString ZeroB(std::u16string_view(u"a\0b", 3));
		const FString ZeroC(std::u16string_view(u"A\0c", 3));
		// The strings differ only after the zero, so a comparison that stopped there would wrongly
		// call them equal.
		EXPECT_FALSE(ZeroB == ZeroC);
		EXPECT_TRUE(ZeroB == FString(std::u16string_view(u"A\0B", 3)));
		EXPECT_NE(GetTypeHash(ZeroB), GetTypeHash(ZeroC));
		// The literal ends at length 1 while ZeroB has length 3, so a shared start up to the zero
		// is not enough.
		EXPECT_FALSE(ZeroB == TEXT("a"));
		EXPECT_TRUE(FString(2, TEXT("hello")).Equals(TEXT("he")));
		EXPECT_TRUE((FString(TEXT("a")) + TEXT("b") + FString(TEXT("c"))).Equals(TEXT("abc")));
		EXPECT_TRUE((TEXT("x") + FString(TEXT("y"))).Equals(TEXT("xy")));
		EXPECT_TRUE(FString::ChrN(3, TEXT('z')).Equals(TEXT("zzz")));
		EXPECT_TRUE(FString::Chr(TEXT('q')).Equals(TEXT("q")));
		// The minimum is written as a subtraction because 2147483648 does not fit an int, which
		// would give the literal a wider type.
		EXPECT_TRUE(FString::FromInt(-2147483647 - 1).Equals(TEXT("-2147483648")));
	}

	TEST(FStringPieces, LeftRightMidClampTheirArguments)
	{
		const FString S(TEXT("Hello"));
		struct FRow
		{
			FString Actual;
			const TCHAR* Expected;
		};
		// Counts and positions are clipped to the string instead of failing. Mid(-2, 4) covers
		// positions -2 to 1, of which 0 and 1 exist, hence "He". Mid(1, MAX_int32) must not
		// compute start plus count in 32 bits, since the sum would overflow.
		const FRow Rows[] = {
			{S.Left(2), TEXT("He")},
			{S.Left(0), TEXT("")},
			{S.Left(-3), TEXT("")},
			{S.Left(99), TEXT("Hello")},
			{S.LeftChop(2), TEXT("Hel")},
			{S.LeftChop(9), TEXT("")},
			{S.Right(3), TEXT("llo")},
			{S.Right(99), TEXT("Hello")},
			{S.RightChop(1), TEXT("ello")},
			{S.RightChop(9), TEXT("")},
			{S.Mid(1, 3), TEXT("ell")},
			{S.Mid(3), TEXT("lo")},
			{S.Mid(-2, 4), TEXT("He")},
			{S.Mid(4, 99), TEXT("o")},
			{S.Mid(9, 1), TEXT("")},
			{S.Mid(2, -1), TEXT("")},
			{S.Mid(1, MAX_int32), TEXT("ello")},
		};
		for (int32 Index = 0; Index < static_cast<int32>(UE_ARRAY_COUNT(Rows)); ++Index)
		{
			EXPECT_TRUE(Rows[Index].Actual.Equals(Rows[Index].Expected)) << "row " << Index << ": " << testing::PrintToString(Rows[Index].Actual);
		}

		FString Edit(TEXT("abcdef"));
		Edit.RemoveAt(1, 2);
		EXPECT_TRUE(Edit.Equals(TEXT("adef")));
		// "adef" becomes "aZdef", whose length is 5, so the next insertion at 5 appends at the
		// very end.
		Edit.InsertAt(1, TEXT('Z'));
		Edit.InsertAt(5, FString(TEXT("!!")));
		EXPECT_TRUE(Edit.Equals(TEXT("aZdef!!")));
		// The prefix matches without regard to case, so "AZ" removes "aZ". RemoveFromEnd takes one
		// match away, not each repeat, and so one "!" remains.
		EXPECT_TRUE(Edit.RemoveFromStart(TEXT("AZ")));
		EXPECT_FALSE(Edit.RemoveFromStart(TEXT("x")));
		EXPECT_TRUE(Edit.RemoveFromEnd(TEXT("!")));
		EXPECT_TRUE(Edit.Equals(TEXT("def!")));
	}

	// A Start of INDEX_NONE stands for no given position, so the search covers the whole string
	// from the end that Dir selects.
	struct FFindRow
	{
		const TCHAR* Haystack;
		const TCHAR* Needle;
		ESearchCase::Type Case;
		ESearchDir::Type Dir;
		int32 Start;
		int32 Expected;
	};

	TEST(FStringSearch, FindFollowsCaseDirectionAndStartPosition)
	{
		using namespace ESearchCase;
		using namespace ESearchDir;
		// For a backward search from 8, the match at 6 would end at 9 and is too late, so the one
		// at 3 is returned; from 9 it fits. Start positions outside the string are clipped.
		// Overlapping matches count, so "aa" in "aaaa" is last found at 2. An empty needle is not
		// found.
		const FFindRow Rows[] = {
			{TEXT("abcABCabc"), TEXT("ABC"), IgnoreCase, FromStart, INDEX_NONE, 0},
			{TEXT("abcABCabc"), TEXT("ABC"), CaseSensitive, FromStart, INDEX_NONE, 3},
			{TEXT("abcABCabc"), TEXT("abc"), IgnoreCase, FromEnd, INDEX_NONE, 6},
			{TEXT("abcABCabc"), TEXT("abc"), CaseSensitive, FromEnd, INDEX_NONE, 6},
			{TEXT("abcABCabc"), TEXT("ABC"), CaseSensitive, FromEnd, INDEX_NONE, 3},
			{TEXT("abcABCabc"), TEXT("abc"), IgnoreCase, FromStart, 1, 3},
			{TEXT("abcABCabc"), TEXT("abc"), IgnoreCase, FromStart, 7, INDEX_NONE},
			{TEXT("abcABCabc"), TEXT("abc"), IgnoreCase, FromStart, -5, 0},
			// From the end, the match must end at or before the start position.
			{TEXT("abcABCabc"), TEXT("abc"), IgnoreCase, FromEnd, 8, 3},
			{TEXT("abcABCabc"), TEXT("abc"), IgnoreCase, FromEnd, 9, 6},
			{TEXT("abcABCabc"), TEXT("abc"), IgnoreCase, FromEnd, 2, INDEX_NONE},
			{TEXT("abcABCabc"), TEXT("abc"), IgnoreCase, FromEnd, 99, 6},
			{TEXT("aaaa"), TEXT("aa"), IgnoreCase, FromStart, INDEX_NONE, 0},
			{TEXT("aaaa"), TEXT("aa"), IgnoreCase, FromEnd, INDEX_NONE, 2},
			{TEXT("abc"), TEXT(""), IgnoreCase, FromStart, INDEX_NONE, INDEX_NONE},
			{TEXT(""), TEXT("a"), IgnoreCase, FromStart, INDEX_NONE, INDEX_NONE},
			{TEXT("ab"), TEXT("abc"), IgnoreCase, FromStart, INDEX_NONE, INDEX_NONE},
		};
		for (const FFindRow& Row : Rows)
		{
			EXPECT_EQ(FString(Row.Haystack).Find(Row.Needle, Row.Case, Row.Dir, Row.Start), Row.Expected)
				<< testing::PrintToString(FString(Row.Haystack)) << " find " << testing::PrintToString(FString(Row.Needle)) << " case " << Row.Case << " dir " << Row.Dir << " start " << Row.Start;
		}

		const FString S(TEXT("Path/To/File.TXT"));
		EXPECT_TRUE(S.Contains(TEXT("to/")));
		EXPECT_FALSE(S.Contains(TEXT("to/"), ESearchCase::CaseSensitive));
		EXPECT_TRUE(S.StartsWith(TEXT("path"))) << "StartsWith ignores case by default";
		EXPECT_FALSE(S.StartsWith(TEXT("path"), ESearchCase::CaseSensitive));
		EXPECT_TRUE(S.EndsWith(TEXT(".txt")));
		EXPECT_FALSE(S.EndsWith(TEXT(".txt"), ESearchCase::CaseSensitive));
		// An empty prefix does not count as a match here, unlike in std::u16string.
		EXPECT_FALSE(S.StartsWith(TEXT("")));
		// The suffix is one character longer than the string, which must give false rather than a
		// read before the start.
		EXPECT_FALSE(S.EndsWith(TEXT("Path/To/File.TXT.")));
		int32 Index = 0;
		EXPECT_TRUE(S.FindChar(TEXT('/'), Index));
		EXPECT_EQ(Index, 4);
		EXPECT_TRUE(S.FindLastChar(TEXT('/'), Index));
		EXPECT_EQ(Index, 7);
		// Index still holds 7 from the previous search, so the next check shows that a failed
		// search overwrites it with INDEX_NONE.
		EXPECT_FALSE(S.FindChar(TEXT('#'), Index));
		EXPECT_EQ(Index, INDEX_NONE);
	}

	// Left and Right hold the expected outputs. When bFound is false they hold the text the
	// outputs were given before the call.
	struct FSplitRow
	{
		const TCHAR* Source;
		const TCHAR* Delim;
		ESearchCase::Type Case;
		ESearchDir::Type Dir;
		bool bFound;
		const TCHAR* Left;
		const TCHAR* Right;
	};

	TEST(FStringSearch, SplitCutsAroundTheDelimiterOrLeavesOutputsAlone)
	{
		using namespace ESearchCase;
		using namespace ESearchDir;
		// The direction decides which delimiter cuts: "a=b=c" gives "a" and "b=c" from the start,
		// but "a=b" and "c" from the end. A delimiter at either edge still succeeds and leaves one
		// side empty.
		const FSplitRow Rows[] = {
			{TEXT("key=value"), TEXT("="), IgnoreCase, FromStart, true, TEXT("key"), TEXT("value")},
			{TEXT("a=b=c"), TEXT("="), IgnoreCase, FromStart, true, TEXT("a"), TEXT("b=c")},
			{TEXT("a=b=c"), TEXT("="), IgnoreCase, FromEnd, true, TEXT("a=b"), TEXT("c")},
			{TEXT("oneANDtwo"), TEXT("and"), IgnoreCase, FromStart, true, TEXT("one"), TEXT("two")},
			{TEXT("oneANDtwo"), TEXT("and"), CaseSensitive, FromStart, false, TEXT("untouched"), TEXT("untouched")},
			{TEXT("=x"), TEXT("="), IgnoreCase, FromStart, true, TEXT(""), TEXT("x")},
			{TEXT("x="), TEXT("="), IgnoreCase, FromStart, true, TEXT("x"), TEXT("")},
			{TEXT("none"), TEXT(":"), IgnoreCase, FromStart, false, TEXT("untouched"), TEXT("untouched")},
		};
		for (const FSplitRow& Row : Rows)
		{
			// The outputs start with a marker text, so a failed Split that cleared or changed them
			// would show.
			FString L(TEXT("untouched"));
			FString R(TEXT("untouched"));
			EXPECT_EQ(FString(Row.Source).Split(Row.Delim, &L, &R, Row.Case, Row.Dir), Row.bFound) << testing::PrintToString(FString(Row.Source));
			EXPECT_TRUE(L.Equals(Row.Left)) << testing::PrintToString(L);
			EXPECT_TRUE(R.Equals(Row.Right)) << testing::PrintToString(R);
		}

		// The outputs may alias the source, as in S.Split(D, &S, &Rest).
		FString S(TEXT("head:tail"));
		FString Rest;
		// S is both the source and the left output. Writing "head" into it before "tail" has been
		// taken would lose the rest.
		ASSERT_TRUE(S.Split(TEXT(":"), &S, &Rest));
		EXPECT_TRUE(S.Equals(TEXT("head")));
		EXPECT_TRUE(Rest.Equals(TEXT("tail")));
		FString T(TEXT("head:tail"));
		// A null output means that side is not wanted. The source is overwritten here by the right
		// side.
		ASSERT_TRUE(T.Split(TEXT(":"), nullptr, &T));
		EXPECT_TRUE(T.Equals(TEXT("tail")));
	}

	TEST(FStringSearch, ParseIntoArrayCullsEmptyPiecesOnRequest)
	{
		struct FRow
		{
			const TCHAR* Source;
			const TCHAR* Delim;
			bool bCull;
			TArray<FString> Expected;
		};
		// Without culling, n delimiters give n + 1 pieces, so ",a," yields three and an empty
		// source yields one empty piece. With culling the empty ones are dropped, and an empty
		// source gives an empty array.
		const FRow Rows[] = {
			{TEXT("a,b,,c"), TEXT(","), true, {TEXT("a"), TEXT("b"), TEXT("c")}},
			{TEXT("a,b,,c"), TEXT(","), false, {TEXT("a"), TEXT("b"), TEXT(""), TEXT("c")}},
			{TEXT(",a,"), TEXT(","), false, {TEXT(""), TEXT("a"), TEXT("")}},
			{TEXT(",a,"), TEXT(","), true, {TEXT("a")}},
			{TEXT("a::b::c"), TEXT("::"), true, {TEXT("a"), TEXT("b"), TEXT("c")}},
			{TEXT(""), TEXT(","), true, {}},
			{TEXT(""), TEXT(","), false, {TEXT("")}},
			{TEXT("abc"), TEXT(","), true, {TEXT("abc")}},
			// The delimiter matches case-sensitively.
			{TEXT("aXbxc"), TEXT("x"), true, {TEXT("aXb"), TEXT("c")}},
		};
		for (const FRow& Row : Rows)
		{
			// The old element has to disappear, which shows that ParseIntoArray replaces the
			// contents rather than appending.
			TArray<FString> Out = {TEXT("stale")};
			const int32 Count = FString(Row.Source).ParseIntoArray(Out, Row.Delim, Row.bCull);
			EXPECT_EQ(Count, Out.Num());
			ASSERT_EQ(Out.Num(), Row.Expected.Num()) << testing::PrintToString(FString(Row.Source));
			for (int32 Index = 0; Index < Out.Num(); ++Index)
			{
				EXPECT_TRUE(Out[Index].Equals(Row.Expected[Index])) << testing::PrintToString(Out[Index]);
			}
		}

		TArray<FString> Lines;
		// "\r\n" counts as one line break, and a lone "\n" or "\r" counts too. The empty line
		// between two and three is culled by default, which leaves four lines.
		EXPECT_EQ(FString(TEXT("one\r\ntwo\n\nthree\rfour")).ParseIntoArrayLines(Lines), 4);
		EXPECT_TRUE(Lines[3].Equals(TEXT("four")));
		// With culling off the empty line is kept at index 2, so three lines of text give a count
		// of four.
		EXPECT_EQ(FString(TEXT("one\r\ntwo\n\nthree")).ParseIntoArrayLines(Lines, false), 4);
		EXPECT_TRUE(Lines[2].IsEmpty());
	}

	TEST(FStringTransform, ReplaceTrimCaseAndReverse)
	{
		// Count is the number of replacements ReplaceInline reports, which tells an unchanged
		// string apart from one replaced by equal text.
		struct FReplaceRow
		{
			const TCHAR* Source;
			const TCHAR* From;
			const TCHAR* To;
			ESearchCase::Type Case;
			const TCHAR* Expected;
			int32 Count;
		};
		// Replaced text is not searched again, otherwise "a" to "aa" would never end; three
		// matches give six letters. Matches don't overlap, so "aaaa" holds "aa" twice. An empty
		// search text changes nothing and counts 0.
		const FReplaceRow Rows[] = {
			{TEXT("a-b-c"), TEXT("-"), TEXT("+"), ESearchCase::IgnoreCase, TEXT("a+b+c"), 2},
			{TEXT("Cat cat CAT"), TEXT("cat"), TEXT("dog"), ESearchCase::IgnoreCase, TEXT("dog dog dog"), 3},
			{TEXT("Cat cat CAT"), TEXT("cat"), TEXT("dog"), ESearchCase::CaseSensitive, TEXT("Cat dog CAT"), 1},
			{TEXT("aaa"), TEXT("a"), TEXT("aa"), ESearchCase::IgnoreCase, TEXT("aaaaaa"), 3},
			{TEXT("aaaa"), TEXT("aa"), TEXT("b"), ESearchCase::IgnoreCase, TEXT("bb"), 2},
			{TEXT("abc"), TEXT("x"), TEXT("y"), ESearchCase::IgnoreCase, TEXT("abc"), 0},
			{TEXT("abc"), TEXT(""), TEXT("y"), ESearchCase::IgnoreCase, TEXT("abc"), 0},
			{TEXT("a\\nb"), TEXT("\\n"), TEXT("\n"), ESearchCase::CaseSensitive, TEXT("a\nb"), 1},
			{TEXT("remove me"), TEXT(" me"), TEXT(""), ESearchCase::CaseSensitive, TEXT("remove"), 1},
		};
		for (const FReplaceRow& Row : Rows)
		{
			const FString Source(Row.Source);
			EXPECT_TRUE(Source.Replace(Row.From, Row.To, Row.Case).Equals(Row.Expected)) << testing::PrintToString(Source.Replace(Row.From, Row.To, Row.Case));
			// Replace leaves its source alone and returns a new string, while ReplaceInline edits
			// the string itself, so it works on a copy here.
			FString Inline(Source);
			EXPECT_EQ(Inline.ReplaceInline(Row.From, Row.To, Row.Case), Row.Count);
			EXPECT_TRUE(Inline.Equals(Row.Expected));
		}

		struct FTrimRow
		{
			const TCHAR* Source;
			const TCHAR* Start;
			const TCHAR* End;
			const TCHAR* Both;
		};
		// Whitespace goes beyond ASCII: the ideographic space U+3000 and the no-break space U+00A0
		// are trimmed too. Spaces inside the text stay, and a string of blanks becomes empty.
		const FTrimRow Trims[] = {
			{TEXT("  a b  "), TEXT("a b  "), TEXT("  a b"), TEXT("a b")},
			{TEXT("\t\r\n x \n"), TEXT("x \n"), TEXT("\t\r\n x"), TEXT("x")},
			{TEXT("   "), TEXT(""), TEXT(""), TEXT("")},
			{TEXT(""), TEXT(""), TEXT(""), TEXT("")},
			{TEXT("x"), TEXT("x"), TEXT("x"), TEXT("x")},
			{TEXT("\u3000wide\u00A0"), TEXT("wide\u00A0"), TEXT("\u3000wide"), TEXT("wide")},
		};
		for (const FTrimRow& Row : Trims)
		{
			const FString S(Row.Source);
			EXPECT_TRUE(S.TrimStart().Equals(Row.Start, ESearchCase::CaseSensitive)) << testing::PrintToString(S.TrimStart());
			EXPECT_TRUE(S.TrimEnd().Equals(Row.End, ESearchCase::CaseSensitive)) << testing::PrintToString(S.TrimEnd());
			EXPECT_TRUE(S.TrimStartAndEnd().Equals(Row.Both, ESearchCase::CaseSensitive));
			FString Inline(S);
			Inline.TrimStartAndEndInline();
			EXPECT_TRUE(Inline.Equals(Row.Both, ESearchCase::CaseSensitive));
		}

		bool bRemoved = false;
		EXPECT_TRUE(FString(TEXT("\"quoted\"")).TrimQuotes(&bRemoved).Equals(TEXT("quoted")));
		EXPECT_TRUE(bRemoved);
		// Each end is treated on its own, so a single leading quote is removed and also sets the
		// flag.
		EXPECT_TRUE(FString(TEXT("\"half")).TrimQuotes(&bRemoved).Equals(TEXT("half")));
		EXPECT_TRUE(bRemoved);
		// The flag is still true from the call before, so the next check shows that TrimQuotes
		// writes false as well.
		EXPECT_TRUE(FString(TEXT("bare")).TrimQuotes(&bRemoved).Equals(TEXT("bare")));
		EXPECT_FALSE(bRemoved);
		// The one character is both the first and the last. It must be removed once, without the
		// length dropping below zero.
		EXPECT_TRUE(FString(TEXT("\"")).TrimQuotes().IsEmpty());

		// Just ASCII letters change case, in line with the comparison rules, so U+00E4 and U+00C4
		// come through unchanged.
		EXPECT_TRUE(FString(TEXT("MiXeD 1\u00E4")).ToUpper().Equals(TEXT("MIXED 1\u00E4"), ESearchCase::CaseSensitive));
		EXPECT_TRUE(FString(TEXT("MiXeD 1\u00C4")).ToLower().Equals(TEXT("mixed 1\u00C4"), ESearchCase::CaseSensitive));
		EXPECT_TRUE(FString(TEXT("abc")).Reverse().Equals(TEXT("cba"), ESearchCase::CaseSensitive));
		EXPECT_TRUE(FString::Join(TArray<FString>{TEXT("a"), TEXT("b"), TEXT("c")}, TEXT(", ")).Equals(TEXT("a, b, c")));
		EXPECT_TRUE(FString::Join(TArray<FString>{}, TEXT(", ")).IsEmpty());
		// The operator joins with exactly one slash, whether neither side or both sides bring
		// their own. An empty left side adds none, so a relative name does not become an absolute
		// path.
		EXPECT_TRUE((FString(TEXT("dir")) / TEXT("file")).Equals(TEXT("dir/file")));
		EXPECT_TRUE((FString(TEXT("dir/")) / TEXT("/file")).Equals(TEXT("dir/file")));
		EXPECT_TRUE((FString() / TEXT("file")).Equals(TEXT("file")));
	}

	TEST(FStringNumbers, NumericChecksSanitizedFloatsAndLex)
	{
		struct FNumericRow
		{
			const TCHAR* Text;
			bool bNumeric;
		};
		// Accepted are an optional sign, digits and at most one point, with at least one digit.
		// Spaces and exponents are refused, so "1e5" is not numeric here although LexFromString
		// reads "2.5e3" as a double.
		const FNumericRow Rows[] = {
			{TEXT("123"), true}, {TEXT("-1.5"), true}, {TEXT("+7"), true}, {TEXT(".5"), true},
			{TEXT("1.2.3"), false}, {TEXT("12a"), false}, {TEXT(""), false}, {TEXT("-"), false},
			{TEXT(" 1"), false}, {TEXT("1e5"), false},
		};
		for (const FNumericRow& Row : Rows)
		{
			EXPECT_EQ(FString(Row.Text).IsNumeric(), Row.bNumeric) << testing::PrintToString(FString(Row.Text));
		}

		struct FFloatRow
		{
			double Value;
			int32 MinDigits;
			const TCHAR* Expected;
		};
		// MinDigits is a lower limit on the decimals, not a precision: 3.0 is padded to "3.000"
		// for 3, while -2.25 keeps both decimals for 1. Negative zero loses its sign.
		const FFloatRow Floats[] = {
			{1.0, 1, TEXT("1.0")}, {0.5, 1, TEXT("0.5")}, {-2.25, 1, TEXT("-2.25")}, {3.0, 0, TEXT("3")},
			{3.0, 3, TEXT("3.000")}, {-0.0, 1, TEXT("0.0")}, {-0.0, 0, TEXT("0")}, {1234567.125, 1, TEXT("1234567.125")}, {0.1, 1, TEXT("0.1")},
		};
		for (const FFloatRow& Row : Floats)
		{
			EXPECT_TRUE(FString::SanitizeFloat(Row.Value, Row.MinDigits).Equals(Row.Expected)) << testing::PrintToString(FString::SanitizeFloat(Row.Value, Row.MinDigits));
		}

		EXPECT_TRUE(LexToString(42).Equals(TEXT("42")));
		EXPECT_TRUE(LexToString(true).Equals(TEXT("true")));
		EXPECT_TRUE(LexToString(static_cast<uint64>(MAX_uint64)).Equals(TEXT("18446744073709551615")));
		// LexToString writes a float with six fixed decimals, unlike SanitizeFloat, which leaves
		// out needless zeros.
		EXPECT_TRUE(LexToString(2.5f).Equals(TEXT("2.500000")));
		int32 I = 0;
		// Leading space is skipped and reading stops at the first character that is not part of
		// the number.
		LexFromString(I, TEXT(" 17 apples"));
		EXPECT_EQ(I, 17);
		double D = 0;
		LexFromString(D, TEXT("2.5e3"));
		EXPECT_DOUBLE_EQ(D, 2500.0);
		bool B = false;
		LexFromString(B, TEXT("Yes"));
		EXPECT_TRUE(B);
		uint32 U = 0;
		// The value is too large for 32 bits and is held at the maximum. Plain truncation would
		// give 1215752191 instead.
		LexFromString(U, TEXT("99999999999"));
		EXPECT_EQ(U, MAX_uint32);
		// ToBool takes words such as "on" as well as numbers other than zero. An empty string is
		// false.
		EXPECT_TRUE(FString(TEXT("on")).ToBool());
		EXPECT_TRUE(FString(TEXT("2")).ToBool());
		EXPECT_FALSE(FString(TEXT("off")).ToBool());
		EXPECT_FALSE(FString(TEXT("")).ToBool());
	}
}
