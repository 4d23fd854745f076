#pragma once

#include "CoreMinimal.h"
#include "Blueprint/UserWidget.h"
#include "Templates/SubclassOf.h"
#include "VABPreviewCharacter.h"
#include "Engine/SceneCapture2D.h"

class USkeletalMesh;
class UTextureRenderTarget2D;

// Films a spawned preview character with a capture camera; the owner shows
// the camera's render target. The widget owns both actors and destroys them
// when it is destructed.
UCLASS()
class UUI_ActorBrowseViewport : public UUserWidget
{
	GENERATED_BODY()
	VESK_CLASS(UUI_ActorBrowseViewport, UUserWidget)

public:
	// Spawns the preview character and the camera once each; later calls only
	// put InSkeletalMesh (when given) on the character's mesh.
	AVABPreviewCharacter* SpawnPreview(USkeletalMesh* InSkeletalMesh);
	// Moves the camera along X by -Delta x 6, refusing a step that would reach
	// ZoomCoefficient from where it was spawned.
	void Zoom(float Delta);
	// Turns the camera to the point 40 above the preview character.
	void UpdateCaptureLookAt();
	UTextureRenderTarget2D* GetRenderTarget() const;

	AVABPreviewCharacter* GetPreviewCharacter() const { return PreviewCharacter; }
	ASceneCapture2D* GetCapture2D() const { return Capture2D; }

protected:
	virtual void NativeConstruct() override;
	virtual void NativeDestruct() override;
	virtual void NativeTick(const FGeometry& MyGeometry, float InDeltaTime) override;
	// Any button down on the widget starts a drag that turns the preview
	// mesh; the wheel zooms the camera (see Zoom).
	virtual FReply NativeOnPreviewMouseButtonDown(const FGeometry& InGeometry, const FPointerEvent& InMouseEvent) override;
	virtual FReply NativeOnMouseButtonUp(const FGeometry& InGeometry, const FPointerEvent& InMouseEvent) override;
	virtual FReply NativeOnMouseMove(const FGeometry& InGeometry, const FPointerEvent& InMouseEvent) override;
	virtual FReply NativeOnMouseWheel(const FGeometry& InGeometry, const FPointerEvent& InMouseEvent) override;

	UPROPERTY() AVABPreviewCharacter* PreviewCharacter = nullptr;
	UPROPERTY() ASceneCapture2D* Capture2D = nullptr;
	bool bPress = false;
	FVector2D LastScreenSpacePosition;
	float Capture2DXValue = 0.f;

private:
	UPROPERTY(EditDefaultsOnly) TSubclassOf<AVABPreviewCharacter> CharacterClass;
	UPROPERTY(EditDefaultsOnly) TSubclassOf<ASceneCapture2D> Capture2DClass;
	FVector Position = FVector::ZeroVector();
	UPROPERTY(EditDefaultsOnly) float CameraOffset = 140.0f;
	UPROPERTY(EditDefaultsOnly) float ZoomCoefficient = 50.0f;
};
