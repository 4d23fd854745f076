/*
 * Checks the text forms, parsing, ordering, memory layout and creation of GUIDs. One fixed sample
 * serves most tests: it is written in each format and read back, and it is the starting value that
 * a refused parse must wipe. Creation is tested first with the normal random source and then with
 * a seeded one installed through a static setter. Code that installs a source has to remove it
 * before the source object goes out of scope.
 */
#include "Misc/Guid.h"
#include "MiscTestSupport.h"

#include <cstring>
#include <set>

namespace
{
	// The hex digits run up from 0 to F and then down again, so a swapped word, byte or half-word
	// shows in the text.
	const FGuid Sample(0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210);

	TEST(Guid, EveryTextFormOfOneGuid)
	{
		struct FCase { EGuidFormats Format; const char* Text; };
		// The usual hyphens split the second and third words in half: 89ABCDEF becomes 89AB-CDEF,
		// and FEDCBA98 gives FEDC and the start of the last group. UniqueObjectGuid puts its
		// hyphens between whole words instead.
		const FCase Cases[] = {
			{EGuidFormats::Digits, "0123456789ABCDEFFEDCBA9876543210"},
			{EGuidFormats::DigitsLower, "0123456789abcdeffedcba9876543210"},
			{EGuidFormats::DigitsWithHyphens, "01234567-89AB-CDEF-FEDC-BA9876543210"},
			{EGuidFormats::DigitsWithHyphensLower, "01234567-89ab-cdef-fedc-ba9876543210"},
			{EGuidFormats::DigitsWithHyphensInBraces, "{01234567-89AB-CDEF-FEDC-BA9876543210}"},
			{EGuidFormats::DigitsWithHyphensInParentheses, "(01234567-89AB-CDEF-FEDC-BA9876543210)"},
			{EGuidFormats::HexValuesInBraces, "{0x01234567,0x89AB,0xCDEF,{0xFE,0xDC,0xBA,0x98,0x76,0x54,0x32,0x10}}"},
			{EGuidFormats::UniqueObjectGuid, "01234567-89ABCDEF-FEDCBA98-76543210"},
		};
		for (const FCase& Case : Cases)
		{
			EXPECT_EQ(Utf8(Sample.ToString(Case.Format)), Case.Text);
			FGuid Parsed;
			// Parse has to find the format from the text alone, while ParseExact is told which one
			// to expect.
			EXPECT_TRUE(FGuid::Parse(Wide(Case.Text), Parsed)) << Case.Text;
			EXPECT_EQ(Parsed, Sample) << Case.Text;
			EXPECT_TRUE(FGuid::ParseExact(Wide(Case.Text), Case.Format, Parsed)) << Case.Text;
			EXPECT_EQ(Parsed, Sample) << Case.Text;
		}
		EXPECT_EQ(Utf8(Sample.ToString()), "0123456789ABCDEFFEDCBA9876543210");
		EXPECT_EQ(Utf8(FGuid().ToString()), "00000000000000000000000000000000");
	}

	TEST(Guid, ParseRefusesAnythingElseAndGivesTheZeroGuid)
	{
		const char* Refused[] = {
			"",
			"0123456789ABCDEFFEDCBA987654321",             // 31 digits
			"0123456789ABCDEFFEDCBA98765432100",           // 33 digits
			"0123456789ABCDEFFEDCBA987654321G",            // not hex
			" 123456789ABCDEFFEDCBA9876543210",            // blank
			"0x23456789ABCDEFFEDCBA9876543210",            // prefix
			"01234567-89AB-CDEF-FEDCBA98-76543210",        // hyphens misplaced
			"0123456-789AB-CDEF-FEDC-BA9876543210",
			"01234567_89AB_CDEF_FEDC_BA9876543210",
			"{01234567-89AB-CDEF-FEDC-BA9876543210)",      // brackets mismatched
			"[01234567-89AB-CDEF-FEDC-BA9876543210]",
			"{01234567-89AB-CDEF-FEDC-BA9876543210}x",
			"{0x01234567,0x89AB,0xCDEF,{0xFE,0xDC,0xBA,0x98,0x76,0x54,0x32,0x1G}}",
			"{0x01234567;0x89AB,0xCDEF,{0xFE,0xDC,0xBA,0x98,0x76,0x54,0x32,0x10}}",
			"01234567-89ABCDEF-FEDCBA98+76543210",
			"+1234567-89AB-CDEF-FEDC-BA9876543210",
		};
		for (const char* Text : Refused)
		{
			// Starts from a valid GUID so that the reset shows. A refused parse sets the output to
			// zero, unlike the date and span parsers, which leave it alone.
			FGuid Parsed = Sample;
			EXPECT_FALSE(FGuid::Parse(Wide(Text), Parsed)) << Text;
			EXPECT_FALSE(Parsed.IsValid()) << Text;
		}
		FGuid Parsed;
		// The text is a good GUID, but not in the format asked for.
		EXPECT_FALSE(FGuid::ParseExact(Wide("0123456789ABCDEFFEDCBA9876543210"), EGuidFormats::DigitsWithHyphens, Parsed));
	}

