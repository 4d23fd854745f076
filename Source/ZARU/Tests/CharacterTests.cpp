// The character spawned from its table rows, its pose row, and turning it
// with the mouse after a click.
#include "ZARUTestSupport.h"
#include "ZARU.h"
#include "Character/MetaHumanCharacter.h"
#include "Table/TableManage.h"
#include "Animation/PoseAsset.h"
#include "Animation/Skeleton.h"
#include "Engine/World.h"
#include "HAL/IConsoleManager.h"
#include "Materials/MaterialInstanceDynamic.h"
#include "Character/MetaHumanAnimInstance.h"
#include "Engine/SkeletalMesh.h"
#include "Content/VeskContent.h"
#include "Dom/JsonObject.h"

#include <gtest/gtest.h>

// Calls the assembly step as a character Blueprint's construction script would.
UCLASS()
class ATestMetaHumanCharacterBase : public AMetaHumanCharacterBase
{
	// A test-only class; its using declaration makes the assembly step callable from outside the
	// character.
	VESK_CLASS(ATestMetaHumanCharacterBase, AMetaHumanCharacterBase)
public:
	using AMetaHumanCharacterBase::MetaHumanConstruction;
};

IMPLEMENT_VESK_CLASS(ATestMetaHumanCharacterBase, "/Script/ZARUTests") {}

namespace
{
	// Starts the engine on a fresh project and hall map and runs one frame before each test body,
	// so that world and player controller are there to use.
	class ZARUCharacter : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Harness = MakeUnique<FVeskEngineTestHarness>(Project.Get(), TEXT("-Map=/Game/Maps/TestHallMap"));
			ASSERT_TRUE(Harness->Start());
			Harness->Frame(TestFrame);
		}

		// As the chat screen does: the row's class, then its ID.
		AMetaHumanCharacter* SpawnFromTable(int32 ID)
		{
			// The row supplies the class to spawn; without a row there is nothing to spawn and the
			// caller gets null.
			const FMetaHumanCharacterTable* Row = FTableManage::Get()->GetMetaHumanCharacterTable(DR_MetaHuman, ID);
			if (!Row)
			{
				return nullptr;
			}
			AMetaHumanCharacter* Character = Harness->GetWorld()->SpawnActor<AMetaHumanCharacter>(Row->HumanCharacter, FVector(100, 0, 0), FRotator(0, 180, 0));
			if (Character)
			{
				// Has to follow the spawn: a new character has the ID -1, and with that it finds
				// no table or pose row.
				Character->SetCharacterID(ID);
			}
			return Character;
		}

		FZARUTestProject Project;
		// Destroyed before Project, as members go in reverse order, so the engine never outlives
		// its files.
		TUniquePtr<FVeskEngineTestHarness> Harness;
	};
}

TEST_F(ZARUCharacter, SpawnedFromItsRowWithItsClassAndPose)
{
	AMetaHumanCharacter* Character = SpawnFromTable(0);
	ASSERT_NE(Character, nullptr);
	// The Blueprint class named in the row was spawned, not the native AMetaHumanCharacter behind
	// it.
	EXPECT_EQ(Character->GetClass()->GetName(), FString(TEXT("BP_MetaHuman_Ada_C")));
	EXPECT_TRUE(Character->IsA<AMetaHumanCharacter>());
	EXPECT_EQ(Character->GetCharacterID(), 0);

	const FPoseTable* Pose = Character->GetPoseTable();
	ASSERT_NE(Pose, nullptr);
	// The pose row holds soft references; they have to be loaded before their names can be
	// compared.
	USkeleton* Skeleton = Pose->Skeleton.LoadSynchronous();
	ASSERT_NE(Skeleton, nullptr);
	EXPECT_EQ(Skeleton->GetName(), FString(TEXT("Face_Skeleton")));
	UPoseAsset* PoseAsset = Pose->PoseAsset.LoadSynchronous();
	ASSERT_NE(PoseAsset, nullptr);
	EXPECT_EQ(PoseAsset->GetName(), FString(TEXT("Face_PoseAsset")));

	// Its parts hang below the body and the face.
	EXPECT_EQ(Character->GetFace()->GetAttachParent(), Character->GetMesh());
	// The hair hangs on the face and the face on the body, so moving the body carries both along.
	EXPECT_EQ(Character->GetHair()->GetAttachParent(), Character->GetFace());
	EXPECT_NE(Character->GetLODSync(), nullptr);
}

