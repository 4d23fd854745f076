// Mouse helpers embedded in their owner (the player controller). The rotate
// and lift helpers tick by themselves every frame; the zoom helper moves its
// target when asked.
#pragma once

#include "CoreMinimal.h"
#include "Tickable.h"
#include "UObject/WeakObjectPtr.h"
#include "GameFramework/Actor.h"

class APlayerController;

struct FVABMousePosition
{
	double X = 0;
	double Y = 0;
};

// Follows the mouse while active: each frame hands the target the mouse's
// last and new positions. While inactive it keeps the last position fresh, so
// a drag measures from where the mouse was when it started.
class FVABMouseDragHelper : public FTickableGameObject
{
public:
	void SetTarget(AActor* InTarget) { Target = InTarget; }
	// Takes a fresh mouse reading, so the first step measures from where the
	// mouse was when the drag started.
	void Start();
	void Stop() { bActive = false; }

	bool IsActive() const { return bActive; }
	AActor* GetTarget() const { return Target.Get(); }

	virtual void Tick(float DeltaTime) override;

protected:
	void InitDrag(APlayerController* InController, AActor* InTarget);
	// One step of the drag on the live target.
	virtual void Drag(AActor& Actor, const FVABMousePosition& From, const FVABMousePosition& To) = 0;

private:
	bool bActive = false;
	APlayerController* Controller = nullptr;
	TWeakObjectPtr<AActor> Target;
	FVABMousePosition LastMousePosition;
};

// Turns the target about its yaw axis, one degree per pixel of horizontal
// mouse movement, while active.
class FVABRotateHelper : public FVABMouseDragHelper
{
public:
	virtual ~FVABRotateHelper() override = default;

	void Init(APlayerController* InController, AActor* InTarget) { InitDrag(InController, InTarget); }

	virtual TStatId GetStatId() const override { RETURN_QUICK_DECLARE_CYCLE_STAT(FVABRotateHelper, STATGROUP_Tickables); }

protected:
	virtual void Drag(AActor& Actor, const FVABMousePosition& From, const FVABMousePosition& To) override;
};

// Moves the target along X (and optionally Y and Z), refusing any step that
// would take X out of Range around where it started.
class FVABZoomHelper
{
public:
	void Init(AActor* InTarget, float InRange);
	void ZoomIn(float Delta, bool bAlsoY, bool bAlsoZ);
	void ZoomOut(float Delta, bool bAlsoY, bool bAlsoZ);

	AActor* GetTarget() const { return Target.Get(); }
	FVector GetInitialLocation() const { return InitialLocation; }

private:
	FVector NewLocation(float Delta, bool bAlsoY, bool bAlsoZ) const;

	TWeakObjectPtr<AActor> Target;
	float Range = -1.f;
	FVector InitialLocation = FVector::ZeroVector();
};

// Raises or lowers the target with the vertical mouse movement while active,
// within Range around its starting height.
class FVABLiftHelper : public FVABMouseDragHelper
{
public:
	virtual ~FVABLiftHelper() override = default;

	void Init(APlayerController* InController, AActor* InTarget, float InRange);

	virtual TStatId GetStatId() const override { RETURN_QUICK_DECLARE_CYCLE_STAT(FVABLiftHelper, STATGROUP_Tickables); }

protected:
	virtual void Drag(AActor& Actor, const FVABMousePosition& From, const FVABMousePosition& To) override;

private:
	FVector InitialLocation = FVector::ZeroVector();
	float Range = -1.f;
};
