// One moving comment: enters at the right edge of the overlay and moves left
// on its own 0.01 s looping timer at a random 100 to 140 units per second
// until it has crossed the overlay.
#pragma once

#include "CoreMinimal.h"
#include "UI/UI_TutoriaBase.h"
#include "UI/BulletChat/BulletChatData.h"
#include "Engine/TimerHandle.h"

class UCanvasPanel;
class UCanvasPanelSlot;
class UTextBlock;
class UUI_BulletChatNode;

DECLARE_DELEGATE_OneParam(FOnBulletChatNodeSpawned, UUI_BulletChatNode*);
DECLARE_MULTICAST_DELEGATE_OneParam(FOnBulletChatNodeEnd, UUI_BulletChatNode*);

UCLASS()
class UUI_BulletChatNode : public UUI_TutoriaBase
{
	GENERATED_BODY()
	VESK_CLASS(UUI_BulletChatNode, UUI_TutoriaBase)

public:
	// Executed once, when the node starts moving (its size is known then).
	FOnBulletChatNodeSpawned OnFinishSpawn;
	// The node has crossed the overlay.
	FOnBulletChatNodeEnd OnNodeEnd;

	void SetBulletChatData(const FBulletChatData& Data);
	// Measures the node and its overlay, draws its speed and works out how long it moves.
	void InitMove();
	void Pause() { bPaused = true; }
	void Resume() { bPaused = false; }
	bool IsPaused() const { return bPaused; }
	bool HasStarted() const { return bStarted; }

	const FBulletChatData& GetBulletChatData() const { return BulletChatData; }
	FVector2D GetNodeSize() const { return NodeSize; }
	FVector2D GetParentSize() const { return ParentSize; }
	float GetSpeed() const { return Speed; }
	float GetDuration() const { return Duration; }
	float GetRunningTime() const { return RunningTime; }
	FVector2D GetPosition() const;
	void SetPosition(FVector2D Position);

	// For tests and tools: a node of a known size and speed.
	void VeskSetMotion(const FVector2D& InNodeSize, const FVector2D& InParentSize, float InSpeed);

protected:
	virtual void NativeConstruct() override;
	virtual void NativeDestruct() override;
	virtual void NativeTick(const FGeometry& MyGeometry, float InDeltaTime) override;

	UFUNCTION() void NodeTick();

private:
	UPROPERTY(Instanced) UCanvasPanel* NodeCanvas = nullptr;
	UPROPERTY(Instanced) UTextBlock* NodeText = nullptr;
	UPROPERTY() UCanvasPanelSlot* CanvasSlot = nullptr;
	FTimerHandle NodeTimerHandle;
	FBulletChatData BulletChatData;
	FVector2D NodeSize;
	FVector2D ParentSize;
	float Speed = 0.f;
	float Duration = 0.f;
	float RunningTime = 0.f;
	bool bStarted = false;
	bool bPaused = false;
};
