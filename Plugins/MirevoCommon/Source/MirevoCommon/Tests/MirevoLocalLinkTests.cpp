/*
 * Tests the local link's messages byte by byte. FBytes builds messages without using the writers,
 * so it can state an expected layout or a malformed message. ReaderCases pairs written messages
 * with lambdas that read them back and judge the fields. The layout test compares the writers with
 * FBytes, the cut test runs the reader cases on whole, lengthened and shortened messages, and the
 * remaining tests give readers a wrong message number or false string counts.
 */
#include "MirevoLocalLink.h"

#include "MirevoCommon.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
	// Message bytes laid out by hand: the 24-byte head, then little-endian
	// numbers and strings as an int32 count of UTF-16 units with the terminator.
	struct FBytes
	{
		std::vector<uint8> Data;

		// The builder methods return the object itself, so a message is written as one chain in
		// field order.
		FBytes& U8(uint8 Value)
		{
			Data.push_back(Value);
			return *this;
		}
		FBytes& U32(uint32 Value)
		{
			for (int32 i = 0; i < 4; ++i)
			{
				// Shifting puts the lowest byte first whatever the machine's own byte order:
				// 0x11223344 becomes 44 33 22 11.
				Data.push_back((uint8)(Value >> (8 * i)));
			}
			return *this;
		}
		FBytes& Str(const std::u16string& Text)
		{
			// The count includes the terminator: "Hi." gives 4, followed by 8 bytes. An empty
			// string is a count of 0 with nothing after it, not even a terminator.
			U32(Text.empty() ? 0u : (uint32)Text.size() + 1);
			for (char16_t Unit : Text)
			{
				Data.push_back((uint8)Unit);
				Data.push_back((uint8)(Unit >> 8));
			}
			if (!Text.empty())
			{
				U8(0).U8(0);
			}
			return *this;
		}
		FBytes& Head(uint32 Number, const FGuid& Channel, uint8 ParamNum)
		{
			// Number and channel take 4 + 16 bytes; the parameter count and three zero bytes bring
			// the head to 24.
			U32(Number).U32(Channel.A).U32(Channel.B).U32(Channel.C).U32(Channel.D);
			return U8(ParamNum).U8(0).U8(0).U8(0);
		}
		TArray<uint8> Array() const
		{
			TArray<uint8> Out;
			Out.Append(Data.data(), (int32)Data.size());
			return Out;
		}
	};

	// All sixteen bytes differ, so a swapped or shifted part of the channel shows up in the
	// comparison.
	const FGuid Channel(0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u);

	// A field read from a cut message is either what was written or its default.
	template <typename T>
	bool WrittenOrDefault(const T& Value, const T& Written, const T& Default)
	{
		return Value == Written || Value == Default;
	}

	// Gives messages of different types one shape, so that a single loop can cut them all. The
	// lambda returns its verdict on the fields and passes the reader's own answer out through
	// bRead; the two are checked separately.
	struct FReaderCase
	{
		const char* Name;
		TArray<uint8> Message;
		// Reads Bytes; true when the result is sound: every field written or
		// default, and all of them written when the reader said it read all.
		std::function<bool(const TArray<uint8>& Bytes, bool& bRead)> Read;
	};

	std::vector<FReaderCase> ReaderCases()
	{
		// The values differ from the defaults (index 7 against -1, result 3 against 0), so a field
		// that was read can be told from one that was not.
		const MirevoLocalLink::FSynthesisRequest Request{7, TEXT("Hello there."), TEXT("zhimiao_emo")};
		const MirevoLocalLink::FSynthesisResponse Response{7, TEXT("L3RtcC9hLndhdg=="), TEXT("L3RtcC9hLmpzb24="), 3};
		const MirevoLocalLink::FCredentials Keys{TEXT("TOKEN"), TEXT("APPKEY"), 1900000000};
		const FString Text = TEXT("你好 world");
		std::vector<FReaderCase> Cases;
		// The lambda captures Request by value because it outlives this function; a reference to
		// the local would dangle by the time the test calls it.
		Cases.push_back({"16", MirevoLocalLink::WriteSynthesisRequest(Channel, Request), [Request](const TArray<uint8>& Bytes, bool& bRead) {
							 MirevoLocalLink::FSynthesisRequest Out;
							 bRead = MirevoLocalLink::ReadSynthesisRequest(Bytes, Out);
							 const MirevoLocalLink::FSynthesisRequest D;
							 const bool bSame = Out.Index == Request.Index && Out.Content == Request.Content && Out.Teller == Request.Teller;
							 return bRead ? bSame
										  : WrittenOrDefault(Out.Index, Request.Index, D.Index) && WrittenOrDefault(Out.Content, Request.Content, D.Content) &&
									 WrittenOrDefault(Out.Teller, Request.Teller, D.Teller);
						 }});
		Cases.push_back({"17", MirevoLocalLink::WriteSynthesisResponse(Channel, Response), [Response](const TArray<uint8>& Bytes, bool& bRead) {
							 MirevoLocalLink::FSynthesisResponse Out;
							 bRead = MirevoLocalLink::ReadSynthesisResponse(Bytes, Out);
							 const MirevoLocalLink::FSynthesisResponse D;
							 const bool bSame = Out.Index == Response.Index && Out.Audio == Response.Audio && Out.BlendShape == Response.BlendShape && Out.Result == Response.Result;
							 // Result is the last field, so a failed read can never have reached
							 // it and it must hold its default. The fields before it may hold
							 // either value.
							 return bRead ? bSame
										  : WrittenOrDefault(Out.Index, Response.Index, D.Index) && WrittenOrDefault(Out.Audio, Response.Audio, D.Audio) &&
									 WrittenOrDefault(Out.BlendShape, Response.BlendShape, D.BlendShape) && Out.Result == D.Result;
						 }});
		Cases.push_back({"18", MirevoLocalLink::WriteCredentials(Channel, Keys), [Keys](const TArray<uint8>& Bytes, bool& bRead) {
							 MirevoLocalLink::FCredentials Out;
							 bRead = MirevoLocalLink::ReadCredentials(Bytes, Out);
							 const MirevoLocalLink::FCredentials D;
							 const bool bSame = Out.Token == Keys.Token && Out.AppKey == Keys.AppKey && Out.ExpireTime == Keys.ExpireTime;
							 return bRead ? bSame
										  : WrittenOrDefault(Out.Token, Keys.Token, D.Token) && WrittenOrDefault(Out.AppKey, Keys.AppKey, D.AppKey) && Out.ExpireTime == D.ExpireTime;
						 }});
		for (uint32 Number : {(uint32)VP_AlibabaCloudInitializationResponses, (uint32)VP_StartSpeechRecognitionResponses, (uint32)VP_EndSpeechRecognitionResponses})
		{
			Cases.push_back({"byte", MirevoLocalLink::WriteByteResponse(Number, Channel, 5), [Number](const TArray<uint8>& Bytes, bool& bRead) {
								 // 99 is neither the written 5 nor the default 0, so a reader that
								 // left Out untouched would fail on both branches.
								 uint8 Out = 99;
								 bRead = MirevoLocalLink::ReadByteResponse(Number, Bytes, Out);
								 return bRead ? Out == 5 : Out == 0;
							 }});
		}
		Cases.push_back({"22", MirevoLocalLink::WriteRecognitionText(Channel, Text), [Text](const TArray<uint8>& Bytes, bool& bRead) {
							 // Starts with text in it to show that a failed read also clears what
							 // was there before.
							 FString Out = TEXT("stale");
							 bRead = MirevoLocalLink::ReadRecognitionText(Bytes, Out);
							 return bRead ? Out == Text : Out.IsEmpty();
						 }});
		return Cases;
	}
}

