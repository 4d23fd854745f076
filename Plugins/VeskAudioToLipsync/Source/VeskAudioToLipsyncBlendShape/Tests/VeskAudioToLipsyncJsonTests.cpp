// The lip-sync wire format: the request JSON byte for byte, its text forms,
// the multipart body, and what the response and token readers make of
// well-formed and malformed replies.
#include "VeskAudioToLipsyncBlendShape.h"
#include "VeskAudioToLipsyncJson.h"

#include "Misc/AssertionMacros.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	std::string Utf8(const FString& Text) { return std::string(TCHAR_TO_UTF8(*Text)); }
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
