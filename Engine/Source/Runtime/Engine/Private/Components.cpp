/*
 * Implements the component life cycle, attachment and transforms, material lookup, and the
 * animation that runs on skeletal meshes. A component joins its owning actor, registers, begins
 * and ends play, and is destroyed, with flags that keep these steps from running twice. Scene
 * components store only relative transforms and derive world values by walking up AttachParent on
 * each query. A skeletal mesh component creates an anim instance inside itself and updates it from
 * its tick. That instance reads its graph from the asset JSON of its Blueprint class and publishes
 * the playing sequence, its time and the curve values.
 */
#include "Components/ActorComponent.h"
#include "Components/AudioComponent.h"
#include "Components/SceneComponent.h"
#include "Components/PrimitiveComponent.h"
#include "Components/CapsuleComponent.h"
#include "Components/SkeletalMeshComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Camera/CameraComponent.h"
#include "GameFramework/SpringArmComponent.h"
#include "GameFramework/CharacterMovementComponent.h"
#include "GameFramework/Actor.h"
#include "GroomComponent.h"
#include "LODSyncComponent.h"
#include "Materials/MaterialInstanceDynamic.h"
#include "Engine/SkeletalMesh.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "Animation/AnimInstance.h"
#include "Animation/AnimSequence.h"
#include "Content/VeskContent.h"
#include "Engine/EngineLogs.h"

// ---------------------------------------------------------------------------
// UActorComponent

UActorComponent::UActorComponent()
{
	// Components made with an actor as (indirect) outer belong to it in the
	// order they were made; default objects belong to nobody.
	if (!HasAnyFlags(RF_ClassDefaultObject))
	{
		if (AActor* Owner = GetOwner(); Owner && !Owner->HasAnyFlags(RF_ClassDefaultObject))
		{
			Owner->AddOwnedComponent(this);
		}
	}
}

// Searches the whole outer chain, so a component nested inside another component still finds the
// actor above both.
AActor* UActorComponent::GetOwner() const
{
	return GetTypedOuter<AActor>();
}

UWorld* UActorComponent::GetWorld() const
{
	AActor* Owner = GetOwner();
	if (UWorld* World = Owner ? Owner->GetWorld() : nullptr)
	{
		return World;
	}
	// Reached when there is no owner or the owner has no world; only RegisterComponentWithWorld
	// fills this field.
	return RegisteredWorld.Get();
}

// Unlike RegisterComponent, this neither adds the component to an owner nor starts play, so the
// caller has to dispatch BeginPlay itself. A null world leaves the component unregistered.
void UActorComponent::RegisterComponentWithWorld(UWorld* InWorld)
{
	if (bRegistered || !InWorld)
	{
		return;
	}
	RegisteredWorld = InWorld;
	bRegistered = true;
	OnRegister();
}

void UActorComponent::RegisterComponent()
{
	if (bRegistered)
	{
		return;
	}
	AActor* Owner = GetOwner();
	if (Owner)
	{
		Owner->AddOwnedComponent(this);
	}
	// Set before OnRegister, so a nested register call made from an override returns at once
	// instead of recursing.
	bRegistered = true;
	OnRegister();
	// A component registered after its actor began play has missed the actor's own start, so it
	// catches up here. Initialization comes before BeginPlay, and both come after OnRegister.
	if (Owner && Owner->HasActorBegunPlay() && !bHasBegunPlay)
	{
		InitializeComponent();
		VeskDispatchBeginPlay();
	}
}

void UActorComponent::UnregisterComponent()
{
	if (bRegistered)
	{
		bRegistered = false;
		OnUnregister();
	}
}

// Tears down in the reverse order of start-up: end play, unregister, leave the owner, then mark as
// garbage. EndPlay therefore still runs on a registered component that its owner knows. A second
// call stops at the garbage check.
void UActorComponent::DestroyComponent(bool bPromoteChildren)
{
	if (IsGarbage())
	{
		return;
	}
	if (bHasBegunPlay)
	{
		VeskDispatchEndPlay(EEndPlayReason::Destroyed);
	}
	UnregisterComponent();
	if (AActor* Owner = GetOwner())
	{
		Owner->RemoveOwnedComponent(this);
	}
	MarkAsGarbage();
}

