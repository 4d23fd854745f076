/*
 * Declares the clickable preview with a skeletal mesh, the kind the browse viewport spawns and
 * films.
 */
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Character.h"
#include "InputCoreTypes.h"

class USkeletalMesh;

UCLASS(config = Game)
class AVABPreviewCharacter : public ACharacter
{
	GENERATED_BODY()
	VESK_CLASS(AVABPreviewCharacter, ACharacter)

public:
	AVABPreviewCharacter();

	virtual void BeginPlay() override;

	UFUNCTION() virtual void OnClicked(UPrimitiveComponent* TouchedComponent, FKey ButtonPressed);
	UFUNCTION() void SetPreviewMainMesh(USkeletalMesh* InSkeletalMesh);

	void SetBrowseHandler(UObject* Handler) { BrowseHandler = Handler; }
	UObject* GetBrowseHandler() const { return BrowseHandler.Get(); }

private:
	/* Held weakly, so the preview does not keep its handler alive; the getter gives null once the
	   handler is gone. */
	TWeakObjectPtr<UObject> BrowseHandler;
};
