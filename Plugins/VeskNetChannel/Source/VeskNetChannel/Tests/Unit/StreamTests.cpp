/*
 * Pins down the byte layout that FVeskIOStream writes and how it behaves on input that is too
 * short or lies about its size. The layout tests write values into a TArray<uint8>, compare the
 * bytes or their number with figures worked out by hand, and mostly read them back through a
 * second stream over the same array, which starts at byte 0. The refusal tests feed hand-made
 * bytes to a reader and check both the target and the position left behind. A change to an
 * expected byte here is a change of the wire format.
 */
#include "Logging/LogCapture.h"
#include "Stream/VeskIOStream.h"
#include "VeskNetChannelType.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
	// Copies into a std::vector, which gtest compares and prints byte by byte; an empty array
	// gives an empty vector.
	std::vector<uint8> Bytes(const TArray<uint8>& Array)
	{
		return std::vector<uint8>(Array.GetData(), Array.GetData() + Array.Num());
	}

	TArray<uint8> ArrayOf(std::initializer_list<uint8> Init)
	{
		TArray<uint8> Out;
		for (uint8 B : Init)
		{
			Out.Add(B);
		}
		return Out;
	}
}

TEST(VeskIOStream, StringsAreCountWithTerminatorThenUtf16LE)
{
	struct FCase
	{
		FString Text;
		std::vector<uint8> Wire;
	};
	// The count is in UTF-16 units and includes the terminator: "abc" gives 4, then 8 bytes. An
	// empty string is the bare count 0, with no terminator. The third case shows the low byte
	// first: U+4E2D becomes 2d 4e.
	const FCase Cases[] = {
		{FString(), {0, 0, 0, 0}},
		{TEXT("abc"), {4, 0, 0, 0, 0x61, 0, 0x62, 0, 0x63, 0, 0, 0}},
		{FString(u"\u00e9\u4e2d"), {3, 0, 0, 0, 0xe9, 0x00, 0x2d, 0x4e, 0, 0}},
	};
	for (const FCase& Case : Cases)
	{
		TArray<uint8> Buffer;
		FVeskIOStream Writer(Buffer);
		Writer << Case.Text;
		EXPECT_EQ(Bytes(Buffer), Case.Wire);

		// A value no case writes, so a read that leaves the target alone can be told from one that
		// sets it to empty.
		FString Back = TEXT("unchanged");
		FVeskIOStream Reader(Buffer);
		Reader >> Back;
		if (Case.Text.IsEmpty())
		{
			// A count of 0 leaves the target as it was.
			EXPECT_TRUE(Back.Equals(TEXT("unchanged"), ESearchCase::CaseSensitive));
		}
		else
		{
			EXPECT_TRUE(Back.Equals(Case.Text, ESearchCase::CaseSensitive));
		}
		// The terminator has to be consumed too, or the next value in a message would start two
		// bytes early.
		EXPECT_EQ(Reader.Remaining(), 0);
		EXPECT_FALSE(Reader.HasError());
	}
}

TEST(VeskIOStream, HostileCountsNeverReadPastTheData)
{
	struct FCase
	{
		const char* Name;
		std::vector<uint8> Wire;
		bool bTaken;
		FString Expected;
		bool bGuardText;
		int32 PositionAfter;
	};
	// PositionAfter tells how far a refused read got: 4 when a whole count was taken but no text,
	// 0 when even the count was cut short. A count of 3 needs 6 bytes and only 4 follow, so it is
	// refused. In the last case both units are real characters, so "hi" comes back whole and the
	// position is 4 + 2 * 2 = 8.
	const FCase Cases[] = {
		// The guard starts exactly at 1753880896 (0x688A1940) and not one lower.
		{"guard", {0x40, 0x19, 0x8A, 0x68, 0x61, 0}, false, FString(), true, 4},
		{"one below guard, too long for the data", {0x3F, 0x19, 0x8A, 0x68, 0x61, 0}, false, FString(), false, 4},
		{"count beyond the bytes left", {3, 0, 0, 0, 0x61, 0, 0x62, 0}, false, FString(), false, 4},
		{"negative", {0xFF, 0xFF, 0xFF, 0xFF, 0x61, 0}, false, FString(), false, 4},
		{"short count", {2, 0}, false, FString(), false, 0},
		{"no terminator", {2, 0, 0, 0, 0x68, 0, 0x69, 0}, true, TEXT("hi"), false, 8},
	};
	for (const FCase& Case : Cases)
	{
		FVeskLogCapture Capture;
		TArray<uint8> Buffer;
		for (uint8 B : Case.Wire)
		{
			Buffer.Add(B);
		}
		FVeskIOStream Reader(Buffer);
		FString Out = TEXT("x");
		Reader >> Out;
		if (Case.bTaken)
		{
			EXPECT_TRUE(Out.Equals(Case.Expected, ESearchCase::CaseSensitive)) << Case.Name;
		}
		else
		{
			EXPECT_TRUE(Out.Equals(TEXT("x"), ESearchCase::CaseSensitive)) << Case.Name;
		}
		EXPECT_EQ(Capture.Contains(TEXT("Value = 1753880896")), Case.bGuardText) << Case.Name;
		EXPECT_EQ(Reader.Tell(), Case.PositionAfter) << Case.Name;
	}
}

