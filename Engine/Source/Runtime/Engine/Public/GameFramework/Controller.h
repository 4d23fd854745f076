/*
 * An actor that points to at most one pawn, with virtual possession calls and empty hooks for
 * subclasses to override.
 */
#pragma once

#include "GameFramework/Actor.h"

class APawn;
class APlayerState;

UCLASS()
class AController : public AActor
{
	GENERATED_BODY()
	VESK_CLASS(AController, AActor)

public:
	AController();

	APawn* GetPawn() const { return Pawn; }
	template <typename T>
	T* GetPawn() const
	{
		// Null without a pawn or when it is not a T.
		return Cast<T>(Pawn);
	}
	virtual void Possess(APawn* InPawn);
	virtual void UnPossess();
	virtual void OnPossess(APawn* InPawn) {}
	virtual void OnUnPossess() {}

	// Made by the game mode at login (player controllers).
	UPROPERTY() APlayerState* PlayerState = nullptr;

protected:
	UPROPERTY() APawn* Pawn = nullptr;
	FRotator ControlRotation;
};
