/*
 * Implements the mouse-driven turning and lifting of an actor and the stepwise zoom. The drag
 * helper's Tick reads the mouse and passes each movement to the subclass's Drag, which applies it
 * to the actor's current transform. Zoom and lift remember the location at Init and measure their
 * limits from it, so Init has to run again when the range should be centred elsewhere.
 */
#include "VABHelpers.h"
#include "GameFramework/PlayerController.h"

namespace
{
	FVector LocationOf(const AActor* Actor)
	{
		return Actor->GetRootComponent() ? Actor->GetRootComponent()->GetComponentLocation() : FVector::ZeroVector();
	}

	FRotator RotationOf(const AActor* Actor)
	{
		return Actor->GetRootComponent() ? Actor->GetRootComponent()->GetComponentRotation() : FRotator();
	}

	// Writes Out only on success, so a failed reading leaves the caller's last position intact.
	bool ReadMouse(const APlayerController* Controller, FVABMousePosition& Out)
	{
		float X = 0;
		float Y = 0;
		if (!Controller->GetMousePosition(X, Y))
		{
			return false;
		}
		Out.X = X;
		Out.Y = Y;
		return true;
	}
}

void FVABMouseDragHelper::InitDrag(APlayerController* InController, AActor* InTarget)
{
	Controller = InController;
	Target = InTarget;
}

void FVABMouseDragHelper::Start()
{
	bActive = true;
	if (Controller)
	{
		ReadMouse(Controller, LastMousePosition);
	}
}

void FVABMouseDragHelper::Tick(float DeltaTime)
{
	if (!Controller || !Target.IsValid())
	{
		return;
	}
	if (!bActive)
	{
		ReadMouse(Controller, LastMousePosition);
		return;
	}
	FVABMousePosition Mouse;
	// The last position is kept when the mouse can't be read, so the next good reading covers the
	// whole movement since.
	if (!ReadMouse(Controller, Mouse))
	{
		return;
	}
	Drag(*Target.Get(), LastMousePosition, Mouse);
	LastMousePosition = Mouse;
}

void FVABRotateHelper::Drag(AActor& Actor, const FVABMousePosition& From, const FVABMousePosition& To)
{
	const FRotator Rotation = RotationOf(&Actor);
	// Moving from X 100 to 110 takes a yaw of 30 to 20.
	const float Yaw = float(Rotation.Yaw) - (float(To.X) - float(From.X));
	Actor.SetActorRotation(FRotator(Rotation.Pitch, Yaw, Rotation.Roll));
}

void FVABZoomHelper::Init(AActor* InTarget, float InRange)
{
	Target = InTarget;
	Range = InRange;
	InitialLocation = InTarget ? LocationOf(InTarget) : FVector::ZeroVector();
}

// Callers check Target first, since LocationOf dereferences it. Delta is added with the sign
// given, for ZoomIn and ZoomOut alike.
FVector FVABZoomHelper::NewLocation(float Delta, bool bAlsoY, bool bAlsoZ) const
{
	const FVector Location = LocationOf(Target.Get());
	return FVector(Location.X + Delta, Location.Y + (bAlsoY ? Delta : 0.f), Location.Z + (bAlsoZ ? Delta : 0.f));
}

void FVABZoomHelper::ZoomIn(float Delta, bool bAlsoY, bool bAlsoZ)
{
	if (!Target.IsValid())
	{
		return;
	}
	const FVector Location = NewLocation(Delta, bAlsoY, bAlsoZ);
	// Range is the full width, so half lies on each side. Starting at X 100 with Range 40, a step
	// to 115 passes and one to 120 is refused, along with its Y and Z parts.
	if (Location.X < double(float(InitialLocation.X + Range * 0.5)))
	{
		Target->SetActorLocation(Location);
	}
}

void FVABZoomHelper::ZoomOut(float Delta, bool bAlsoY, bool bAlsoZ)
{
	if (!Target.IsValid())
	{
		return;
	}
	const FVector Location = NewLocation(Delta, bAlsoY, bAlsoZ);
	if (Location.X > double(float(InitialLocation.X - Range * 0.5)))
	{
		Target->SetActorLocation(Location);
	}
}

void FVABLiftHelper::Init(APlayerController* InController, AActor* InTarget, float InRange)
{
	InitDrag(InController, InTarget);
	Range = InRange;
	InitialLocation = InTarget ? LocationOf(InTarget) : FVector::ZeroVector();
}

void FVABLiftHelper::Drag(AActor& Actor, const FVABMousePosition& From, const FVABMousePosition& To)
{
	const FVector Location = LocationOf(&Actor);
	// Screen Y grows downwards: moving the mouse up lifts the target.
	const double NewZ = Location.Z + double(float(-(To.Y - From.Y)));
	const double Low = double(float(InitialLocation.Z - Range * 0.5));
	const double High = double(float(InitialLocation.Z + Range * 0.5));
	// Starting at height 100 with Range 60, only heights strictly between 70 and 130 are taken.
	// Tick moves the last mouse position on even after a refusal, so the refused distance is not
	// made up later.
	if (NewZ > Low && NewZ < High)
	{
		Actor.SetActorLocation(FVector(Location.X, Location.Y, NewZ));
	}
}
