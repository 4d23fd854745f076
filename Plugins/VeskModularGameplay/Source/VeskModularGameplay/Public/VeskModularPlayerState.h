// A player state that the game-framework component manager can extend.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/PlayerState.h"

UCLASS()
class AVeskModularPlayerState : public APlayerState
{
	GENERATED_BODY()
	VESK_CLASS(AVeskModularPlayerState, APlayerState)

public:

protected:
	virtual void BeginPlay() override;
	virtual void EndPlay(const EEndPlayReason::Type EndPlayReason) override;
	virtual void PreInitializeComponents() override;
};
