// The one anim graph the stand-in evaluates: play the sequence a property names.
#include "Animation/AnimInstance.h"
#include "Animation/AnimSequence.h"
#include "Content/VeskContent.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>

namespace
{
	// Native parent of the blueprint class the test loads. The graph refers to these two
	// properties by name, so the names registered below must match the strings in the JSON.
	class UTestFaceAnim : public UAnimInstance
	{
		VESK_CLASS(UTestFaceAnim, UAnimInstance)
	public:
		UAnimSequence* AnimationCache = nullptr;
		bool bPlayAnimationCache = false;
	};
}

IMPLEMENT_VESK_CLASS(UTestFaceAnim, "/Script/EngineFrameworkTests")
{
	VESK_PROPERTY(AnimationCache);
	VESK_PROPERTY(bPlayAnimationCache);
}

TEST(AnimInstance, PlaysTheSequenceItsGraphNamesWhileTheFlagIsSet)
{
	// mkdtemp writes the chosen name over the X characters, so this must be a writable array. The
	// same array later names the directory to remove.
	char Template[] = "/tmp/vesk-anim-XXXXXX";
	ASSERT_NE(mkdtemp(Template), nullptr);
	const FString Dir = FString(UTF8_TO_TCHAR(Template)) + TEXT("/");
	// The file has to be in place before the load: /Game/Anim/ABP_Face is looked up as
	// Content/Anim/ABP_Face.json under the project directory, and the _C suffix names its class.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(
		TEXT("{\"Type\":\"Blueprint\",\"ParentClass\":\"/Script/EngineFrameworkTests.TestFaceAnim\",")
		TEXT("\"AnimGraph\":{\"Sequence\":\"AnimationCache\",\"PlayWhile\":\"bPlayAnimationCache\"}}"),
		*(Dir + TEXT("Content/Anim/ABP_Face.json"))));
	FPaths::SetProjectDirForTesting(Dir);
	FVeskContent::Install();
	UClass* Class = LoadClass<UAnimInstance>(nullptr, TEXT("/Game/Anim/ABP_Face.ABP_Face_C"));
	ASSERT_NE(Class, nullptr);

	// Built from the loaded class but held as its native parent, so the test can set the
	// properties directly.
	UTestFaceAnim* Anim = NewObject<UTestFaceAnim>(GetTransientPackage(), Class);
	Anim->AddToRoot();
	UAnimSequence* First = NewObject<UAnimSequence>();
	First->SequenceLength = 1.f;
	UAnimSequence* Second = NewObject<UAnimSequence>();
	Second->SequenceLength = 2.f;

	Anim->AnimationCache = First;
	Anim->VeskUpdate(0.25f);
	EXPECT_EQ(Anim->VeskGetPlayingSequence(), nullptr); // the flag is off
	Anim->bPlayAnimationCache = true;
	Anim->VeskUpdate(0.25f);
	EXPECT_EQ(Anim->VeskGetPlayingSequence(), First);
	// The update that starts a sequence does not advance it, so its 0.25 seconds are not counted.
	EXPECT_FLOAT_EQ(Anim->VeskGetPlayTime(), 0.f);
	Anim->VeskUpdate(0.25f);
	Anim->VeskUpdate(0.5f);
	Anim->VeskUpdate(0.5f);
	// 0.25 + 0.5 + 0.5 = 1.25 is clamped to the sequence's length of 1.
	EXPECT_FLOAT_EQ(Anim->VeskGetPlayTime(), 1.f); // held at its end
	EXPECT_FLOAT_EQ(Anim->GetCurveValue(TEXT("CTRL_Expressions_Jaw_Open")), 0.f);

	// Another sequence starts from its beginning; clearing the flag stops it.
	Anim->AnimationCache = Second;
	Anim->VeskUpdate(0.25f);
	EXPECT_EQ(Anim->VeskGetPlayingSequence(), Second);
	EXPECT_FLOAT_EQ(Anim->VeskGetPlayTime(), 0.f);
	Anim->bPlayAnimationCache = false;
	Anim->VeskUpdate(0.25f);
	EXPECT_EQ(Anim->VeskGetPlayingSequence(), nullptr);
	EXPECT_TRUE(Anim->VeskGetCurveValues().IsEmpty());

	// A native anim instance has no graph.
	UTestFaceAnim* Native = NewObject<UTestFaceAnim>();
	Native->AnimationCache = First;
	Native->bPlayAnimationCache = true;
	Native->VeskUpdate(0.25f);
	EXPECT_EQ(Native->VeskGetPlayingSequence(), nullptr);

	Anim->RemoveFromRoot();
	// The project directory outlives this test, so it is reset before the temporary directory
	// goes.
	FPaths::SetProjectDirForTesting(FString());
	std::error_code Error;
	std::filesystem::remove_all(Template, Error);
}
