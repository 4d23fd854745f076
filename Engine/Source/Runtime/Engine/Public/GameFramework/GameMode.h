// A game mode with matches; its game state class is AGameState by default.
#pragma once

#include "GameFramework/GameModeBase.h"

UCLASS()
class AGameMode : public AGameModeBase
{
	GENERATED_BODY()
	VESK_CLASS(AGameMode, AGameModeBase)

public:
	AGameMode();
};