void UActorComponent::BeginPlay()
{
	bHasBegunPlay = true;
}

void UActorComponent::TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction)
{
}

void UActorComponent::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	bHasBegunPlay = false;
}

void UActorComponent::VeskDispatchBeginPlay()
{
	if (!bHasBegunPlay)
	{
		BeginPlay();
		// Set again after the call, so that a subclass whose BeginPlay skips Super is still
		// recorded as begun and will get its EndPlay.
		bHasBegunPlay = true;
	}
}

void UActorComponent::VeskDispatchEndPlay(EEndPlayReason::Type Reason)
{
	if (bHasBegunPlay)
	{
		EndPlay(Reason);
		bHasBegunPlay = false;
	}
}

IMPLEMENT_VESK_CLASS(UActorComponent, "/Script/Engine") {}

// ---------------------------------------------------------------------------
// USceneComponent

USceneComponent::USceneComponent() = default;

// Moves this component from its old parent's child list to the new one, keeping both directions of
// the link in step. A null parent detaches. The relative transform is not touched, so the world
// position changes with the parent.
void USceneComponent::SetupAttachment(USceneComponent* InParent, FName InSocketName)
{
	// A component that was its own parent would make the world transform getters recurse without
	// end.
	if (InParent == this)
	{
		return;
	}
	if (AttachParent)
	{
		AttachParent->AttachChildren.Remove(this);
	}
	AttachParent = InParent;
	AttachSocketName = InSocketName;
	if (InParent)
	{
		InParent->AttachChildren.Add(this);
	}
}

// Appends to Children without clearing it. With descendants included the order is depth first,
// each child directly followed by its own subtree.
void USceneComponent::GetChildrenComponents(bool bIncludeAllDescendants, TArray<USceneComponent*>& Children) const
{
	for (USceneComponent* Child : AttachChildren)
	{
		if (!Child)
		{
			continue;
		}
		Children.Add(Child);
		if (bIncludeAllDescendants)
		{
			Child->GetChildrenComponents(true, Children);
		}
	}
}

void USceneComponent::SetRelativeLocation(FVector NewLocation, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	RelativeLocation = NewLocation;
}

void USceneComponent::SetRelativeRotation(FRotator NewRotation, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	RelativeRotation = NewRotation;
}

void USceneComponent::SetRelativeTransform(const FTransform& NewTransform, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	RelativeLocation = NewTransform.GetLocation();
	RelativeRotation = VeskQuatToRotator(NewTransform.GetRotation());
	RelativeScale3D = NewTransform.GetScale3D();
}

FVector USceneComponent::GetComponentLocation() const
{
	if (!AttachParent)
	{
		return RelativeLocation;
	}
	// The offset is scaled, then rotated, then moved by the parent. With a parent at (100,0,0),
	// scale 2 and yaw 90, a relative location of (10,0,0) becomes (20,0,0), then (0,20,0), and
	// ends at (100,20,0).
	const FVector ParentScale = AttachParent->GetComponentScale();
	return AttachParent->GetComponentLocation() + VeskRotateVector(AttachParent->GetComponentQuat(), RelativeLocation * ParentScale);
}

FQuat USceneComponent::GetComponentQuat() const
{
	if (!AttachParent)
	{
		return RelativeRotation.Quaternion();
	}
	// The parent's rotation stands on the left, so the component's own rotation applies first.
	// SetWorldRotation relies on this order.
	return AttachParent->GetComponentQuat() * RelativeRotation.Quaternion();
}

FRotator USceneComponent::GetComponentRotation() const
{
	// Without a parent the rotation is returned exactly as it was set.
	return AttachParent ? VeskQuatToRotator(GetComponentQuat()) : RelativeRotation;
}

FVector USceneComponent::GetComponentScale() const
{
	// Scales multiply axis by axis up the chain and ignore rotation between parent and child.
	return AttachParent ? AttachParent->GetComponentScale() * RelativeScale3D : RelativeScale3D;
}

