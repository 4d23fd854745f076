// ParseContentString of the lip-sync response object: what it keeps and what
// it rejects.
#include "VisemeSDKResponse.h"

#include "FaceFixture.h"
#include "Serialization/JsonSerializer.h"
#include "VisemeSDKFrameReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace
{
	// Starts from a new response each time, because parsing adds frames to those already there.
	// The text goes in as UTF-8, so names outside ASCII survive.
	FVisemeSDKATLResponse Parse(const std::string& Text)
	{
		FVisemeSDKATLResponse Response;
		Response.ParseContentString(FString(UTF8_TO_TCHAR(Text.c_str())));
		return Response;
	}
}

TEST(VisemeSDKATLResponse, ReadsTheServiceFile)
{
	const FaceFixture::FResponse Fixture = FaceFixture::MakeResponse();
	const FVisemeSDKATLResponse Response = Parse(Fixture.ToJson());
	EXPECT_TRUE(Response.bSuccess);
	EXPECT_TRUE(Response.Error.IsEmpty());
	EXPECT_EQ(Response.FPS, 30);
	EXPECT_EQ(Response.BlendShapesNames.Num(), 7);
	EXPECT_EQ(Response.BonesNames.Num(), 4);
	ASSERT_EQ(Response.Frames.Num(), 5);
	// Frame times are in seconds: the third frame at 30 frames a second starts at 2/30.
	EXPECT_DOUBLE_EQ(Response.Frames[2].Time, 2.0 / 30);
	// A weight above 100 is kept as it comes, not clamped.
	EXPECT_EQ(Response.Frames[3].Blendshapes[0], 120.f);
	EXPECT_EQ(Response.Frames[3].Bones[2], FVector(0, -6, 1));
	EXPECT_FALSE(Response.IsBinaryContent());
}

TEST(VisemeSDKATLResponse, AcceptsAndRejects)
{
	// The first frame has as many weights as there are names, the second has fewer. Only the first
	// is held to the count: further down, a lone first frame with one weight for two names is
	// rejected.
	const std::string Frames = R"("frames":[{"timesec":0,"blendshapes":[1,2]},{"blendshapes":[1]}])";
	const std::string Names = R"("blendShapesNames":["a","b"])";
	const struct
	{
		std::string Text;
		bool bAccepted;
		// The rate expected even from a rejected text, since it is stored before the verdict.
		// Fractions are rounded (29.5 gives 30), a negative rate stays as read, a rate written as
		// text counts as 0, and 1e300 ends at the largest int32.
		int Fps;
	} Cases[] = {
		{R"({"version":"1","platform":"p","fps":30,)" + Names + "," + Frames + "}", true, 30}, // a later short frame is fine
		{R"({"version":"1","platform":"p","fps":29.5,)" + Names + "," + Frames + "}", true, 30},
		{R"({"version":"1","platform":"p","fps":29.6,)" + Names + "," + Frames + "}", true, 30},
		{R"({"version":"1","platform":"p","fps":0,)" + Names + "," + Frames + "}", false, 0},
		{R"({"version":"1","platform":"p","fps":-30,)" + Names + "," + Frames + "}", false, -30},
		{R"({"version":"1","platform":"p",)" + Names + "," + Frames + "}", false, 0},
		{R"({"version":"","platform":"p","fps":30,)" + Names + "," + Frames + "}", false, 30},
		{R"({"version":"1","fps":30,)" + Names + "," + Frames + "}", false, 30},
		{R"({"version":"1","platform":"p","fps":30,"blendShapesNames":[],)" + Frames + "}", false, 30},
		{R"({"version":"1","platform":"p","fps":30,)" + Names + R"(,"frames":[]})", false, 30},
		{R"({"version":"1","platform":"p","fps":30,)" + Names + R"(,"frames":[{"blendshapes":[1]}]})", false, 30},
		{R"({"version":"1","platform":"p","fps":"30",)" + Names + "," + Frames + "}", false, 0},
		{R"({"version":"1","platform":"p","fps":1e300,)" + Names + "," + Frames + "}", true, MAX_int32},
		{"[1,2,3]", false, 0},
		{"not json at all", false, 0},
		{"", false, 0},
	};
	for (const auto& Case : Cases)
	{
		const FVisemeSDKATLResponse Response = Parse(Case.Text);
		EXPECT_EQ(Response.bSuccess, Case.bAccepted) << Case.Text;
		EXPECT_EQ(Response.FPS, Case.Fps) << Case.Text;
		if (!Case.bAccepted)
		{
			// The error repeats the rejected text in full after a fixed prefix, so for an empty
			// text it is just the prefix.
			EXPECT_EQ(std::string(TCHAR_TO_UTF8(*Response.Error)), "Invalid ATL response json: " + Case.Text);
		}
	}
}