	TEST(Guid, ZeroValidityOrderAndComponents)
	{
		FGuid Guid = Sample;
		EXPECT_TRUE(Guid.IsValid());
		// One word that is not zero is enough to be valid.
		EXPECT_TRUE(FGuid(0, 0, 0, 1).IsValid());
		EXPECT_EQ(Guid[0], 0x01234567u);
		EXPECT_EQ(Guid[3], 0x76543210u);
		Guid[2] = 7;
		EXPECT_EQ(Guid.C, 7u);
		Guid.Invalidate();
		EXPECT_FALSE(Guid.IsValid());
		EXPECT_EQ(Guid, FGuid());
		EXPECT_TRUE(FGuid(1, 0, 0, 0) < FGuid(1, 0, 0, 1));
		// The first word decides the order and later words only break ties, so three nines do not
		// outweigh the leading 1.
		EXPECT_TRUE(FGuid(0, 9, 9, 9) < FGuid(1, 0, 0, 0));
		EXPECT_FALSE(Sample < Sample);
		EXPECT_NE(Sample, FGuid(0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543211));
	}

	TEST(Guid, WireLayoutIsFourLittleEndianWords)
	{
		uint8 Raw[16];
		// Compares the bytes as they lie in memory. On a little-endian machine the word 0x01234567
		// is stored as 67 45 23 01, while the order of the four words stays the same.
		std::memcpy(Raw, &Sample, 16);
		const uint8 Expected[16] = {0x67, 0x45, 0x23, 0x01, 0xEF, 0xCD, 0xAB, 0x89, 0x98, 0xBA, 0xDC, 0xFE, 0x10, 0x32, 0x54, 0x76};
		EXPECT_EQ(0, std::memcmp(Raw, Expected, 16));
	}

	TEST(Guid, NewGuidIsUniqueAndTheSeamMakesItRepeatable)
	{
		std::set<std::string> Seen;
		for (int i = 0; i < 2000; ++i)
		{
			const FGuid Guid = FGuid::NewGuid();
			EXPECT_TRUE(Guid.IsValid());
			Seen.insert(Utf8(Guid.ToString()));
		}
		// The set drops duplicates, so its size equals the number of draws only if no two were
		// alike.
		EXPECT_EQ(Seen.size(), 2000u);

		auto Draw = [](uint64 Seed)
		{
			FDeterministicGuidSource Source(Seed);
			FGuid::SetRandomSourceForTesting(&Source);
			TArray<FGuid> Out;
			for (int i = 0; i < 3; ++i)
			{
				Out.Add(FGuid::NewGuid());
			}
			// Source is local to this call, so it must be removed before returning or the next
			// NewGuid would use a dead object.
			FGuid::SetRandomSourceForTesting(nullptr);
			return Out;
		};
		const TArray<FGuid> First = Draw(42);
		const TArray<FGuid> Again = Draw(42);
		const TArray<FGuid> Other = Draw(43);
		ASSERT_EQ(First.Num(), 3);
		for (int32 i = 0; i < 3; ++i)
		{
			EXPECT_EQ(First[i], Again[i]);
			// A neighbouring seed must differ at each position, not just somewhere in the
			// sequence.
			EXPECT_NE(First[i], Other[i]);
		}
		EXPECT_NE(First[0], First[1]);
	}

	TEST(Guid, WorksAsMapKey)
	{
		TMap<FGuid, int32> Requests;
		// A fixed seed gives the same keys on each run, so a failure can be repeated.
		FDeterministicGuidSource Source(7);
		FGuid::SetRandomSourceForTesting(&Source);
		TArray<FGuid> Keys;
		for (int32 i = 0; i < 100; ++i)
		{
			Keys.Add(FGuid::NewGuid());
			Requests.Add(Keys.Last(), i);
		}
		FGuid::SetRandomSourceForTesting(nullptr);
		// Fewer than 100 entries would mean that two keys were taken as equal and one value
		// replaced another.
		ASSERT_EQ(Requests.Num(), 100);
		for (int32 i = 0; i < 100; ++i)
		{
			const int32* Found = Requests.Find(Keys[i]);
			ASSERT_NE(Found, nullptr);
			EXPECT_EQ(*Found, i);
		}
		// The zero GUID was never added, so a lookup must give null and not some other entry.
		EXPECT_EQ(Requests.Find(FGuid()), nullptr);
	}
}