// Solves GetComponentLocation for the relative location by undoing its steps backwards. With the
// parent at (100,0,0), scale 2 and yaw 90, a target of (100,20,0) gives the offset (0,20,0),
// unrotated (20,0,0), and a relative location of (10,0,0).
void USceneComponent::SetWorldLocation(FVector NewLocation, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	if (!AttachParent)
	{
		RelativeLocation = NewLocation;
		return;
	}
	const FQuat ParentQuat = AttachParent->GetComponentQuat();
	// Negating X, Y and Z gives the conjugate, which is the inverse only for a unit quaternion.
	const FQuat Inverse(-ParentQuat.X, -ParentQuat.Y, -ParentQuat.Z, ParentQuat.W);
	const FVector Local = VeskRotateVector(Inverse, NewLocation - AttachParent->GetComponentLocation());
	const FVector S = AttachParent->GetComponentScale();
	// An axis with zero parent scale cannot be reached by any relative value, so it is set to 0
	// rather than divided by zero.
	RelativeLocation = FVector(S.X != 0 ? Local.X / S.X : 0, S.Y != 0 ? Local.Y / S.Y : 0, S.Z != 0 ? Local.Z / S.Z : 0);
}

void USceneComponent::SetWorldRotation(FRotator NewRotation, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	if (!AttachParent)
	{
		RelativeRotation = NewRotation;
		return;
	}
	const FQuat ParentQuat = AttachParent->GetComponentQuat();
	const FQuat Inverse(-ParentQuat.X, -ParentQuat.Y, -ParentQuat.Z, ParentQuat.W);
	// Multiplying the parent's inverse from the left cancels the parent when GetComponentQuat
	// later multiplies it back on.
	RelativeRotation = VeskQuatToRotator(Inverse * NewRotation.Quaternion());
}

void USceneComponent::SetVisibility(bool bNewVisibility, bool bPropagateToChildren)
{
	bVisible = bNewVisibility;
	if (bPropagateToChildren)
	{
		for (USceneComponent* Child : AttachChildren)
		{
			if (Child)
			{
				// Passes true on, so the whole subtree follows and not just the direct children.
				Child->SetVisibility(bNewVisibility, true);
			}
		}
	}
}

IMPLEMENT_VESK_CLASS(UAudioComponent, "/Script/Engine")
{
	VESK_PROPERTY(VolumeMultiplier);
}

IMPLEMENT_VESK_CLASS(USceneComponent, "/Script/Engine")
{
	VESK_PROPERTY(AttachParent);
	VESK_PROPERTY(AttachChildren);
}

// ---------------------------------------------------------------------------
// UPrimitiveComponent and the mesh components

UMaterialInterface* UPrimitiveComponent::GetMaterial(int32 ElementIndex) const
{
	return OverrideMaterials.IsValidIndex(ElementIndex) ? OverrideMaterials[ElementIndex] : nullptr;
}

// Grows the override list when needed. Setting index 2 on an empty list makes three slots, with 0
// and 1 left null; the mesh components treat a null slot as no override. Negative indices are
// ignored.
void UPrimitiveComponent::SetMaterial(int32 ElementIndex, UMaterialInterface* Material)
{
	if (ElementIndex < 0)
	{
		return;
	}
	if (OverrideMaterials.Num() <= ElementIndex)
	{
		OverrideMaterials.SetNum(ElementIndex + 1);
	}
	OverrideMaterials[ElementIndex] = Material;
}

// Without a source the material now in the slot is used, and with neither the result is null. The
// new instance goes into the slot as an override.
UMaterialInstanceDynamic* UPrimitiveComponent::CreateDynamicMaterialInstance(int32 ElementIndex, UMaterialInterface* SourceMaterial, FName OptionalName)
{
	UMaterialInterface* Current = GetMaterial(ElementIndex);
	if (!SourceMaterial)
	{
		SourceMaterial = Current;
	}
	if (!SourceMaterial)
	{
		return nullptr;
	}
	// Reuses the slot's instance when it is also the source. A repeated call without a source
	// therefore returns the same instance instead of stacking a new one on top of the old.
	if (UMaterialInstanceDynamic* Existing = Cast<UMaterialInstanceDynamic>(Current); Existing && Existing == SourceMaterial)
	{
		return Existing;
	}
	UMaterialInstanceDynamic* Instance = UMaterialInstanceDynamic::Create(SourceMaterial, this, OptionalName);
	SetMaterial(ElementIndex, Instance);
	return Instance;
}