TEST_F(ZARUCharacter, RowLookupsByDecimalIdOnly)
{
	FTableManage* Tables = FTableManage::Get();
	EXPECT_NE(Tables->GetMetaHumanCharacterTable(DR_MetaHuman, 0), nullptr);
	// The table exists but has no row 7: the answer is null, the same as for an unknown table.
	EXPECT_EQ(Tables->GetMetaHumanCharacterTable(DR_MetaHuman, 7), nullptr);
	EXPECT_EQ(Tables->GetMetaHumanCharacterTable(TEXT("DR_Nothing"), 0), nullptr);
	// A row of another struct is no character row.
	EXPECT_EQ(Tables->GetMetaHumanCharacterTable(DR_Pose, 0), nullptr);
	// The same table and ID do work through the lookup for the matching struct, so the refusal
	// above came from the row's type.
	EXPECT_NE(Tables->GetPoseTable(DR_Pose, 0), nullptr);

	// A character left at its defaults has no row.
	AMetaHumanCharacter* Bare = Harness->GetWorld()->SpawnActor<AMetaHumanCharacter>();
	ASSERT_NE(Bare, nullptr);
	EXPECT_EQ(Bare->GetCharacterID(), -1);
	EXPECT_EQ(Bare->GetCharacterTable(), nullptr);
	EXPECT_EQ(Bare->GetPoseTable(), nullptr);
	// An ID without a row gives null just as the default -1 does; setting it is not refused.
	Bare->SetCharacterID(7);
	EXPECT_EQ(Bare->GetPoseTable(), nullptr);
}

TEST_F(ZARUCharacter, ClickThenMouseTurnsItUntilTheButtonIsReleased)
{
	AMetaHumanCharacter* Character = SpawnFromTable(0);
	ASSERT_NE(Character, nullptr);
	ATestZARUPlayerController* Controller = Cast<ATestZARUPlayerController>(Harness->GetPlayerController());
	// The test never sets a handler: the character already has the player controller as one after
	// spawning.
	EXPECT_EQ(Character->GetBrowseHandler(), Controller);
	// Gives the mouse a known starting position; later turns are measured from the last one.
	Controller->VeskSetMousePosition(400, 300);
	Harness->Frame(TestFrame);

	// Moving before any click turns nothing.
	Controller->VeskSetMousePosition(420, 300);
	Harness->Frame(TestFrame);
	EXPECT_EQ(Character->GetActorRotation().Yaw, 180.0);

	// The click happens with the mouse at 420, so the 20 pixels moved before it must not count
	// towards the turn.
	ASSERT_TRUE(Controller->VeskClickComponent(Character->GetCapsuleComponent()));
	EXPECT_EQ(Controller->GetRotateHelper().GetTarget(), Character);
	EXPECT_TRUE(Controller->GetRotateHelper().IsActive());
	Controller->VeskSetMousePosition(430, 305); // 10 px right
	Harness->Frame(TestFrame);
	// One degree per pixel, against the mouse: 10 to the right takes yaw from 180 to 170.
	EXPECT_EQ(Character->GetActorRotation().Yaw, 170.0);
	Controller->VeskSetMousePosition(425, 305);
	Harness->Frame(TestFrame);
	// Five pixels to the left turn it back by 5, measured from the last frame and not from the
	// click.
	EXPECT_EQ(Character->GetActorRotation().Yaw, 175.0);
	// The mouse also went 5 pixels down, which must not tilt the character.
	EXPECT_EQ(Character->GetActorRotation().Pitch, 0.0);

	// Releasing the button ends the turning, so the 75 pixels moved afterwards leave yaw at 175.
	Controller->InputKey(EKeys::LeftMouseButton, IE_Released);
	Harness->Frame(TestFrame);
	EXPECT_FALSE(Controller->GetRotateHelper().IsActive());
	Controller->VeskSetMousePosition(500, 305);
	Harness->Frame(TestFrame);
	EXPECT_EQ(Character->GetActorRotation().Yaw, 175.0);

	// A character whose handler is gone hands itself to nobody.
	Character->SetBrowseHandler(nullptr);
	Controller->InputKey(EKeys::LeftMouseButton, IE_Released);
	Harness->Frame(TestFrame);
	// Only the helper's state matters here, so the result of the click is not checked.
	Controller->VeskClickComponent(Character->GetCapsuleComponent());
	EXPECT_FALSE(Controller->GetRotateHelper().IsActive());
}