TEST(VeskIOStream, GuidListsAndFixedValues)
{
	TArray<uint8> Buffer;
	FVeskIOStream Writer(Buffer);
	TArray<FGuid> Guids;
	Guids.Add(FGuid(1, 2, 3, 4));
	Guids.Add(FGuid(0xA0B0C0D0u, 5, 6, 7));
	Writer << Guids << (int32)-2 << (uint8)9 << 1.5f;
	// A count of 4 bytes, two GUIDs of 16, then int32, uint8 and float with no padding between
	// them: 45 bytes.
	ASSERT_EQ(Buffer.Num(), 4 + 32 + 4 + 1 + 4);
	// The first GUID starts at 4, right after the count, and the second at 4 + 16 = 20. Its first
	// word 0xA0B0C0D0 is stored low byte first, so D0 is at 20 and A0 at 23.
	EXPECT_EQ(Bytes(Buffer)[0], 2);
	EXPECT_EQ(Bytes(Buffer)[4], 1);
	EXPECT_EQ(Bytes(Buffer)[20], 0xD0);
	EXPECT_EQ(Bytes(Buffer)[23], 0xA0);

	FVeskIOStream Reader(Buffer);
	TArray<FGuid> Back;
	int32 Number = 0;
	uint8 Small = 0;
	float Real = 0.0f;
	Reader >> Back >> Number >> Small >> Real;
	ASSERT_EQ(Back.Num(), 2);
	EXPECT_EQ(Back[1], Guids[1]);
	EXPECT_EQ(Number, -2);
	EXPECT_EQ(Small, 9);
	EXPECT_EQ(Real, 1.5f);
	EXPECT_FALSE(Reader.HasError());

	// Nothing is left: a further read takes nothing and says so.
	int32 Extra = 77;
	Reader >> Extra;
	EXPECT_EQ(Extra, 77);
	EXPECT_TRUE(Reader.HasError());

	// A GUID count that the bytes cannot hold is refused.
	TArray<uint8> Short = ArrayOf({3, 0, 0, 0, 1, 2, 3});
	// Three GUIDs would need 48 bytes where 3 follow the count.
	FVeskIOStream ShortReader(Short);
	TArray<FGuid> None;
	ShortReader >> None;
	EXPECT_EQ(None.Num(), 0);
}

TEST(VeskIOStream, AStreamOverAnEmptyArrayReadsWhatIsFilledInLater)
{
	TArray<uint8> Buffer;
	FVeskIOStream Reader(Buffer);
	// Nothing received: nothing to read.
	EXPECT_EQ(Reader.Seek(0), nullptr);
	FString Out;
	Reader >> Out;
	EXPECT_TRUE(Out.IsEmpty());

	TArray<uint8> Filled;
	FVeskIOStream Writer(Filled);
	ProtocolHead Head;
	Head.ProtocolNumber = 17;
	Head.ParamNum = 1;
	Writer << Head << FString(TEXT("ok"));
	Buffer = Filled;

	// A new stream over the same array, now filled, starts at the first byte of the head.
	FVeskIOStream Late(Buffer);
	ProtocolHead ReadHead;
	Late >> ReadHead;
	EXPECT_EQ(ReadHead.ProtocolNumber, 17u);
	Late >> Out;
	EXPECT_TRUE(Out.Equals(TEXT("ok"), ESearchCase::CaseSensitive));

	// Seeks stay inside the data.
	FVeskIOStream Seeker(Buffer);
	// The buffer is 34 bytes: a head of 24, a count of 4 and three units of 2. Past the end the
	// seek gives null and parks the position at 34; below zero it stops at the first byte.
	EXPECT_EQ(Seeker.Seek(24), Buffer.GetData() + 24);
	EXPECT_EQ(Seeker.Seek(1000), nullptr);
	EXPECT_EQ(Seeker.Tell(), Buffer.Num());
	EXPECT_EQ(Seeker.Seek(-5000), Buffer.GetData());
}

TEST(VeskIOStream, HeadsAreTheirExactBytes)
{
	ProtocolHead Head;
	Head.ProtocolNumber = 1024;
	Head.ChannelID = FGuid(0x11111111, 0x22222222, 0x33333333, 0x44444444);
	Head.ParamNum = 1;
	TArray<uint8> Message;
	FVeskIOStream Writer(Message);
	Writer << Head;
	// A message without parameters is exactly its head.
	ASSERT_EQ(Message.Num(), 24);
	// 1024 is 0x0400, hence 00 04 at the front. Each GUID word repeats a single byte, so this
	// checks the order of the words, while the byte order within a word is checked by the GUID
	// list test.
	const std::vector<uint8> Expected = {0x00, 0x04, 0x00, 0x00, 0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22,
		0x33, 0x33, 0x33, 0x33, 0x44, 0x44, 0x44, 0x44, 0x01, 0x00, 0x00, 0x00};
	EXPECT_EQ(Bytes(Message), Expected);

	PackageHead Package;
	Package.Protocol = 1037;
	Package.PackageIndex = 2;
	Package.BodySize = 0x01020304;
	Package.bForce = 1;
	TArray<uint8> Datagram;
	FVeskIOStream PackageWriter(Datagram);
	PackageWriter << Package;
	// The offsets are fixed: Protocol at 0 (1037 is 0x040D), PackageIndex at 4, BodySize at 40 to
	// 43 low byte first, bForce at 45. The total of 48 includes the bytes after bForce.
	ASSERT_EQ(Datagram.Num(), 48);
	EXPECT_EQ(Bytes(Datagram)[0], 0x0D);
	EXPECT_EQ(Bytes(Datagram)[1], 0x04);
	EXPECT_EQ(Bytes(Datagram)[4], 2);
	EXPECT_EQ(Bytes(Datagram)[40], 0x04);
	EXPECT_EQ(Bytes(Datagram)[43], 0x01);
	EXPECT_EQ(Bytes(Datagram)[44], 0);
	EXPECT_EQ(Bytes(Datagram)[45], 1);
}