void UPrimitiveComponent::DispatchOnClicked(FKey ButtonClicked)
{
	OnClicked.Broadcast(this, ButtonClicked);
}

IMPLEMENT_VESK_CLASS(UPrimitiveComponent, "/Script/Engine")
{
	VESK_PROPERTY(OverrideMaterials);
}

IMPLEMENT_VESK_CLASS(UShapeComponent, "/Script/Engine") {}
IMPLEMENT_VESK_CLASS(UCapsuleComponent, "/Script/Engine") {}

void USkinnedMeshComponent::SetLeaderPoseComponent(USkinnedMeshComponent* NewLeaderBoneComponent, bool bForceUpdate, bool bInFollowerShouldTickPose)
{
	LeaderPoseComponent = NewLeaderBoneComponent;
	bFollowerShouldTickPose = bInFollowerShouldTickPose;
}

UMaterialInterface* USkinnedMeshComponent::GetMaterial(int32 ElementIndex) const
{
	// An override wins. An empty override slot falls through to the mesh's own material at the
	// same index, and to null when there is no mesh or no such index.
	if (UMaterialInterface* Override = Super::GetMaterial(ElementIndex))
	{
		return Override;
	}
	return SkeletalMesh && SkeletalMesh->Materials.IsValidIndex(ElementIndex) ? SkeletalMesh->Materials[ElementIndex] : nullptr;
}

IMPLEMENT_VESK_CLASS(USkinnedMeshComponent, "/Script/Engine")
{
	VESK_PROPERTY(SkeletalMesh);
}

USkeletalMeshComponent::USkeletalMeshComponent()
{
	PrimaryComponentTick.bCanEverTick = true;
}

void USkeletalMeshComponent::SetSkeletalMesh(USkeletalMesh* NewMesh, bool bReinitPose)
{
	// Override materials stay in place, so they apply to the new mesh by the same indices.
	SkeletalMesh = NewMesh;
	if (bReinitPose)
	{
		++VeskPoseInitCount;
	}
}

void USkeletalMeshComponent::SetAnimationMode(EAnimationMode::Type InAnimationMode, bool bForceInitAnimScriptInstance)
{
	if (AnimationMode == InAnimationMode)
	{
		return;
	}
	AnimationMode = InAnimationMode;
	// Leaving Blueprint mode drops the anim instance, and returning to it builds a fresh one, so
	// state held in the old instance is lost.
	if (AnimationMode != EAnimationMode::AnimationBlueprint)
	{
		AnimScriptInstance = nullptr;
	}
	else
	{
		InitAnim(true);
	}
}

// A class that is not an anim instance class is refused and the current one stays. Null is
// accepted and removes the running instance. Outside Blueprint mode only the class is stored, and
// SetAnimationMode builds the instance later.
void USkeletalMeshComponent::SetAnimInstanceClass(UClass* NewClass)
{
	if (NewClass && !NewClass->IsChildOf(UAnimInstance::StaticClass()))
	{
		return;
	}
	AnimClass = NewClass;
	InitAnim(true);
}

// Builds the anim instance from AnimClass. An existing instance of exactly that class is kept
// unless a rebuild is forced. A null or abstract class leaves the component without an instance.
void USkeletalMeshComponent::InitAnim(bool bForceReinit)
{
	if (AnimationMode != EAnimationMode::AnimationBlueprint || HasAnyFlags(RF_ClassDefaultObject))
	{
		return;
	}
	if (AnimScriptInstance && !bForceReinit && AnimScriptInstance->GetClass() == AnimClass.Get())
	{
		return;
	}
	AnimScriptInstance = nullptr;
	if (UClass* Class = AnimClass.Get(); Class && !Class->HasAnyClassFlags(CLASS_Abstract))
	{
		// The component has to be the outer, because the instance finds its component and its
		// world through GetOuter.
		AnimScriptInstance = NewObject<UAnimInstance>(this, Class);
		// Asset defaults are applied before VeskInitialize, so NativeInitializeAnimation already
		// sees the Blueprint's values.
		UBlueprintGeneratedClass::InitializeInstance(AnimScriptInstance);
		AnimScriptInstance->VeskInitialize();
	}
}

