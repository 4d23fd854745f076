// A component that could be drawn and clicked: collision profile, materials
// by slot and the click event (raised by the player controller's automation
// API, as nothing is traced under the cursor).
#pragma once

#include "Components/SceneComponent.h"
#include "InputCoreTypes.h"

class UMaterialInterface;
class UMaterialInstanceDynamic;
class UPrimitiveComponent;

DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FComponentOnClickedSignature, UPrimitiveComponent*, TouchedComponent, FKey, ButtonPressed);

UCLASS()
class UPrimitiveComponent : public USceneComponent
{
	GENERATED_BODY()
	VESK_CLASS(UPrimitiveComponent, USceneComponent)

public:
	UPROPERTY() FComponentOnClickedSignature OnClicked;

	void SetCollisionProfileName(FName InCollisionProfileName, bool bUpdateOverlaps = true) { CollisionProfileName = InCollisionProfileName; }
	FName GetCollisionProfileName() const { return CollisionProfileName; }
	void SetCanEverAffectNavigation(bool bRelevant) { bCanEverAffectNavigation = bRelevant; }
	void SetShouldUpdatePhysicsVolume(bool bInShouldUpdatePhysicsVolume) { bShouldUpdatePhysicsVolume = bInShouldUpdatePhysicsVolume; }

	ECanBeCharacterBase CanCharacterStepUpOn = ECB_Yes;
	bool bDynamicObstacle = false;

	// Materials: the component's override for a slot, else the mesh's.
	virtual UMaterialInterface* GetMaterial(int32 ElementIndex) const;
	virtual void SetMaterial(int32 ElementIndex, UMaterialInterface* Material);
	// A dynamic instance of the slot's material (or of SourceMaterial) put
	// into that slot; nullptr when the slot has no material to start from.
	UMaterialInstanceDynamic* CreateDynamicMaterialInstance(int32 ElementIndex, UMaterialInterface* SourceMaterial = nullptr, FName OptionalName = NAME_None);

	// Raises OnClicked as a click on this component would.
	void DispatchOnClicked(FKey ButtonClicked);

protected:
	UPROPERTY() TArray<UMaterialInterface*> OverrideMaterials;
	FName CollisionProfileName = FName(TEXT("NoCollision"));
	ECollisionEnabled::Type CollisionEnabled = ECollisionEnabled::QueryAndPhysics;
	bool bCanEverAffectNavigation = true;
	bool bShouldUpdatePhysicsVolume = false;
};
