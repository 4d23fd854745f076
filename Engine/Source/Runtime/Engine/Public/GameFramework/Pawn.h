#pragma once

#include "GameFramework/Actor.h"

class AController;
class UInputComponent;

UCLASS()
class APawn : public AActor
{
	GENERATED_BODY()
	VESK_CLASS(APawn, AActor)

public:
	APawn();
	AController* GetController() const { return Controller; }
	template <typename T>
	T* GetController() const
	{
		return Cast<T>(Controller);
	}

	// Called when a controller takes or leaves this pawn.
	virtual void PossessedBy(AController* NewController);
	virtual void UnPossessed();
	// Binds this pawn's input; called when a player controller possesses it.
	virtual void SetupPlayerInputComponent(UInputComponent* PlayerInputComponent) {}

	UPROPERTY() AController* Controller = nullptr;
	bool bUseControllerRotationYaw = true;
	bool bUseControllerRotationPitch = false;
	bool bUseControllerRotationRoll = false;
};

UCLASS()
class ADefaultPawn : public APawn
{
	GENERATED_BODY()
	VESK_CLASS(ADefaultPawn, APawn)

public:
	ADefaultPawn();
};