void USkeletalMeshComponent::BeginPlay()
{
	Super::BeginPlay();
	// Covers an AnimClass that was stored without going through SetAnimInstanceClass, which would
	// have built the instance already.
	if (!AnimScriptInstance)
	{
		InitAnim(false);
	}
}

void USkeletalMeshComponent::TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction)
{
	Super::TickComponent(DeltaTime, TickType, ThisTickFunction);
	if (AnimScriptInstance)
	{
		AnimScriptInstance->VeskUpdate(DeltaTime);
	}
}

IMPLEMENT_VESK_CLASS(USkeletalMeshComponent, "/Script/Engine")
{
	VESK_PROPERTY(AnimClass);
	VESK_PROPERTY(AnimScriptInstance);
}

UMaterialInterface* UStaticMeshComponent::GetMaterial(int32 ElementIndex) const
{
	// Same lookup as on skinned meshes: the override first, then the static mesh's own material,
	// then null.
	if (UMaterialInterface* Override = Super::GetMaterial(ElementIndex))
	{
		return Override;
	}
	return StaticMesh && StaticMesh->Materials.IsValidIndex(ElementIndex) ? StaticMesh->Materials[ElementIndex] : nullptr;
}

IMPLEMENT_VESK_CLASS(UStaticMeshComponent, "/Script/Engine")
{
	VESK_PROPERTY(StaticMesh);
}

IMPLEMENT_VESK_CLASS(UCameraComponent, "/Script/Engine") {}
const FName USpringArmComponent::SocketName(TEXT("SpringEndpoint"));
IMPLEMENT_VESK_CLASS(USpringArmComponent, "/Script/Engine") {}
IMPLEMENT_VESK_CLASS(UCharacterMovementComponent, "/Script/Engine") {}
IMPLEMENT_VESK_CLASS(UGroomAsset, "/Script/HairStrandsCore") {}
IMPLEMENT_VESK_CLASS(UGroomComponent, "/Script/HairStrandsCore")
{
	VESK_PROPERTY(GroomAsset);
}
IMPLEMENT_VESK_CLASS(ULODSyncComponent, "/Script/Engine") {}

// ---------------------------------------------------------------------------
// Assets and materials

IMPLEMENT_VESK_CLASS(USkeletalMesh, "/Script/Engine")
{
	VESK_PROPERTY(Materials);
	VESK_PROPERTY(PostProcessAnimBlueprint);
}

IMPLEMENT_VESK_CLASS(UStaticMesh, "/Script/Engine")
{
	VESK_PROPERTY(Materials);
}

// OutValue is written only on success, so a caller keeps its own default when the parameter is
// missing.
bool UMaterialInterface::GetScalarParameterValue(FName ParameterName, float& OutValue) const
{
	if (const float* Found = ScalarParameters.Find(ParameterName))
	{
		OutValue = *Found;
		return true;
	}
	return false;
}

IMPLEMENT_VESK_CLASS(UMaterialInterface, "/Script/Engine")
{
	VESK_PROPERTY(ScalarParameters);
}
IMPLEMENT_VESK_CLASS(UMaterial, "/Script/Engine") {}

UMaterialInstanceDynamic* UMaterialInstanceDynamic::Create(UMaterialInterface* ParentMaterial, UObject* InOuter, FName Name)
{
	// Without an outer the instance is created in the transient package.
	UMaterialInstanceDynamic* Instance = NewObject<UMaterialInstanceDynamic>(InOuter ? InOuter : GetTransientPackage(), UMaterialInstanceDynamic::StaticClass(), Name);
	Instance->Parent = ParentMaterial;
	return Instance;
}

