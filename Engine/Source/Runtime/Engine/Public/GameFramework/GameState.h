// The game state of match-based game modes (AGameMode).
#pragma once

#include "GameFramework/GameStateBase.h"

UCLASS()
class AGameState : public AGameStateBase
{
	GENERATED_BODY()
	VESK_CLASS(AGameState, AGameStateBase)
};
