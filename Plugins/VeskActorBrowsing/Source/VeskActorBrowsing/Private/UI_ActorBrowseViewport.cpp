/*
 * Runs a small preview stage: SpawnPreview places a character and a capture camera in the world,
 * and the mouse handlers then work on those two actors. A drag turns the character's mesh and
 * leaves the camera alone; the wheel goes through Zoom, which moves the camera and aims it again.
 * Until SpawnPreview has made the actors, the handlers find null pointers and change nothing.
 * NativeDestruct destroys both actors and clears the pointers.
 */
#include "UI_ActorBrowseViewport.h"
#include "Components/SceneCaptureComponent2D.h"
#include "Engine/SkeletalMesh.h"
#include "Engine/World.h"
#include "Kismet/KismetMathLibrary.h"

namespace
{
	// Shared by the camera's spawn height and its aim point, so the camera starts level with its
	// target.
	constexpr double LookAtHeight = 40.0;
	constexpr float WheelStep = 6.0f;
}

void UUI_ActorBrowseViewport::NativeConstruct()
{
	Super::NativeConstruct();
}

void UUI_ActorBrowseViewport::NativeTick(const FGeometry& MyGeometry, float InDeltaTime)
{
	Super::NativeTick(MyGeometry, InDeltaTime);
}

void UUI_ActorBrowseViewport::NativeDestruct()
{
	Super::NativeDestruct();
	if (PreviewCharacter)
	{
		PreviewCharacter->Destroy();
		PreviewCharacter = nullptr;
	}
	if (Capture2D)
	{
		Capture2D->Destroy();
		Capture2D = nullptr;
	}
}

FReply UUI_ActorBrowseViewport::NativeOnPreviewMouseButtonDown(const FGeometry& InGeometry, const FPointerEvent& InMouseEvent)
{
	// The preview event reaches this widget before its children, so a drag begins even when a
	// child goes on to handle the press.
	bPress = true;
	LastScreenSpacePosition = InMouseEvent.GetScreenSpacePosition();
	return Super::NativeOnPreviewMouseButtonDown(InGeometry, InMouseEvent);
}

FReply UUI_ActorBrowseViewport::NativeOnMouseButtonUp(const FGeometry& InGeometry, const FPointerEvent& InMouseEvent)
{
	bPress = false;
	return Super::NativeOnMouseButtonUp(InGeometry, InMouseEvent);
}

FReply UUI_ActorBrowseViewport::NativeOnMouseMove(const FGeometry& InGeometry, const FPointerEvent& InMouseEvent)
{
	const FReply Reply = Super::NativeOnMouseMove(InGeometry, InMouseEvent);
	USkeletalMeshComponent* Mesh = PreviewCharacter ? PreviewCharacter->GetMesh() : nullptr;
	if (bPress && Mesh)
	{
		// One degree of yaw per pixel dragged to the right, taken from the mesh's world turn.
		const FVector2D& Pos = InMouseEvent.GetScreenSpacePosition();
		FRotator Rotation = Mesh->GetComponentRotation();
		Rotation.Yaw -= Pos.X - LastScreenSpacePosition.X;
		Mesh->SetRelativeRotation(Rotation, false, nullptr, ETeleportType::None);
		// Moving the reference point makes each event add only its own distance: from X 100 to 104
		// and then 110 turns the mesh by -4 and -6, 10 degrees in all.
		LastScreenSpacePosition = Pos;
	}
	return Reply;
}

FReply UUI_ActorBrowseViewport::NativeOnMouseWheel(const FGeometry& InGeometry, const FPointerEvent& InMouseEvent)
{
	Super::NativeOnMouseWheel(InGeometry, InMouseEvent);
	Zoom(InMouseEvent.GetWheelDelta());
	// The base class's reply is dropped and the wheel counts as handled even when Zoom refuses the
	// step, so it does not bubble on to a parent widget.
	return FReply::Handled();
}

AVABPreviewCharacter* UUI_ActorBrowseViewport::SpawnPreview(USkeletalMesh* InSkeletalMesh)
{
	FActorSpawnParameters Parameters;
	Parameters.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
	UWorld* World = GetWorld();
	if (PreviewCharacter)
	{
		// A null mesh leaves the one already shown in place.
		if (InSkeletalMesh && PreviewCharacter->GetMesh())
		{
			PreviewCharacter->GetMesh()->SetSkeletalMesh(InSkeletalMesh);
		}
	}
	else if (World && CharacterClass)
	{
		PreviewCharacter = World->SpawnActor<AVABPreviewCharacter>(CharacterClass, Position, FRotator(), Parameters);
		if (PreviewCharacter && InSkeletalMesh && PreviewCharacter->GetMesh())
		{
			PreviewCharacter->GetMesh()->SetSkeletalMesh(InSkeletalMesh);
		}
	}
	if (!Capture2D && World && Capture2DClass)
	{
		// With Position at zero and the default offset of 140, the camera starts at (140, 0, 40).
		const FVector CameraLocation(Position.X + CameraOffset, Position.Y, Position.Z + LookAtHeight);
		Capture2D = World->SpawnActor<ASceneCapture2D>(Capture2DClass, CameraLocation, FRotator(), Parameters);
		if (Capture2D)
		{
			// The character is spawned before the camera because the aim needs both actors. The X
			// stored next is the centre of the zoom range and does not move with later zooming.
			UpdateCaptureLookAt();
			Capture2DXValue = float(Capture2D->GetActorLocation().X);
		}
	}
	return PreviewCharacter;
}

void UUI_ActorBrowseViewport::UpdateCaptureLookAt()
{
	if (!PreviewCharacter || !Capture2D)
	{
		return;
	}
	const FVector Target = PreviewCharacter->GetActorLocation() + FVector(0, 0, LookAtHeight);
	Capture2D->SetActorRotation(UKismetMathLibrary::MakeRotFromX(Target - Capture2D->GetActorLocation()));
}

void UUI_ActorBrowseViewport::Zoom(float Delta)
{
	if (!Capture2D)
	{
		return;
	}
	const FVector Location = Capture2D->GetActorLocation();
	const float NewX = float(Location.X) - Delta * WheelStep;
	// Both limits are excluded and a step too far is dropped whole, not clamped. From X 140 with
	// the default coefficient of 50, a delta of 5 moves to 110, while a delta of 10 would give 80
	// and leaves the camera where it is.
	if (Capture2DXValue - ZoomCoefficient < NewX && NewX < Capture2DXValue + ZoomCoefficient)
	{
		Capture2D->SetActorLocation(FVector(NewX, Location.Y, Location.Z));
		UpdateCaptureLookAt();
	}
}

UTextureRenderTarget2D* UUI_ActorBrowseViewport::GetRenderTarget() const
{
	// Null until the camera has been spawned, and also when its capture component has no texture
	// assigned.
	return Capture2D && Capture2D->GetCaptureComponent2D() ? Capture2D->GetCaptureComponent2D()->TextureTarget : nullptr;
}

IMPLEMENT_VESK_CLASS(UUI_ActorBrowseViewport, "/Script/VeskActorBrowsing")
{
	VESK_PROPERTY(PreviewCharacter);
	VESK_PROPERTY(Capture2D);
	VESK_PROPERTY(CharacterClass);
	VESK_PROPERTY(Capture2DClass);
	VESK_PROPERTY(CameraOffset);
	VESK_PROPERTY(ZoomCoefficient);
}
