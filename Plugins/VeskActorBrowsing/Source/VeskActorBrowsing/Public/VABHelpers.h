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

// Turns the target about its yaw axis, one degree per pixel of horizontal
// mouse movement, while active.
class FVABRotateHelper : public FTickableGameObject
{
public:
	virtual ~FVABRotateHelper() override = default;

	void Init(APlayerController* InController, AActor* InTarget);
	void SetTarget(AActor* InTarget) { Target = InTarget; }
	// Takes a fresh mouse reading, so the first turn measures from where the
	// mouse was when the rotation started.
	void Start();
	void Stop() { bActive = false; }

	bool IsActive() const { return bActive; }
	AActor* GetTarget() const { return Target.Get(); }

	virtual void Tick(float DeltaTime) override;
	virtual TStatId GetStatId() const override { RETURN_QUICK_DECLARE_CYCLE_STAT(FVABRotateHelper, STATGROUP_Tickables); }

private:
	bool bActive = false;
	APlayerController* Controller = nullptr;
	TWeakObjectPtr<AActor> Target;
	FVABMousePosition LastMousePosition;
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
class FVABLiftHelper : public FTickableGameObject
{
public:
	virtual ~FVABLiftHelper() override = default;

	void Init(APlayerController* InController, AActor* InTarget, float InRange);
	void SetTarget(AActor* InTarget) { Target = InTarget; }
	void Start();
	void Stop() { bActive = false; }

	bool IsActive() const { return bActive; }
	AActor* GetTarget() const { return Target.Get(); }

	virtual void Tick(float DeltaTime) override;
	virtual TStatId GetStatId() const override { RETURN_QUICK_DECLARE_CYCLE_STAT(FVABLiftHelper, STATGROUP_Tickables); }

private:
	bool bActive = false;
	APlayerController* Controller = nullptr;
	TWeakObjectPtr<AActor> Target;
	FVABMousePosition LastMousePosition;
	FVector InitialLocation = FVector::ZeroVector();
	float Range = -1.f;
};
