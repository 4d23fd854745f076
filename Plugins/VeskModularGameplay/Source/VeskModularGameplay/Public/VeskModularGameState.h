// A match game state that the game-framework component manager can extend.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/GameState.h"

UCLASS()
class AVeskModularGameState : public AGameState
{
	GENERATED_BODY()
	VESK_CLASS(AVeskModularGameState, AGameState)

public:

protected:
	virtual void BeginPlay() override;
	virtual void EndPlay(const EEndPlayReason::Type EndPlayReason) override;
	virtual void PreInitializeComponents() override;
};
