#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Character.h"

// The viewer: a character without gravity, so it floats where the zoom and
// lift helpers put it.
UCLASS(config = Game)
class AZARUPawn : public ACharacter
{
	GENERATED_BODY()
	VESK_CLASS(AZARUPawn, ACharacter)

public:
	AZARUPawn();

	virtual void BeginPlay() override;
	virtual void Tick(float DeltaSeconds) override;
	virtual void SetupPlayerInputComponent(UInputComponent* PlayerInputComponent) override;
};
