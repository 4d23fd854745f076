/*
 * Moves one comment from right to left across its parent canvas and then removes it. The first
 * unpaused tick with a real layout size measures the node, picks a random speed and starts a
 * repeating timer. That timer drives all later movement through NodeTick.
 */
#include "UI/BulletChat/UI_BulletChatNode.h"
#include "TutoriaText.h"
#include "Components/CanvasPanel.h"
#include "Components/CanvasPanelSlot.h"
#include "Components/TextBlock.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "TimerManager.h"

namespace
{
	// Prefers the game instance's world and falls back to the object's own; null when the object
	// has no world.
	FTimerManager* TimerManagerOf(const UObject* Object)
	{
		UWorld* World = Object->GetWorld();
		if (!World)
		{
			return nullptr;
		}
		UGameInstance* GameInstance = World->GetGameInstance();
		UWorld* TimerWorld = GameInstance && GameInstance->GetWorld() ? GameInstance->GetWorld() : World;
		return &TimerWorld->GetTimerManager();
	}
}

void UUI_BulletChatNode::NativeConstruct()
{
	Super::NativeConstruct();
	// In any other kind of panel this stays null: reads then give the origin and moves do nothing.
	CanvasSlot = Cast<UCanvasPanelSlot>(Slot);
	if (CanvasSlot)
	{
		CanvasSlot->SetAutoSize(true);
	}
}

void UUI_BulletChatNode::NativeDestruct()
{
	Super::NativeDestruct();
	if (FTimerManager* Timers = TimerManagerOf(this))
	{
		Timers->ClearAllTimersForObject(this);
	}
}

void UUI_BulletChatNode::SetBulletChatData(const FBulletChatData& Data)
{
	BulletChatData = Data;
	NodeText->SetText(FText::FromString(Data.bullet_chat_content));
}

void UUI_BulletChatNode::NativeTick(const FGeometry& MyGeometry, float InDeltaTime)
{
	Super::NativeTick(MyGeometry, InDeltaTime);
	if (bPaused)
	{
		return;
	}
	if (NodeCanvas->GetCachedGeometry().GetLocalSize() == FVector2D(0, 0) || bStarted)
	{
		return;
	}
	InitMove();
	if (FTimerManager* Timers = TimerManagerOf(this))
	{
		Timers->SetTimer(NodeTimerHandle, this, &UUI_BulletChatNode::NodeTick, 0.01f, true);
	}
	// Called after InitMove, so the receiver finds sizes, speed and duration already set.
	OnFinishSpawn.ExecuteIfBound(this);
	bStarted = true;
}

void UUI_BulletChatNode::InitMove()
{
	NodeSize = NodeCanvas->GetCachedGeometry().GetLocalSize();
	UWidget* Parent = GetParent();
	ParentSize = Parent ? Parent->GetCachedGeometry().GetLocalSize() : FVector2D(0, 0);
	Speed = VeskTutoria::NodeSpeedFromRandom(VeskTutoria::Random());
	// The path is the parent's width plus the node's own: 1920 + 180 at speed 210 takes 10
	// seconds.
	Duration = float((ParentSize.X + NodeSize.X) / double(Speed));
}

void UUI_BulletChatNode::VeskSetMotion(const FVector2D& InNodeSize, const FVector2D& InParentSize, float InSpeed)
{
	NodeSize = InNodeSize;
	ParentSize = InParentSize;
	Speed = InSpeed;
	Duration = float((ParentSize.X + NodeSize.X) / double(Speed));
}

void UUI_BulletChatNode::NodeTick()
{
	if (bPaused)
	{
		return;
	}
	// Counts fixed steps, not measured time. Paused calls return above, so time and position stop
	// together.
	RunningTime = float(double(RunningTime) + 0.01);
	if (RunningTime >= Duration)
	{
		// Listeners are told while the node still sits in its parent.
		OnNodeEnd.Broadcast(this);
		RemoveFromParent();
		return;
	}
	FVector2D Position = GetPosition();
	// One hundredth of a second's travel: speed 200 moves it 2 units.
	Position.X -= double(Speed) * 0.01;
	SetPosition(Position);
}

FVector2D UUI_BulletChatNode::GetPosition() const
{
	return CanvasSlot ? CanvasSlot->GetPosition() : FVector2D(0, 0);
}

void UUI_BulletChatNode::SetPosition(FVector2D Position)
{
	if (CanvasSlot)
	{
		CanvasSlot->SetPosition(Position);
	}
}

IMPLEMENT_VESK_CLASS(UUI_BulletChatNode, "/Script/VeskTutoria")
{
	VESK_BIND_WIDGET(NodeCanvas);
	VESK_BIND_WIDGET(NodeText);
	VESK_PROPERTY(CanvasSlot);
	VESK_FUNCTION(NodeTick);
}