TEST_F(ZARUCharacter, HairLodFixCopiesOpacityOnlyWithoutStrands)
{
	AMetaHumanCharacter* Character = Harness->GetWorld()->SpawnActor<AMetaHumanCharacter>();
	ASSERT_NE(Character, nullptr);
	USkeletalMeshComponent* Face = Character->GetFace();
	// Made without a parent material, so a parameter that was never set reads as 0; the check with
	// strands on relies on that.
	UMaterialInstanceDynamic* Slot6 = UMaterialInstanceDynamic::Create(nullptr, Character);
	UMaterialInstanceDynamic* Slot10 = UMaterialInstanceDynamic::Create(nullptr, Character);
	Face->SetMaterial(6, Slot6);
	Face->SetMaterial(10, Slot10);
	// Two different values, so that a mix-up between the two parameters would show.
	Slot10->SetScalarParameterValue(TEXT("Opacity"), 0.25f);
	Slot10->SetScalarParameterValue(TEXT("OpacityRT"), 0.5f);

	// The test registers the variable itself and removes it at the end, because the console
	// manager is shared by the whole process.
	IConsoleVariable* Strands = IConsoleManager::Get().RegisterConsoleVariable(TEXT("r.HairStrands.Strands"), 1, TEXT("strand hair"));
	Strands->Set(1);
	Character->HairLODSetup();
	// With strands on, slot 6 keeps its 0 and nothing is copied from slot 10.
	EXPECT_EQ(Slot6->K2_GetScalarParameterValue(TEXT("Opacity")), 0.f);
	Strands->Set(0);
	// The setup reads the variable on each call, so the same character now gets the values of slot
	// 10.
	Character->HairLODSetup();
	EXPECT_EQ(Slot6->K2_GetScalarParameterValue(TEXT("Opacity")), 0.25f);
	EXPECT_EQ(Slot6->K2_GetScalarParameterValue(TEXT("OpacityRT")), 0.5f);
	IConsoleManager::Get().UnregisterConsoleObject(TEXT("r.HairStrands.Strands"));
}

TEST_F(ZARUCharacter, ConstructionFollowsTheBodyUnlessAPartAnimatesItself)
{
	ATestMetaHumanCharacterBase* Character = Harness->GetWorld()->SpawnActor<ATestMetaHumanCharacterBase>();
	ASSERT_NE(Character, nullptr);
	USkeletalMesh* PlainMesh = NewObject<USkeletalMesh>(Character);
	USkeletalMesh* PostProcessMesh = NewObject<USkeletalMesh>(Character);
	// Gives this mesh an animation of its own; a part that followed the body would lose it.
	PostProcessMesh->SetPostProcessAnimBlueprint(UMetaHumanAnimInstance::StaticClass());
	Character->GetFeet()->SetSkeletalMesh(PlainMesh);
	Character->GetTorso()->SetSkeletalMesh(PostProcessMesh);
	Character->GetLegs()->SetSkeletalMesh(PlainMesh);
	// The second way to opt out: the mesh is plain, but the component has an animation class.
	Character->GetLegs()->SetAnimInstanceClass(UMetaHumanBodyAnimInstance::StaticClass());
	// Has the same plain mesh as the feet, so only the rule for the face can explain a different
	// result.
	Character->GetFace()->SetSkeletalMesh(PlainMesh);

	// Called with no component first, which must neither fail nor affect the assembly step after
	// it.
	Character->EnableMasterPose(nullptr);
	Character->MetaHumanConstruction();
	EXPECT_EQ(Character->GetFeet()->GetLeaderPoseComponent(), Character->GetMesh());
	EXPECT_EQ(Character->GetTorso()->GetLeaderPoseComponent(), nullptr) << "its mesh has a post-process animation";
	EXPECT_EQ(Character->GetLegs()->GetLeaderPoseComponent(), nullptr) << "it has an animation class of its own";
	EXPECT_EQ(Character->GetFace()->GetLeaderPoseComponent(), nullptr) << "the face never follows the body";
}