bool UMaterialInstanceDynamic::GetScalarParameterValue(FName ParameterName, float& OutValue) const
{
	if (Super::GetScalarParameterValue(ParameterName, OutValue))
	{
		return true;
	}
	// The instance's own values hide the parent's, and a miss is passed up through the parents.
	// The check against this stops an instance that is its own parent from calling itself forever.
	return Parent && Parent != this && Parent->GetScalarParameterValue(ParameterName, OutValue);
}

float UMaterialInstanceDynamic::K2_GetScalarParameterValue(FName ParameterName) const
{
	// Stays 0 when no material in the chain has the parameter, so callers cannot tell a missing
	// value from a real 0.
	float Value = 0.f;
	GetScalarParameterValue(ParameterName, Value);
	return Value;
}

IMPLEMENT_VESK_CLASS(UMaterialInstanceDynamic, "/Script/Engine")
{
	VESK_PROPERTY(Parent);
}

// ---------------------------------------------------------------------------
// UAnimInstance

USkeletalMeshComponent* UAnimInstance::GetSkelMeshComponent() const
{
	return Cast<USkeletalMeshComponent>(GetOuter());
}

UWorld* UAnimInstance::GetWorld() const
{
	USkeletalMeshComponent* Component = GetSkelMeshComponent();
	return Component ? Component->GetWorld() : nullptr;
}

void UAnimInstance::VeskInitialize()
{
	NativeInitializeAnimation();
}

void UAnimInstance::VeskUpdate(float DeltaSeconds)
{
	++NumUpdates;
	// Native code runs first, so the fields that the graph reads below already hold this frame's
	// values.
	NativeUpdateAnimation(DeltaSeconds);
	EvaluateGraph(DeltaSeconds);
}

float UAnimInstance::GetCurveValue(FName CurveName) const
{
	const float* Value = CurveValues.Find(CurveName);
	return Value ? *Value : 0.f;
}

UAnimSequence* UAnimInstance::VeskGetPlayingSequence() const
{
	// Null when nothing plays, and also when the playing asset is not a UAnimSequence.
	return Cast<UAnimSequence>(PlayingSequence.Get());
}

// Picks one of two graph forms. A graph with a "Root" object is run as a node graph; otherwise
// "Sequence" names a field holding the single sequence to play, on the condition given by
// "PlayWhile".
void UAnimInstance::EvaluateGraph(float DeltaSeconds)
{
	// The graph of the nearest Blueprint class that has one.
	TSharedPtr<FJsonObject> Graph;
	for (UClass* Class = GetClass(); Class && !Graph.IsValid(); Class = Class->GetSuperClass())
	{
		const UBlueprintGeneratedClass* Generated = Cast<UBlueprintGeneratedClass>(Class);
		const TSharedPtr<FJsonObject>* Found = nullptr;
		if (Generated && Generated->GetAssetJson().IsValid() && Generated->GetAssetJson()->TryGetObjectField(TEXT("AnimGraph"), Found))
		{
			Graph = *Found;
		}
	}
	const TSharedPtr<FJsonObject>* RootNode = nullptr;
	if (Graph.IsValid() && Graph->TryGetObjectField(TEXT("Root"), RootNode))
	{
		EvaluateNodeGraph(*Graph, DeltaSeconds);
		return;
	}
	UAnimSequence* Sequence = nullptr;
	bool bPlay = false;
	FString SequenceField;
	if (Graph.IsValid() && Graph->TryGetStringField(TEXT("Sequence"), SequenceField))
	{
		// The JSON holds the name of a field on this class and not an asset path, so the sequence
		// can change at run time by assigning that field.
		if (const FVeskField* Field = GetClass()->FindFieldByName(FName(*SequenceField)); Field && Field->Type->GetObject)
		{
			Sequence = Cast<UAnimSequence>(Field->Type->GetObject(GetClass()->ContainerPtrToValuePtr(*Field, this)));
		}
		bPlay = Sequence != nullptr;
		FString WhileField;
		if (bPlay && Graph->TryGetStringField(TEXT("PlayWhile"), WhileField))
		{
			const FVeskField* Field = GetClass()->FindFieldByName(FName(*WhileField));
			// Without "PlayWhile" the sequence keeps playing. A name that matches no field, or a
			// field that is not a bool, counts as false and stops it.
			bPlay = Field && Field->Type->Kind == EVeskFieldKind::Bool && *static_cast<const bool*>(GetClass()->ContainerPtrToValuePtr(*Field, this));
		}
	}
	if (!bPlay)
	{
		// Clearing the sequence makes the next start look like a change, so it begins again at
		// time 0.
		PlayingSequence.Reset();
		PlayTime = 0.f;
		CurveValues.Empty();
		return;
	}
	if (PlayingSequence.Get() != Sequence)
	{
		PlayingSequence = Sequence;
		PlayTime = 0.f;
	}
	else
	{
		// Time stops at the end and does not loop. With a length of 1.0, a time of 0.9 and a step
		// of 0.2 give 1.0, and the last pose's curves are held from then on.
		PlayTime = FMath::Min(PlayTime + DeltaSeconds, Sequence->GetPlayLength());
	}
	// Emptied first so that curves missing from the new evaluation read as 0 in GetCurveValue
	// instead of keeping old values.
	CurveValues.Empty();
	for (const TPair<FName, float>& Curve : Sequence->EvaluateCurves(PlayTime))
	{
		CurveValues.Add(Curve.Key, Curve.Value);
	}
}

