// A pawn that the game-framework component manager can extend.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Pawn.h"

UCLASS()
class AVeskModularPawn : public APawn
{
	GENERATED_BODY()
	VESK_CLASS(AVeskModularPawn, APawn)

public:
	// Turns ticking on, so a subclass that needs no Tick can switch it off in its own constructor,
	// which runs after this one.
	AVeskModularPawn();

protected:
	virtual void BeginPlay() override;
	virtual void EndPlay(const EEndPlayReason::Type EndPlayReason) override;
	virtual void Tick(float DeltaSeconds) override;
	virtual void PreInitializeComponents() override;
	virtual void SetupPlayerInputComponent(UInputComponent* PlayerInputComponent) override;
};