TEST(MirevoLocalLink, EveryMessageIsLaidOutAsTheHeadAndItsFieldsInOrder)
{
	struct FCase
	{
		const char* Name;
		TArray<uint8> Written;
		FBytes Expected;
	};
	// Edge values are mixed in: index -1 is stored as 0xFFFFFFFF, an empty Teller as a bare zero
	// count, and message 21 carries the zero GUID as its channel. Messages 20 and 23 have no
	// parameters and are just the 24-byte head.
	const FCase Cases[] = {
		{"16", MirevoLocalLink::WriteSynthesisRequest(Channel, {7, TEXT("Hi."), FString()}), FBytes().Head(16, Channel, 3).U32(7).Str(u"Hi.").Str(u"")},
		{"17", MirevoLocalLink::WriteSynthesisResponse(Channel, {-1, TEXT("[]"), TEXT("QQ=="), (uint8)EIdentifySynthesisResults::ISR_Timeout}),
			FBytes().Head(17, Channel, 4).U32(0xFFFFFFFFu).Str(u"[]").Str(u"QQ==").U8(1)},
		{"18", MirevoLocalLink::WriteCredentials(Channel, {TEXT("T"), TEXT("K"), 1900000000}), FBytes().Head(18, Channel, 3).Str(u"T").Str(u"K").U32(1900000000u)},
		{"19", MirevoLocalLink::WriteByteResponse(VP_AlibabaCloudInitializationResponses, Channel, 5), FBytes().Head(19, Channel, 1).U8(5)},
		{"20", MirevoLocalLink::WriteStartSpeechRecognition(Channel), FBytes().Head(20, Channel, 0)},
		{"21", MirevoLocalLink::WriteByteResponse(VP_StartSpeechRecognitionResponses, FGuid(), 1), FBytes().Head(21, FGuid(), 1).U8(1)},
		{"22", MirevoLocalLink::WriteRecognitionText(Channel, TEXT("你好")), FBytes().Head(22, Channel, 1).Str(u"你好")},
		{"23", MirevoLocalLink::WriteEndSpeechRecognition(Channel), FBytes().Head(23, Channel, 0)},
		{"24", MirevoLocalLink::WriteByteResponse(VP_EndSpeechRecognitionResponses, Channel, 0), FBytes().Head(24, Channel, 1).U8(0)},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Case.Written, Case.Expected.Array()) << Case.Name;
	}
}

