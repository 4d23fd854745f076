// The lip-sync wire format: the request JSON byte for byte, its text forms,
// the multipart body, and what the response and token readers make of
// well-formed and malformed replies.
#include "VeskAudioToLipsyncBlendShape.h"
#include "VeskAudioToLipsyncJson.h"

#include "Misc/AssertionMacros.h"

#include "Serialization/JsonSerializer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
	std::string Utf8(const FString& Text) { return std::string(TCHAR_TO_UTF8(*Text)); }

	// Every field of a response, numbers by their bits.
	std::string Dump(const FVeskATLResponse& Response)
	{
		std::string Out = Utf8(Response.Version);
		Out += "|";
		Out += Utf8(Response.Platform);
		Out += "|";
		Out += std::to_string(Response.FPS);
		Out += "|";
		for (const TArray<FString>* Names : {&Response.BlendShapesNames, &Response.BonesNames})
		{
			for (const FString& Name : *Names)
			{
				Out += Utf8(Name);
				Out += ",";
			}
			Out += "|";
		}
		char Bits[64];
		const auto AddBits = [&](const char* Mark, double Value) {
			uint64 Raw = 0;
			std::memcpy(&Raw, &Value, sizeof(Raw));
			std::snprintf(Bits, sizeof(Bits), "%s%llx,", Mark, static_cast<unsigned long long>(Raw));
			Out += Bits;
		};
		for (const FVeskFaceFrames& Frame : Response.Frames)
		{
			for (const double Weight : Frame.Blendshapes)
			{
				AddBits("", Weight);
			}
			for (const FVeskATLBones& Bone : Frame.Bones)
			{
				Out += Utf8(Bone.BoneName);
				for (const double Value : {Bone.BoneValue.X, Bone.BoneValue.Y, Bone.BoneValue.Z})
				{
					AddBits("b", Value);
				}
			}
			Out += ";";
		}
		return Out;
	}
}

TEST(VeskATLJson, DefaultRequestIsWrittenCondensedInKeyOrder)
{
	FVeskATLRequest Request;
	Request.Data.ID = FGuid(0x0123ABCD, 0x1, 0xFFFFFFFF, 0x00A0B0C0);
	FString Json = TEXT("left over");
	ATLRequestToJson(Request, Json);
	EXPECT_EQ(Utf8(Json),
		"{\"data\":{\"id\":\"0123ABCD00000001FFFFFFFF00A0B0C0\",\"type\":\"audioToLipSync\",\"attributes\":{\"atl\":{\"platform\":\"unreal\","
		"\"rigVersion\":\"shapes_2.0\",\"rigType\":\"metahuman\",\"engine\":\"latest\",\"answerFormat\":\"json-anim\",\"explicitEmotion\":\"calm\","
		"\"eyeMovementParameters\":{\"eyeMovementMode\":\"none\"},\"neckMovementParameters\":{\"neckMovementMode\":\"none\"}}}},"
		"\"meta\":{\"platform\":\"unreal\",\"platform_version\":\"5.1\",\"editor\":false,\"plugin_version\":\"1.5.7\",\"OS\":\"Windows\","
		"\"local\":\"zh-CN\",\"prev_type\":\"atl\",\"prev_size\":\"0\",\"latency\":\"0.0\",\"prev_audio_length\":0}}");
}

TEST(VeskATLJson, ChangedFieldsAndTheirTextForms)
{
	FVeskATLRequest Request;
	Request.Data.ID = FGuid();
	Request.Data.Attributes.Atl.RigType = EVeskRigType(7);
	Request.Data.Attributes.Atl.ExplicitEmotion = EVeskExplicitEmotion::SEE_Embarrassment;
	Request.Data.Attributes.Atl.EyeMovementParameters.bEyeMovementMode = true;
	Request.Data.Attributes.Atl.NeckMovementParameters.bNeckMovementMode = true;
	Request.Data.Type = TEXT("quote\" and \\ back");
	Request.Meta.PrevSize = -1234;
	Request.Meta.Latency = 0.25f;
	Request.Meta.PrevAudioLength = 42;
	FString Json;
	ATLRequestToJson(Request, Json);
	const std::string Text = Utf8(Json);
	for (const char* Part : {"\"id\":\"00000000000000000000000000000000\"", "\"rigType\":\"custom\"", "\"explicitEmotion\":\"embarrassment\"",
			 "\"eyeMovementMode\":\"mocap\"", "\"neckMovementMode\":\"mocap\"", "\"type\":\"quote\\\" and \\\\ back\"", "\"prev_size\":\"-1234\"",
			 "\"latency\":\"0.25\"", "\"prev_audio_length\":42}"})
	{
		EXPECT_NE(Text.find(Part), std::string::npos) << Part << " in " << Text;
	}

	// Every emotion by its short lower-case name; a value outside the enum is empty.
	const char* Names[] = {"angry", "calm", "curious", "disgust", "doubt", "dreamy", "embarrassment", "fear", "flirt", "happy", "playful", "positive",
		"resentment", "shame", "sorrow", "strict", "supplication", "surprise", "wrath"};
	for (int32 i = 0; i < 19; ++i)
	{
		EXPECT_EQ(Utf8(VeskATLText::EmotionText(EVeskExplicitEmotion(i))), Names[i]);
	}
	EXPECT_EQ(Utf8(VeskATLText::EmotionText(EVeskExplicitEmotion(19))), "");

	// Two fresh requests carry different ids.
	EXPECT_NE(FVeskATLRequest().Data.ID, FVeskATLRequest().Data.ID);
}

