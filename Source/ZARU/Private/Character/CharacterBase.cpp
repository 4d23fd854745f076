/*
 * Sets up characters that can be clicked in a preview: one kind finds its table rows by
 * CharacterID, the other is put together from body, face and hair parts. Both hand their clicks to
 * the first player controller from BeginPlay on. For the assembled kind, MetaHumanConstruction
 * lets the body parts follow the main mesh and gives the face dynamic materials, which
 * HairLODSetup needs to find in place. Live retargeting swaps the main mesh's anim class and keeps
 * the earlier one in a member, so that it can be put back.
 */
#include "Character/CharacterBase.h"
#include "Character/MetaHumanCharacterBase.h"
#include "Character/MetaHumanCharacter.h"
#include "Character/MetaHumanAnimInstance.h"
#include "Table/TableManage.h"
#include "ZARU.h"
#include "Animation/AnimSequence.h"
#include "Engine/SkeletalMesh.h"
#include "Engine/World.h"
#include "GameFramework/PlayerController.h"
#include "HAL/IConsoleManager.h"
#include "Materials/MaterialInstanceDynamic.h"

namespace
{
	// Clicking a character hands it to the world's first player controller.
	void RegisterBrowseHandler(AVABPreviewCharacter* Character)
	{
		if (UWorld* World = Character->GetWorld())
		{
			// Read once at registration; a player controller that joins later isn't picked up by
			// this call.
			Character->SetBrowseHandler(World->GetFirstPlayerController());
		}
	}

	// Null gives false, so callers can pass a class getter's result unchecked.
	bool IsAnimClass(UClass* Class)
	{
		return Class && Class->IsChildOf(UAnimInstance::StaticClass());
	}
}

void ACharacterBase::BeginPlay()
{
	Super::BeginPlay();
	RegisterBrowseHandler(this);
}

void ACharacterBase::Tick(float DeltaSeconds)
{
	Super::Tick(DeltaSeconds);
}

// A CharacterID of -1 means that no character is set, and the table isn't asked. Callers have to
// expect null.
const FMetaHumanCharacterTable* ACharacterBase::GetCharacterTable() const
{
	if (CharacterID == -1)
	{
		return nullptr;
	}
	return FTableManage::Get()->GetMetaHumanCharacterTable(DR_MetaHuman, CharacterID);
}

// Takes two lookups: CharacterID leads to the character row, and that row's PoseID to the pose.
// Without a character row there is no pose either.
const FPoseTable* ACharacterBase::GetPoseTable() const
{
	const FMetaHumanCharacterTable* Row = GetCharacterTable();
	if (!Row)
	{
		return nullptr;
	}
	return FTableManage::Get()->GetPoseTable(DR_Pose, Row->PoseID);
}

IMPLEMENT_VESK_CLASS(ACharacterBase, "/Script/ZARU")
{
	VESK_CONFIG("Game");
	VESK_PROPERTY(CharacterID);
	VESK_FUNCTION(GetCharacterID);
	VESK_FUNCTION(SetCharacterID);
}

// The four body parts hang on the main mesh and the hair pieces on Face, so hair moves with the
// face and not merely with the body.
AMetaHumanCharacterBase::AMetaHumanCharacterBase()
{
	LODSync = CreateDefaultSubobject<ULODSyncComponent>(TEXT("LODSync"));
	Torso = CreateDefaultSubobject<USkeletalMeshComponent>(TEXT("Torso"));
	Torso->SetupAttachment(GetMesh());
	Feet = CreateDefaultSubobject<USkeletalMeshComponent>(TEXT("Feet"));
	Feet->SetupAttachment(GetMesh());
	Face = CreateDefaultSubobject<USkeletalMeshComponent>(TEXT("Face"));
	Face->SetupAttachment(GetMesh());
	Legs = CreateDefaultSubobject<USkeletalMeshComponent>(TEXT("Legs"));
	Legs->SetupAttachment(GetMesh());
	Eyebrows = CreateDefaultSubobject<UGroomComponent>(TEXT("Eyebrows"));
	Eyebrows->SetupAttachment(Face);
	Eyelashes = CreateDefaultSubobject<UGroomComponent>(TEXT("Eyelashes"));
	Eyelashes->SetupAttachment(Face);
	Beard = CreateDefaultSubobject<UGroomComponent>(TEXT("Beard"));
	Beard->SetupAttachment(Face);
	Mustache = CreateDefaultSubobject<UGroomComponent>(TEXT("Mustache"));
	Mustache->SetupAttachment(Face);
	Fuzz = CreateDefaultSubobject<UGroomComponent>(TEXT("Fuzz"));
	Fuzz->SetupAttachment(Face);
	Hair = CreateDefaultSubobject<UGroomComponent>(TEXT("Hair"));
	Hair->SetupAttachment(Face);
}