TEST(VisemeSDKATLResponse, FramesAndBonesAsTheyCome)
{
	// The first frame's four bone entries have two values, four values, no "eul" at all, and no
	// object. Only the second is kept, cut to its first three values. The other two frames are a
	// bare number and one whose time is text.
	const FVisemeSDKATLResponse Response = Parse(R"({"version":"1","platform":"p","fps":30,"blendShapesNames":["a"],"bonesNames":["x","y","z"],
		"frames":[{"blendshapes":[12.3456789],"bones":[{"eul":[1,2]},{"eul":[1,2,3,4]},{"no":1},5]}, 7, {"timesec":"soon","blendshapes":[1]}]})");
	// None of these oddities rejects the reply, because the first frame still has one weight for
	// the one name.
	EXPECT_TRUE(Response.bSuccess);
	// The bare number keeps its place as an empty frame, so the frames after it do not move
	// forward in time.
	ASSERT_EQ(Response.Frames.Num(), 3);
	EXPECT_EQ(Response.Frames[0].Blendshapes[0], 12.3456789f); // float precision only
	ASSERT_EQ(Response.Frames[0].Bones.Num(), 1);             // only the entry with three values
	EXPECT_EQ(Response.Frames[0].Bones[0], FVector(1, 2, 3));
	EXPECT_EQ(Response.Frames[1].Blendshapes.Num(), 0);       // a frame that is not an object
	EXPECT_EQ(Response.Frames[2].Time, 0.0);

	// Parsing twice appends a second set of frames.
	FVisemeSDKATLResponse Twice;
	const FString Text = UTF8_TO_TCHAR(FaceFixture::MakeResponse().ToJson().c_str());
	Twice.ParseContentString(Text);
	Twice.ParseContentString(Text);
	// The fixture has 5 frames, so two passes leave 5 + 5.
	EXPECT_EQ(Twice.Frames.Num(), 10);
}

namespace
{
	// Every field, floats by their bits.
	std::string Dump(const FVisemeSDKATLResponse& Response)
	{
		// One text for the whole response lets a single comparison cover every field and print
		// both sides when they differ. Bars part the sections, commas the values and semicolons
		// the frames, so a value that slips into a neighbouring frame changes the text.
		std::string Out = std::string(TCHAR_TO_UTF8(*Response.Version)) + "|" + TCHAR_TO_UTF8(*Response.Platform) + "|" + std::to_string(Response.FPS) + "|";
		for (const TArray<FString>* Names : {&Response.BlendShapesNames, &Response.BonesNames})
		{
			for (const FString& Name : *Names)
			{
				Out += std::string(TCHAR_TO_UTF8(*Name)) + ",";
			}
			Out += "|";
		}
		// The longest piece is a letter, 16 hexadecimal digits, a separator and the closing zero:
		// 19 characters, well inside the 64.
		char Bits[64];
		for (const FVisemeSDKATLFrame& Frame : Response.Frames)
		{
			uint64 Time = 0;
			// Copying the bytes keeps what a comparison by value would hide: 0 and -0 are equal as
			// numbers but differ in their sign bit, and neighbouring doubles differ in the last
			// one.
			std::memcpy(&Time, &Frame.Time, sizeof(Time));
			std::snprintf(Bits, sizeof(Bits), "t%llx:", static_cast<unsigned long long>(Time));
			Out += Bits;
			for (const float Weight : Frame.Blendshapes)
			{
				uint32 Raw = 0;
				std::memcpy(&Raw, &Weight, sizeof(Raw));
				std::snprintf(Bits, sizeof(Bits), "%x,", Raw);
				Out += Bits;
			}
			for (const FVector& Bone : Frame.Bones)
			{
				// Bone angles are doubles and need 64 bits each, where a weight needs 32.
				for (const double Value : {Bone.X, Bone.Y, Bone.Z})
				{
					uint64 Raw = 0;
					std::memcpy(&Raw, &Value, sizeof(Raw));
					std::snprintf(Bits, sizeof(Bits), "b%llx,", static_cast<unsigned long long>(Raw));
					Out += Bits;
				}
			}
			Out += ";";
		}
		return Out;
	}
}

