// A character that the game-framework component manager can extend.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Character.h"

// A subclass that overrides BeginPlay, EndPlay or PreInitializeComponents must call Super, or it
// loses the ready event, the removal or the registration that this class does there.
UCLASS()
class AVeskModularCharacter : public ACharacter
{
	GENERATED_BODY()
	VESK_CLASS(AVeskModularCharacter, ACharacter)

public:
	AVeskModularCharacter();

protected:
	virtual void BeginPlay() override;
	virtual void EndPlay(const EEndPlayReason::Type EndPlayReason) override;
	virtual void Tick(float DeltaSeconds) override;
	virtual void PreInitializeComponents() override;
	virtual void SetupPlayerInputComponent(UInputComponent* PlayerInputComponent) override;
};
