// A game state that the game-framework component manager can extend.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/GameStateBase.h"

UCLASS()
class AVeskModularGameStateBase : public AGameStateBase
{
	GENERATED_BODY()
	VESK_CLASS(AVeskModularGameStateBase, AGameStateBase)

public:

protected:
	virtual void BeginPlay() override;
	virtual void EndPlay(const EEndPlayReason::Type EndPlayReason) override;
	virtual void PreInitializeComponents() override;
};