// The one-pass reader of the usual reply sets exactly what the document
// reading sets, and leaves every other text to it untouched.
TEST(VisemeSDKATLResponse, TheOnePassReaderAgreesWithTheDocumentOrLeavesTheTextToIt)
{
	// Ends with a comma, so each row supplies the remaining members and the closing brace. It
	// names two shapes, which is why most rows carry two weights a frame.
	const std::string Head = R"({"version":"1.0","platform":"unreal","fps":60,"blendShapesNames":["JawOpen","MouthClose"],"bonesNames":["head"],)";
	const struct
	{
		std::string Text;
		// Says whether the one-pass reader takes the text, not whether the reply is acceptable:
		// the empty object and the empty frame list are read in one pass although neither makes a
		// usable response.
		bool bOnePass;
	} Cases[] = {
		{Head + R"("frames":[{"timesec":0,"blendshapes":[12.5,0],"bones":[{"eul":[0.1,-2,3e1]}]},{"timesec":0.016667,"blendshapes":[99.999,-0],"bones":[]}]})", true},
		// Numbers of every form: integers through 64 bits, exponents, negative zero, the nearest double.
		{Head + R"("frames":[{"timesec":1E2,"blendshapes":[-0.0,-0,18446744073709551615,18446744073709551616,-9223372036854775808,0.1e-3,1.7976931348623157e308,3.4028235e38,0.30000000000000004]}]})", true},
		// Members in another order, in another case, unknown ones of every kind, white space.
		{" \r\n\t{ \"frames\" : [ { \"extra\" : {\"a\":[1,{\"b\":null}]}, \"BlendShapes\" : [ 1 , 2 ] , \"timesec\" : 2 } ] , \"FPS\":30, \"x\":true, \"y\":false, \"z\":null, \"s\":\"text\", "
		 "\"Version\":\"v\", \"platform\":\"p\", \"blendShapesNames\":[\"a\",\"b\"], \"bonesNames\":[] } \n", true},
		// A bone without three values is dropped; a frame's own extra values are ignored.
		{Head + R"("frames":[{"timesec":0,"blendshapes":[1,2],"bones":[{"eul":[1,2]},{"name":"n","eul":[4,5,6,7]},{}]}]})", true},
		{Head + R"("frames":[]})", true},
		{R"({})", true},
		{Head + R"("frames":[{}, {"timesec":3}]})", true},
		{R"({"version":"名前","platform":"p","fps":30,"blendShapesNames":["口","ä"],"frames":[{"blendshapes":[1,2]}]})", true},
		// Left to the document reading.
		{Head + R"("frames":[{"timesec":0,"blendshapes":[1,2]}],"frames":[]})", false},
		{Head + R"("frames":[{"timesec":0,"timesec":1,"blendshapes":[1,2]}]})", false},
		{Head + R"("frames":[{"timesec":"0","blendshapes":[1,"2",null]}]})", false},
		{Head + R"("frames":[7,{"blendshapes":[1,2],"bones":[3,{"eul":[1,"x",3]}]}]})", false},
		{R"({"version":1,"platform":"p","fps":"60","blendShapesNames":["a",2],"frames":null})", false},
		{R"({"version":"a\"b","platform":"p\u0041","fps":60,"blendShapesNames":["a"],"frames":[{"blendshapes":[1]}]})", false},
		{Head + R"("frames":[{"blendshapes":[1e400,2]}]})", false},
		{Head + R"("frames":[{"blendshapes":[01,2]}]})", false},
		{Head + R"("frames":[{"blendshapes":[1,2,]}]})", false},
		{Head + R"("frames":[{"blendshapes":[1,2]}]} trailing)", false},
		{Head + R"("frames":[{"blendshapes":[1,2]}])", false},
		{"[1,2]", false},
		{"", false},
	};
	for (const auto& Case : Cases)
	{
		const FString Text(UTF8_TO_TCHAR(Case.Text.c_str()));
		FVisemeSDKATLResponse OnePass, Document;
		const bool bRead = VisemeSDKFrameReader::TryRead(Text, OnePass);
		EXPECT_EQ(bRead, Case.bOnePass) << Case.Text;
		// Runs for every row, also when the one-pass reader has taken the text, because its result
		// is the reference for both comparisons below.
		VisemeSDKFrameReader::ReadDocument(Text, Document);
		if (bRead)
		{
			EXPECT_EQ(Dump(OnePass), Dump(Document)) << Case.Text;
		}
		else
		{
			// A refused text must leave the response as new. The document reading follows on the
			// same text and appends its frames, so frames left by a half-finished first pass would
			// appear twice.
			EXPECT_EQ(Dump(OnePass), Dump(FVisemeSDKATLResponse())) << Case.Text;
		}
		// And through the response as every caller reads it.
		EXPECT_EQ(Dump(Parse(Case.Text)), Dump(Document)) << Case.Text;
	}

	// Nesting as deep as the document allows is left to it.
	std::string Deep = Head + R"("x":)";
	// One bracket more than the limit, on top of the object around it. The reader has to give up
	// and return false here instead of following the nesting down.
	for (int32 i = 0; i < FJsonSerializer::MaxDepth + 1; ++i)
	{
		Deep += "[";
	}
	FVisemeSDKATLResponse Unread;
	EXPECT_FALSE(VisemeSDKFrameReader::TryRead(FString(UTF8_TO_TCHAR(Deep.c_str())), Unread));
}
