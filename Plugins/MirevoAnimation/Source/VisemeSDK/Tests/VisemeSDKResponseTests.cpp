// ParseContentString of the lip-sync response object: what it keeps and what
// it rejects.
#include "VisemeSDKResponse.h"

#include "FaceFixture.h"

#include <gtest/gtest.h>

namespace
{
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
	EXPECT_DOUBLE_EQ(Response.Frames[2].Time, 2.0 / 30);
	EXPECT_EQ(Response.Frames[3].Blendshapes[0], 120.f);
	EXPECT_EQ(Response.Frames[3].Bones[2], FVector(0, -6, 1));
	EXPECT_FALSE(Response.IsBinaryContent());
}

TEST(VisemeSDKATLResponse, AcceptsAndRejects)
{
	const std::string Frames = R"("frames":[{"timesec":0,"blendshapes":[1,2]},{"blendshapes":[1]}])";
	const std::string Names = R"("blendShapesNames":["a","b"])";
	const struct
	{
		std::string Text;
		bool bAccepted;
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
			EXPECT_EQ(std::string(TCHAR_TO_UTF8(*Response.Error)), "Invalid ATL response json: " + Case.Text);
		}
	}
}

TEST(VisemeSDKATLResponse, FramesAndBonesAsTheyCome)
{
	const FVisemeSDKATLResponse Response = Parse(R"({"version":"1","platform":"p","fps":30,"blendShapesNames":["a"],"bonesNames":["x","y","z"],
		"frames":[{"blendshapes":[12.3456789],"bones":[{"eul":[1,2]},{"eul":[1,2,3,4]},{"no":1},5]}, 7, {"timesec":"soon","blendshapes":[1]}]})");
	EXPECT_TRUE(Response.bSuccess);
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
	EXPECT_EQ(Twice.Frames.Num(), 10);
}