void AMetaHumanCharacterBase::BeginPlay()
{
	AVABPreviewCharacter::BeginPlay();
	RegisterBrowseHandler(this);
	HairLODSetup();
}

void AMetaHumanCharacterBase::Tick(float DeltaSeconds)
{
	Super::Tick(DeltaSeconds);
}

// The body parts need the main mesh as leader, hence the early return without it. Parts with no
// mesh asset are skipped one by one.
void AMetaHumanCharacterBase::MetaHumanConstruction()
{
	if (!GetMesh())
	{
		return;
	}
	EnableMasterPose(Feet);
	EnableMasterPose(Legs);
	EnableMasterPose(Torso);
	if (IsValid(Face) && Face->GetSkeletalMeshAsset())
	{
		// HairLODSetup casts the materials of slots 6 and 10 to dynamic instances and gives up if
		// either is something else, so both are created here.
		Face->CreateDynamicMaterialInstance(6);
		Face->CreateDynamicMaterialInstance(10);
	}
}

// Makes a part copy the main mesh's pose. A part that animates itself, through its mesh's
// post-process blueprint or its own anim class, is left alone, as following a leader would replace
// its own pose.
void AMetaHumanCharacterBase::EnableMasterPose(USkeletalMeshComponent* InSkeletalMeshComponent)
{
	if (!InSkeletalMeshComponent || !InSkeletalMeshComponent->GetSkeletalMeshAsset())
	{
		return;
	}
	if (IsAnimClass(InSkeletalMeshComponent->GetSkeletalMeshAsset()->GetPostProcessAnimBlueprint()))
	{
		return;
	}
	if (IsAnimClass(InSkeletalMeshComponent->GetAnimClass()))
	{
		return;
	}
	InSkeletalMeshComponent->SetLeaderPoseComponent(GetMesh(), false, false);
}

// Acts only when strand hair is off. A console variable that doesn't exist counts as 0, so the
// opacities are copied then too; a value of 1 returns at once.
void AMetaHumanCharacterBase::HairLODSetup()
{
	const IConsoleVariable* Strands = IConsoleManager::Get().FindConsoleVariable(TEXT("r.HairStrands.Strands"));
	if ((Strands ? Strands->GetInt() : 0) != 0)
	{
		return;
	}
	if (!Face)
	{
		return;
	}
	// Slot 10 supplies both opacity values and slot 6 receives them; swapping the numbers would
	// reverse the copy.
	UMaterialInstanceDynamic* Source = Cast<UMaterialInstanceDynamic>(Face->GetMaterial(10));
	UMaterialInstanceDynamic* Target = Cast<UMaterialInstanceDynamic>(Face->GetMaterial(6));
	if (!Source || !Target)
	{
		return;
	}
	Target->SetScalarParameterValue(TEXT("Opacity"), Source->K2_GetScalarParameterValue(TEXT("Opacity")));
	Target->SetScalarParameterValue(TEXT("OpacityRT"), Source->K2_GetScalarParameterValue(TEXT("OpacityRT")));
}