TEST_F(ZARUCharacter, LiveRetargetSwitchesAndRestoresTheBodyAnimation)
{
	AMetaHumanCharacter* Character = Harness->GetWorld()->SpawnActor<AMetaHumanCharacter>();
	ASSERT_NE(Character, nullptr);
	USkeletalMeshComponent* Body = Character->GetMesh();
	// Set before any switch, as this is the class that has to come back at the end.
	Body->SetAnimInstanceClass(UMetaHumanBodyAnimInstance::StaticClass());

	// Not an anim instance class: nothing changes.
	Character->LiveRetargetSetup(TSubclassOf<UAnimInstance>(AActor::StaticClass()));
	EXPECT_EQ(Body->GetAnimClass(), UMetaHumanBodyAnimInstance::StaticClass());

	Character->bUseLiveRetargetMode = true;
	// Switching on must record the body's current class before replacing it, or there would be
	// nothing to restore.
	Character->LiveRetargetSetup(UMetaHumanFaceAnimInstance::StaticClass());
	EXPECT_EQ(Body->GetAnimClass(), UMetaHumanFaceAnimInstance::StaticClass());
	EXPECT_EQ(Body->GetAnimationMode(), EAnimationMode::AnimationBlueprint);

	Character->bUseLiveRetargetMode = false;
	// With the mode off, the class passed in is ignored and the recorded one returns.
	Character->LiveRetargetSetup(UMetaHumanFaceAnimInstance::StaticClass());
	EXPECT_EQ(Body->GetAnimClass(), UMetaHumanBodyAnimInstance::StaticClass()) << "the class from before the switch";
}

// Content sets the recorded body mode by name, as for every registered field.
TEST_F(ZARUCharacter, RecordedBodyModeIsARegisteredEnumField)
{
	// Looked up by name on the base class that declares it; the field then also works on objects
	// of derived classes.
	const FVeskField* Field = AMetaHumanCharacterBase::StaticClass()->FindFieldByName(TEXT("RetargetOrigBodyAnimMode"));
	ASSERT_NE(Field, nullptr);
	ASSERT_EQ(Field->Type->Kind, EVeskFieldKind::Enum);
	// The names must be those of the enumerators, because content refers to the values by them.
	EXPECT_EQ(Field->Type->GetEnum()->GetNameStringByValue(EAnimationMode::AnimationSingleNode), TEXT("AnimationSingleNode"));

	AMetaHumanCharacter* Character = Harness->GetWorld()->SpawnActor<AMetaHumanCharacter>();
	ASSERT_NE(Character, nullptr);
	// Finds the field's address inside this character and reads it anew on each call, so it sees
	// the change made through JSON.
	const auto Mode = [&] { return Field->Type->GetEnumValue(AMetaHumanCharacter::StaticClass()->ContainerPtrToValuePtr(*Field, Character)); };
	EXPECT_EQ(Mode(), EAnimationMode::AnimationBlueprint);
	const TSharedRef<FJsonObject> Json = MakeShared<FJsonObject>();
	Json->SetStringField(TEXT("RetargetOrigBodyAnimMode"), TEXT("AnimationCustomMode"));
	// Goes through the general property reader, using only the registered field and no setter of
	// the character.
	EXPECT_TRUE(FVeskPropertyJson::ReadStruct(AMetaHumanCharacter::StaticClass(), Character, *Json));
	EXPECT_EQ(Mode(), EAnimationMode::AnimationCustomMode);
}
