// A component with a place: relative transform to the component it is
// attached to (or to the world, for a root). Without a parent the world
// transform is the relative one, exactly as set.
#pragma once

#include "Components/ActorComponent.h"

// Only the relative location, rotation and scale are stored; there is no world-space field, so a
// world value depends on the chain of AttachParent links. A child at relative (10, 0, 0) under an
// unrotated, unscaled root at (100, 0, 0) is at world (110, 0, 0).
UCLASS()
class USceneComponent : public UActorComponent
{
	GENERATED_BODY()
	VESK_CLASS(USceneComponent, UActorComponent)

public:
	USceneComponent();

	// Constructor-time attachment (no transform change).
	void SetupAttachment(USceneComponent* InParent, FName InSocketName = NAME_None);
	USceneComponent* GetAttachParent() const { return AttachParent; }
	// Children in attachment order; with bIncludeAllDescendants depth first.
	void GetChildrenComponents(bool bIncludeAllDescendants, TArray<USceneComponent*>& Children) const;

	FVector GetRelativeLocation() const { return RelativeLocation; }
	void SetRelativeLocation(FVector NewLocation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	void SetRelativeRotation(FRotator NewRotation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	void SetRelativeTransform(const FTransform& NewTransform, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);

	FVector GetComponentLocation() const;
	FRotator GetComponentRotation() const;
	FQuat GetComponentQuat() const;
	FVector GetComponentScale() const;
	void SetWorldLocation(FVector NewLocation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	void SetWorldRotation(FRotator NewRotation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);

	void SetVisibility(bool bNewVisibility, bool bPropagateToChildren = false);
	// Reads this component's two flags alone and never looks at AttachParent, so a hidden parent
	// does not make this return false. Either flag can hide: bVisible true with bHiddenInGame true
	// still gives false.
	bool IsVisible() const { return bVisible && !bHiddenInGame; }
	bool bHiddenInGame = false;
	bool bVisible = true;


protected:
	UPROPERTY() USceneComponent* AttachParent = nullptr;
	UPROPERTY() TArray<USceneComponent*> AttachChildren;
	FName AttachSocketName;
	FVector RelativeLocation = FVector::ZeroVector();
	FRotator RelativeRotation;
	// Starts at one because a zero scale would collapse the component to a point.
	FVector RelativeScale3D = FVector::OneVector();
};

// Location, rotation and scale each carry their own rule, so a detach can treat them differently.
struct FDetachmentTransformRules
{
	EAttachmentRule LocationRule = EAttachmentRule::KeepRelative;
	EAttachmentRule RotationRule = EAttachmentRule::KeepRelative;
	EAttachmentRule ScaleRule = EAttachmentRule::KeepRelative;
	bool bCallModify = true;
	FDetachmentTransformRules() = default;
	// Applies one rule to all three parts; a mix needs the fields set one by one afterwards.
	FDetachmentTransformRules(EAttachmentRule InRule, bool bInCallModify) : LocationRule(InRule), RotationRule(InRule), ScaleRule(InRule), bCallModify(bInCallModify) {}
	static const FDetachmentTransformRules KeepRelativeTransform;
	static const FDetachmentTransformRules KeepWorldTransform;
};