// Builds the node tree on the first call, then updates and evaluates it on this and later calls.
// Graph is read only while building.
void UAnimInstance::EvaluateNodeGraph(const FJsonObject& Graph, float DeltaSeconds)
{
	if (!bNodeGraphTried)
	{
		// Set before the attempt, so a graph that fails to build is logged once and not tried
		// again on every update.
		bNodeGraphTried = true;
		FString SkeletonPath;
		USkeleton* Skeleton = Graph.TryGetStringField(TEXT("Skeleton"), SkeletonPath) ? LoadObject<USkeleton>(nullptr, *SkeletonPath) : nullptr;
		FString Error;
		NodeGraph = Skeleton ? FVeskAnimGraph::Build(*Graph.GetObjectField(TEXT("Root")), GetClass(), Error) : nullptr;
		if (!NodeGraph)
		{
			UE_LOG(LogEngine, Warning, TEXT("Anim graph of %s: %s"), *GetClass()->GetName(), Skeleton ? *Error : TEXT("no skeleton"));
			return;
		}
		Proxy = FAnimInstanceProxy(this, Skeleton);
		// The nodes are initialized and given their bones once, before the first update or
		// evaluation. Both calls need the proxy that was just set up with the skeleton.
		NodeGraph->GetRoot()->Initialize_AnyThread(FAnimationInitializeContext(&Proxy));
		NodeGraph->GetRoot()->CacheBones_AnyThread(FAnimationCacheBonesContext(&Proxy));
	}
	if (!NodeGraph)
	{
		return;
	}
	// Clears what the last frame reported as playing, so the values read back below come from this
	// pass alone.
	Proxy.VeskResetPlaying();
	NodeGraph->GetRoot()->Update_AnyThread(FAnimationUpdateContext(&Proxy, DeltaSeconds));
	FPoseContext Output(&Proxy);
	NodeGraph->GetRoot()->Evaluate_AnyThread(Output);
	PlayingSequence = const_cast<UAnimSequenceBase*>(Proxy.VeskGetPlaying());
	PlayTime = Proxy.VeskGetPlayTime();
	CurveValues.Empty();
	const FSmartNameMapping* Names = Proxy.GetSkeleton()->GetSmartNameContainer(USkeleton::AnimCurveMappingName);
	// Goes through the skeleton's curve names by index and copies only curves valid in the output.
	// Without a name container the loop does not run and the curve values stay empty.
	for (int32 Uid = 0; Names && Uid < Names->GetNumNames(); ++Uid)
	{
		if (Output.Curve.IsValid(SmartName::UID_Type(Uid)))
		{
			CurveValues.Add(Names->GetName(SmartName::UID_Type(Uid)), Output.Curve.Get(SmartName::UID_Type(Uid)));
		}
	}
}

IMPLEMENT_VESK_CLASS(UAnimInstance, "/Script/Engine") {}