TEST(MirevoLocalLink, AWholeMessageReadsBackAndEveryCutOfItIsAnErrorWithoutValuesFromTheWrongPlace)
{
	for (const FReaderCase& Case : ReaderCases())
	{
		bool bRead = false;
		EXPECT_TRUE(Case.Read(Case.Message, bRead)) << Case.Name;
		EXPECT_TRUE(bRead) << Case.Name;
		// Bytes after the last field are not the reader's business.
		TArray<uint8> Longer = Case.Message;
		Longer.Add(0xAB);
		EXPECT_TRUE(Case.Read(Longer, bRead) && bRead) << Case.Name;
		// Tries each length from 0 to one byte short of the whole, so cuts fall inside the head,
		// inside a string's count and between the two bytes of a character. The reader must report
		// failure each time, and each field must be complete or at its default.
		for (int32 Length = 0; Length < Case.Message.Num(); ++Length)
		{
			TArray<uint8> Cut;
			Cut.Append(Case.Message.GetData(), Length);
			EXPECT_TRUE(Case.Read(Cut, bRead)) << Case.Name << " cut to " << Length;
			EXPECT_FALSE(bRead) << Case.Name << " cut to " << Length;
		}
	}
}

TEST(MirevoLocalLink, AnotherMessagesBytesAreAnError)
{
	// The channel keeps the last message with parameters, so a handler may find
	// one of another number there.
	TArray<uint8> Keys = MirevoLocalLink::WriteCredentials(Channel, {TEXT("T"), TEXT("K"), 5});
	MirevoLocalLink::FSynthesisRequest Request;
	EXPECT_FALSE(MirevoLocalLink::ReadSynthesisRequest(Keys, Request));
	// The number is checked before the fields, so Index keeps -1. Without that check it would take
	// the first four parameter bytes, which are the count 2 of the token "T".
	EXPECT_EQ(Request.Index, -1);
	EXPECT_TRUE(Request.Content.IsEmpty());
	uint8 Byte = 7;
	// Messages 21 and 24 both carry a single byte, so only the number in the head tells them
	// apart. The refused read still resets Byte from 7 to 0.
	EXPECT_FALSE(MirevoLocalLink::ReadByteResponse(VP_StartSpeechRecognitionResponses, MirevoLocalLink::WriteByteResponse(VP_EndSpeechRecognitionResponses, Channel, 1), Byte));
	EXPECT_EQ(Byte, 0);
}

TEST(MirevoLocalLink, AStringCountBeyondTheMessageStopsTheRead)
{
	struct FCase
	{
		const char* Name;
		FBytes Message;
		int32 Index;
		const TCHAR* Audio;
	};
	// In the first case the count claims 1000 units, or 2000 bytes, with 15 bytes left: Index 3 is
	// already read, Audio stays empty and nothing after it is tried. In the last case Audio is
	// complete, so it is kept, and BlendShape fails because 50 units are claimed with one byte
	// left.
	const FCase Cases[] = {
		// Later fields are never taken from inside the string's claimed bytes.
		{"count past the end", FBytes().Head(17, Channel, 4).U32(3).U32(1000).Str(u"QQ==").U8(0), 3, TEXT("")},
		{"count at the guard", FBytes().Head(17, Channel, 4).U32(3).U32(1753880896u).Str(u"QQ==").U8(0), 3, TEXT("")},
		{"second string cut", FBytes().Head(17, Channel, 4).U32(4).Str(u"QQ==").U32(50).U8(0), 4, TEXT("QQ==")},
	};
	for (const FCase& Case : Cases)
	{
		MirevoLocalLink::FSynthesisResponse Out;
		EXPECT_FALSE(MirevoLocalLink::ReadSynthesisResponse(Case.Message.Array(), Out)) << Case.Name;
		EXPECT_EQ(Out.Index, Case.Index) << Case.Name;
		EXPECT_EQ(Out.Audio, Case.Audio) << Case.Name;
		EXPECT_TRUE(Out.BlendShape.IsEmpty()) << Case.Name;
		EXPECT_EQ(Out.Result, 0) << Case.Name;
	}
	// An empty string is a whole field, not a cut.
	MirevoLocalLink::FSynthesisRequest Request;
	// Each empty string is four zero bytes, so the message ends exactly after the second count and
	// all three fields are read.
	EXPECT_TRUE(MirevoLocalLink::ReadSynthesisRequest(FBytes().Head(16, Channel, 3).U32(2).Str(u"").Str(u"").Array(), Request));
	EXPECT_EQ(Request.Index, 2);
	EXPECT_TRUE(Request.Content.IsEmpty());
}