TEST(VeskATLJson, LatencyText)
{
	const struct
	{
		float Value;
		const char* Text;
	} Cases[] = {{0.f, "0.0"}, {-0.f, "0.0"}, {1.5f, "1.5"}, {12.f, "12.0"}, {2.3456789f, "2.345679"}, {0.1f, "0.1"}, {0.25f, "0.25"}, {-3.f, "-3.0"}};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(Utf8(VeskATLText::LatencyText(Case.Value)), Case.Text) << Case.Value;
	}
}

TEST(VeskATLJson, MultipartBodyIsExact)
{
	const FString Json = TEXT("{\"k\":\"\u00e9\"}"); // a two-byte UTF-8 character
	const TArray<uint8> Audio = {'R', 'I', 'F', 'F', 0, 1, 2};
	const TArray<uint8> Body = FVeskAudioToLipsyncBlendShape::BuildMultipartBody(Json, Audio);
	const std::string Expected = std::string("\r\n--ATLBoundary\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n") + "{\"k\":\"\xC3\xA9\"}" +
		"\r\n--ATLBoundary\r\nContent-Type: application/octet-stream\r\nContent-Disposition: form-data; name=\"audio\"; filename=\"audio.wav\"\r\n\r\n" +
		std::string("RIFF\0\1\2", 7) + "\r\n--ATLBoundary--\r\n";
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(Body.GetData()), Body.Num()), Expected);
	EXPECT_EQ(Body.Num(), 10 + 7 + 210);

	const TArray<uint8> Empty = FVeskAudioToLipsyncBlendShape::BuildMultipartBody(FString(), TArray<uint8>());
	EXPECT_EQ(Empty.Num(), 210);
	const std::string EmptyText(reinterpret_cast<const char*>(Empty.GetData()), Empty.Num());
	EXPECT_NE(EmptyText.find("filename=\"audio.wav\"\r\n\r\n\r\n--ATLBoundary--\r\n"), std::string::npos);
}