// Puts the new anim class on the main mesh when bUseLiveRetargetMode is set, and otherwise returns
// the mesh to the remembered class. An invalid class changes nothing, even when switching back.
void AMetaHumanCharacterBase::LiveRetargetSetup(TSubclassOf<UAnimInstance> InNewAnimInstance)
{
	UClass* NewClass = InNewAnimInstance.Get();
	USkeletalMeshComponent* Body = GetMesh();
	if (!IsAnimClass(NewClass) || !Body)
	{
		return;
	}
	RetargetOrigBodyAnimMode = Body->GetAnimationMode();
	// Keeps a repeated call from remembering the retarget class as the original. With class A
	// running, a call with N stores A; a second call with N finds N on the body and leaves A
	// stored.
	if (Body->GetAnimClass() && Body->GetAnimClass() != NewClass)
	{
		RetargetOrigAnimClass = Body->GetAnimClass();
	}
	if (bUseLiveRetargetMode)
	{
		Body->SetAnimationMode(EAnimationMode::AnimationBlueprint);
		Body->SetAnimInstanceClass(NewClass);
		return;
	}
	Body->SetAnimationMode(RetargetOrigBodyAnimMode);
	// An anim class matters only in blueprint mode; in other modes restoring the mode is enough.
	if (RetargetOrigBodyAnimMode != EAnimationMode::AnimationBlueprint)
	{
		return;
	}
	// If no original class was ever stored, the mesh ends up with none.
	Body->SetAnimInstanceClass(IsAnimClass(RetargetOrigAnimClass.Get()) ? RetargetOrigAnimClass.Get() : nullptr);
}

void AMetaHumanCharacterBase::SetUpdateAnimationInEditor(bool bEnable)
{
	if (!GetRootComponent())
	{
		return;
	}
	TArray<USceneComponent*> Children;
	// The search goes down through all levels, so parts attached below the main mesh are reached.
	// The root itself isn't among its children.
	GetRootComponent()->GetChildrenComponents(true, Children);
	for (USceneComponent* Child : Children)
	{
		if (USkeletalMeshComponent* MeshComponent = Cast<USkeletalMeshComponent>(Child))
		{
			MeshComponent->SetUpdateAnimationInEditor(bEnable);
		}
	}
}

IMPLEMENT_VESK_CLASS(AMetaHumanCharacterBase, "/Script/ZARU")
{
	VESK_CONFIG("Game");
	VESK_PROPERTY(Torso);
	VESK_PROPERTY(Feet);
	VESK_PROPERTY(Face);
	VESK_PROPERTY(Legs);
	VESK_PROPERTY(Eyebrows);
	VESK_PROPERTY(Eyelashes);
	VESK_PROPERTY(Beard);
	VESK_PROPERTY(Mustache);
	VESK_PROPERTY(Fuzz);
	VESK_PROPERTY(Hair);
	VESK_PROPERTY(LODSync);
	VESK_PROPERTY(RetargetOrigBodyAnimMode);
	VESK_PROPERTY(RetargetOrigAnimClass);
	VESK_PROPERTY(bUseLiveRetargetMode);
	VESK_FUNCTION(EnableMasterPose);
	VESK_FUNCTION(HairLODSetup);
	VESK_FUNCTION(LiveRetargetSetup);
	VESK_FUNCTION(MetaHumanConstruction);
	VESK_FUNCTION(SetUpdateAnimationInEditor);
}

IMPLEMENT_VESK_CLASS(UMetaHumanAnimInstance, "/Script/ZARU") {}
IMPLEMENT_VESK_CLASS(UMetaHumanBodyAnimInstance, "/Script/ZARU") {}

// Both properties are written by AMetaHumanCharacter: PlaySession sets them and OnEndAnimation
// resets them.
IMPLEMENT_VESK_CLASS(UMetaHumanFaceAnimInstance, "/Script/ZARU")
{
	VESK_PROPERTY(AnimationCache);
	VESK_PROPERTY(bPlayAnimationCache);
}
