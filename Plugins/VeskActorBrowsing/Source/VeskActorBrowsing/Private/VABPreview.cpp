/*
 * Builds the two clickable previews, a plain actor with its own capsule and a character that uses
 * the capsule it inherits. Both bind their capsule's click event in the constructor, and a click
 * goes through HandOver to the handler set with SetBrowseHandler. With no live handler that
 * implements the interface, a click does nothing.
 */
#include "VABPreviewActor.h"
#include "VABPreviewCharacter.h"
#include "VABInterface.h"
#include "VeskActorBrowsingBPLibrary.h"
#include "Engine/SkeletalMesh.h"

namespace
{
	// A click hands the preview to its receiver, when the receiver is still
	// there and implements the browsing interface.
	void HandOver(const TWeakObjectPtr<UObject>& Handler, AActor* Self)
	{
		if (IVABInterface* Receiver = IVABInterface::FromObject(Handler.Get()))
		{
			// The target is set before rotation starts, so the receiver turns the clicked preview
			// and not an earlier one.
			Receiver->SetRotateTarget(Self);
			Receiver->StartRotate();
		}
	}
}

AVABPreviewActor::AVABPreviewActor()
{
	CapsuleComponent = CreateDefaultSubobject<UCapsuleComponent>(TEXT("CapsuleComponent"));
	// Radius 34 and half-height 88, so the capsule is 176 tall.
	CapsuleComponent->InitCapsuleSize(34.f, 88.f);
	CapsuleComponent->CanCharacterStepUpOn = ECB_No;
	CapsuleComponent->SetShouldUpdatePhysicsVolume(true);
	CapsuleComponent->SetCanEverAffectNavigation(false);
	CapsuleComponent->bDynamicObstacle = true;
	RootComponent = CapsuleComponent;
	// Clicks are found by a trace under the cursor, which the capsule has to block to be hit.
	CapsuleComponent->SetCollisionProfileName(TEXT("BlockAll"));
	CapsuleComponent->OnClicked.AddDynamic(this, &AVABPreviewActor::OnClicked);
}

void AVABPreviewActor::BeginPlay()
{
	Super::BeginPlay();
}

void AVABPreviewActor::OnClicked(UPrimitiveComponent* TouchedComponent, FKey ButtonPressed)
{
	HandOver(BrowseHandler, this);
}

IMPLEMENT_VESK_CLASS(AVABPreviewActor, "/Script/VeskActorBrowsing")
{
	VESK_CONFIG("Engine");
	VESK_PROPERTY(CapsuleComponent);
	VESK_FUNCTION(OnClicked);
	VESK_FUNCTION(SetPreviewMainMesh);
}

AVABPreviewCharacter::AVABPreviewCharacter()
{
	GetCapsuleComponent()->SetCollisionProfileName(TEXT("BlockAll"));
	GetCapsuleComponent()->OnClicked.AddDynamic(this, &AVABPreviewCharacter::OnClicked);
}

void AVABPreviewCharacter::BeginPlay()
{
	Super::BeginPlay();
}

void AVABPreviewCharacter::OnClicked(UPrimitiveComponent* TouchedComponent, FKey ButtonPressed)
{
	HandOver(BrowseHandler, this);
}

void AVABPreviewCharacter::SetPreviewMainMesh(USkeletalMesh* InSkeletalMesh)
{
	if (GetMesh())
	{
		// A null mesh is passed on here, unlike in the viewport's SpawnPreview, which ignores it.
		// The second argument asks for the pose to be reset.
		GetMesh()->SetSkeletalMesh(InSkeletalMesh, true);
	}
}

IMPLEMENT_VESK_CLASS(AVABPreviewCharacter, "/Script/VeskActorBrowsing")
{
	VESK_CONFIG("Game");
	VESK_FUNCTION(OnClicked);
	VESK_FUNCTION(SetPreviewMainMesh);
}

IMPLEMENT_VESK_CLASS(UVABInterface, "/Script/VeskActorBrowsing") {}

IMPLEMENT_VESK_CLASS(UVeskActorBrowsingBPLibrary, "/Script/VeskActorBrowsing")
{
	VESK_FUNCTION(VeskActorBrowsingSampleFunction);
}