TEST(VeskATLJson, ResponseReader)
{
	FVeskATLResponse Response;
	JsonToATLResponse(TEXT(R"({"version":"2","platform":"p","fps":29.9,"blendShapesNames":["JawOpen",3],"bonesNames":["head01_bind"],
		"frames":[{"timesec":0,"blendshapes":[12.5,"x"],"bones":[{"eul":[1,2]},{"eul":[1,2,3,4]},{"no":1},7]},
		          {"blendshapes":[1]}, 5, {"bones":{"eul":[1,2,3]}}]})"),
		Response);
	EXPECT_EQ(Utf8(Response.Version), "2");
	EXPECT_EQ(Utf8(Response.Platform), "p");
	EXPECT_EQ(Response.FPS, 29); // truncated
	ASSERT_EQ(Response.BlendShapesNames.Num(), 2);
	EXPECT_EQ(Utf8(Response.BlendShapesNames[1]), "3");
	ASSERT_EQ(Response.Frames.Num(), 4); // the number still leaves an empty frame
	ASSERT_EQ(Response.Frames[0].Blendshapes.Num(), 2);
	EXPECT_EQ(Response.Frames[0].Blendshapes[0], 12.5);
	EXPECT_EQ(Response.Frames[0].Blendshapes[1], 0.0);
	ASSERT_EQ(Response.Frames[0].Bones.Num(), 2); // entries without "eul" add nothing
	EXPECT_EQ(Response.Frames[0].Bones[0].BoneValue, FVector(0, 0, 0));
	EXPECT_EQ(Response.Frames[0].Bones[1].BoneValue, FVector(1, 2, 3));
	EXPECT_EQ(Utf8(Response.Frames[0].Bones[1].BoneName), "eul");
	EXPECT_EQ(Response.Frames[2].Blendshapes.Num(), 0);
	EXPECT_EQ(Response.Frames[3].Bones.Num(), 0);

	// Unusable texts leave a fresh structure as it was; an object without "fps" gives 0.
	for (const TCHAR* Text : {TEXT("[1,2]"), TEXT("not json"), TEXT(""), TEXT("{\"fps\":"), TEXT("\"text\"")})
	{
		FVeskATLResponse Fresh;
		JsonToATLResponse(Text, Fresh);
		EXPECT_EQ(Fresh.FPS, -1) << Utf8(Text);
		EXPECT_EQ(Fresh.Frames.Num(), 0);
	}
	FVeskATLResponse NoFps;
	JsonToATLResponse(TEXT("{\"frames\":[]}"), NoFps);
	EXPECT_EQ(NoFps.FPS, 0);
	FVeskATLResponse Huge;
	JsonToATLResponse(TEXT("{\"fps\":1e300}"), Huge);
	EXPECT_EQ(Huge.FPS, MAX_int32);
}

// The one-pass scan of the usual reply fills the response exactly as the
// document reading does (appending to what it holds), and leaves every other
// text, malformed ones included, to that reading untouched.
TEST(VeskATLJson, TheOnePassScanAgreesWithTheDocumentOrLeavesTheTextToIt)
{
	const std::string Head = R"({"version":"1.0","platform":"unreal","fps":60,"blendShapesNames":["JawOpen","MouthClose"],"bonesNames":["head01_bind"],)";
	const struct
	{
		std::string Text;
		bool bScanned;
	} Cases[] = {
		{Head + R"("frames":[{"timesec":0,"blendshapes":[12.5,0],"bones":[{"eul":[0.1,-2,3e1]}]},{"timesec":0.016667,"blendshapes":[99.999,-0],"bones":[]}]})", true},
		// Numbers of every form: integers through 64 bits, exponents, negative zero, the nearest double.
		{Head + R"("frames":[{"blendshapes":[-0.0,-0,18446744073709551615,18446744073709551616,-9223372036854775808,0.1e-3,1.7976931348623157e308,0.30000000000000004]}]})", true},
		// Members in another order, in another case, unknown ones of every kind, white space; fps truncated.
		{" \r\n\t{ \"frames\" : [ { \"extra\" : {\"a\":[1,{\"b\":null}]}, \"BlendShapes\" : [ 1 , 2 ] , \"timesec\" : 2, \"timesec\" : 3 } ] , \"FPS\":29.9, \"x\":true, "
		 "\"y\":false, \"z\":null, \"s\":\"text\", \"Version\":\"v\", \"platform\":\"p\", \"blendShapesNames\":[\"a\",\"b\"], \"bonesNames\":[] } \n", true},
		// A bone keeps its first three values; its other members are ignored.
		{Head + R"("frames":[{"blendshapes":[1,2],"bones":[{"name":"n","eul":[4,5,6,7]},{"EUL":[1,2,3]}]}]})", true},
		// Missing members: empty texts, fps 0, no names, no frames.
		{Head + R"("frames":[]})", true},
		{R"({})", true},
		{R"({"fps":1e300,"frames":[{}, {"timesec":3}]})", true},
		{R"({"version":"名前","platform":"p","fps":30,"blendShapesNames":["口","ä"],"frames":[{"blendshapes":[1,2]}]})", true},
		// Left to the document reading: members given twice, values of another kind, bones the reading drops or mends.
		{Head + R"("frames":[{"blendshapes":[1,2]}],"frames":[]})", false},
		{Head + R"("frames":[{"blendshapes":[1,2],"Blendshapes":[3]}]})", false},
		{Head + R"("frames":[{"bones":[{"eul":[1,2,3],"eul":[4,5,6]}]}]})", false},
		{Head + R"("frames":[{"blendshapes":[1,"2",null,true]}]})", false},
		{Head + R"("frames":[7,{"blendshapes":[1,2]}]})", false},
		{Head + R"("frames":[{"blendshapes":null,"bones":{"eul":[1,2,3]}}]})", false},
		{Head + R"("frames":[{"bones":[{"eul":[1,2]}]}]})", false},
		{Head + R"("frames":[{"bones":[{"no":1},7]}]})", false},
		{Head + R"("frames":[{"bones":[{"eul":[1,"x",3]}]}]})", false},
		{R"({"version":1,"platform":"p","fps":"60","blendShapesNames":["a",2],"frames":null})", false},
		{R"({"version":"a\"b","platform":"p\u0041","fps":60,"blendShapesNames":["a"],"frames":[{"blendshapes":[1]}]})", false},
		// Malformed texts.
		{Head + R"("frames":[{"blendshapes":[1e400,2]}]})", false},
		{Head + R"("frames":[{"blendshapes":[01,2]}]})", false},
		{Head + R"("frames":[{"blendshapes":[1,2,]}]})", false},
		{Head + R"("frames":[{"blendshapes":[1,2]}]} trailing)", false},
		{Head + R"("frames":[{"blendshapes":[1,2]}])", false},
		{R"({"fps":)", false},
		{"[1,2]", false},
		{"not json", false},
		{"", false},
	};
	for (const auto& Case : Cases)
	{
		const FString Text(UTF8_TO_TCHAR(Case.Text.c_str()));
		// Both start from a response that already holds a frame and names, as the readers append.
		FVeskATLResponse Held;
		Held.BlendShapesNames.Add(TEXT("held"));
		Held.BonesNames.Add(TEXT("bone"));
		Held.Frames[Held.Frames.AddDefaulted()].Blendshapes.Add(7.0);
		FVeskATLResponse Scanned = Held, Document = Held, Read = Held;
		const bool bScanned = VeskATLReply::TryScan(Text, Scanned);
		EXPECT_EQ(bScanned, Case.bScanned) << Case.Text;
		VeskATLReply::ReadDocument(Text, Document);
		EXPECT_EQ(Dump(Scanned), bScanned ? Dump(Document) : Dump(Held)) << Case.Text;
		// And through the reader every caller uses.
		JsonToATLResponse(Text, Read);
		EXPECT_EQ(Dump(Read), Dump(Document)) << Case.Text;
	}

	// Nesting as deep as the document allows is left to it.
	std::string Deep = Head + R"("x":)";
	for (int32 i = 0; i < FJsonSerializer::MaxDepth + 1; ++i)
	{
		Deep += "[";
	}
	FVeskATLResponse Unread;
	EXPECT_FALSE(VeskATLReply::TryScan(FString(UTF8_TO_TCHAR(Deep.c_str())), Unread));
}

