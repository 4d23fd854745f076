/*
 * Declares a clickable preview that is only a capsule, with no mesh of its own. Its owner sets a
 * browse handler, which then receives the actor on each click.
 */
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "Components/CapsuleComponent.h"
#include "InputCoreTypes.h"

class USkeletalMesh;

UCLASS(config = Engine)
class AVABPreviewActor : public AActor
{
	GENERATED_BODY()
	VESK_CLASS(AVABPreviewActor, AActor)

public:
	AVABPreviewActor();

	virtual void BeginPlay() override;

	UFUNCTION() virtual void OnClicked(UPrimitiveComponent* TouchedComponent, FKey ButtonPressed);
	/* Does nothing here, as there is no mesh to change; a subclass can override it. */
	UFUNCTION() virtual void SetPreviewMainMesh(USkeletalMesh* InSkeletalMesh) {}

	void SetBrowseHandler(UObject* Handler) { BrowseHandler = Handler; }
	UCapsuleComponent* GetCapsuleComponent() const { return CapsuleComponent; }

private:
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly) UCapsuleComponent* CapsuleComponent = nullptr;
	TWeakObjectPtr<UObject> BrowseHandler;
};
