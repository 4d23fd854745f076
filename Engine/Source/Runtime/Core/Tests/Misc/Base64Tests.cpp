/*
 * Checks FBase64 in both directions, on bytes and on FString text, against fixed vectors, a buffer
 * of every byte value and malformed input. Text passes through Wide and Utf8 so that expected
 * values can stay plain C strings. The refusal test fills its outputs beforehand, because a failed
 * decode must empty them, not just return false.
 */
#include "Misc/Base64.h"
#include "MiscTestSupport.h"

namespace
{
	TEST(Base64, Rfc4648VectorsBothWays)
	{
		struct FCase { const char* Plain; const char* Encoded; };
		const FCase Cases[] = {
			{"", ""},
			{"f", "Zg=="},
			{"fo", "Zm8="},
			{"foo", "Zm9v"},
			{"foob", "Zm9vYg=="},
			{"fooba", "Zm9vYmE="},
			{"foobar", "Zm9vYmFy"},
		};
		for (const FCase& C : Cases)
		{
			EXPECT_EQ(Utf8(FBase64::Encode(Wide(C.Plain))), C.Encoded);
			// The length comes from strlen, so the terminating null is not encoded.
			TArray<uint8> Raw(reinterpret_cast<const uint8*>(C.Plain), int32(std::strlen(C.Plain)));
			EXPECT_EQ(Utf8(FBase64::Encode(Raw)), C.Encoded);
			TArray<uint8> Decoded;
			ASSERT_TRUE(FBase64::Decode(Wide(C.Encoded), Decoded)) << C.Encoded;
			EXPECT_EQ(Bytes(Decoded), Bytes(Raw)) << C.Encoded;
			FString Text;
			ASSERT_TRUE(FBase64::Decode(Wide(C.Encoded), Text));
			EXPECT_EQ(Utf8(Text), C.Plain);
		}
	}

	TEST(Base64, EveryByteValueRoundTripsAndTheAlphabetIsTheStandardOne)
	{
		TArray<uint8> All;
		for (int32 i = 0; i < 256; ++i)
		{
			All.Add(uint8(i));
		}
		const FString Encoded = FBase64::Encode(All.GetData(), uint32(All.Num()));
		// Each started group of 3 bytes takes 4 characters: 256 bytes make 86 groups, so 344
		// characters.
		EXPECT_EQ(Encoded.Len(), int32(FBase64::GetEncodedDataSize(256)));
		TArray<uint8> Back;
		ASSERT_TRUE(FBase64::Decode(Encoded, Back));
		EXPECT_EQ(Bytes(Back), Bytes(All));
		// These 24 bits split into the 6-bit values 62, 63, 62, 63, the two places where the
		// standard and URL-safe alphabets differ.
		const uint8 High[] = {0xFB, 0xFF, 0xBF};
		EXPECT_EQ(Utf8(FBase64::Encode(High, 3)), "+/+/");

		// Decoded bytes become one character each, and Encode(FString) takes each
		// character as one byte: an 8-bit path survives the round trip.
		const char* Utf8Path = "/tmp/caf\xC3\xA9.wav";
		FString Path;
		ASSERT_TRUE(FBase64::Decode(FBase64::Encode(reinterpret_cast<const uint8*>(Utf8Path), uint32(std::strlen(Utf8Path))), Path));
		// The accented letter is two UTF-8 bytes and so two characters: 8 before it, 2 for it and
		// 4 for the extension.
		EXPECT_EQ(Path.Len(), 14);
		EXPECT_EQ(Path[8], TCHAR(0xC3));
		EXPECT_EQ(Path[9], TCHAR(0xA9));
		EXPECT_EQ(Utf8(FBase64::Encode(Path)), Utf8(FBase64::Encode(reinterpret_cast<const uint8*>(Utf8Path), uint32(std::strlen(Utf8Path)))));
		// Characters above 255 are sent as '?', as a narrow conversion would.
		EXPECT_EQ(Utf8(FBase64::Encode(FString(u"\u4e2d"))), "Pw==");
	}

	TEST(Base64, InvalidTextIsRefusedAndClearsTheOutput)
	{
		const char* Refused[] = {
			"Zg",          // length not a multiple of 4
			"Zg=",
			"Zm9vY",
			"Zm9v YmFy",   // blank inside
			" Zm9v",
			"Zm9v\n",
			"Zm9v-_==",    // URL-safe alphabet
			"Zm9v*A==",
			"Z===",        // too much padding
			"====",
			"Zg==Zg==",    // padding in the middle
			"Zm=v",
			"=Zm9",
		};
		for (const char* Text : Refused)
		{
			TArray<uint8> Out = {1, 2, 3};
			EXPECT_FALSE(FBase64::Decode(Wide(Text), Out)) << Text;
			EXPECT_EQ(Out.Num(), 0) << Text;
			FString OutText = TEXT("old");
			EXPECT_FALSE(FBase64::Decode(Wide(Text), OutText)) << Text;
			EXPECT_TRUE(OutText.IsEmpty()) << Text;
		}
		// Four characters long, so the length rule is met and the refusal has to come from the
		// last character.
		FString NonAscii(u"Zm9\u00e9");
		TArray<uint8> Out;
		EXPECT_FALSE(FBase64::Decode(NonAscii, Out));
	}
}