TEST(VeskATLJson, GuestTokenReader)
{
	const struct
	{
		const TCHAR* Reply;
		const char* Token;
	} Cases[] = {
		{TEXT("{\"token\":\"abc\",\"other\":1}"), "abc"},
		{TEXT("{\"token\":12}"), "12"},
		{TEXT("{\"other\":\"abc\"}"), "before"},
		{TEXT("[\"token\"]"), "before"},
		{TEXT("<html>"), "before"},
		{TEXT("{\"token\":{}}"), "before"},
	};
	for (const auto& Case : Cases)
	{
		FString Token = TEXT("before");
		JsonToGuestToken(Case.Reply, Token);
		EXPECT_EQ(Utf8(Token), Case.Token) << Utf8(Case.Reply);
	}
}

// The upload's identity and the bone values are script fields like the rest.
TEST(VeskATLJson, IdentityAndBoneValueAreRegisteredFields)
{
	EXPECT_EQ(FVeskATLRequestParam::StaticStruct()->FindFieldByName(TEXT("ID"))->Type->GetStruct(), TBaseStructure<FGuid>::Get());
	EXPECT_EQ(FVeskIORequestData::StaticStruct()->FindFieldByName(TEXT("ID"))->Type->GetStruct(), TBaseStructure<FGuid>::Get());
	const FVeskField* Value = FVeskATLBones::StaticStruct()->FindFieldByName(TEXT("BoneValue"));
	ASSERT_NE(Value, nullptr);
	EXPECT_EQ(Value->Type->GetStruct(), TBaseStructure<FVector>::Get());
	FVeskATLBones Bone;
	Bone.BoneValue = FVector(1, 2, 3);
	const FVector* Read = static_cast<const FVector*>(FVeskATLBones::StaticStruct()->ContainerPtrToValuePtr(*Value, &Bone));
	EXPECT_EQ(*Read, FVector(1, 2, 3));
}
