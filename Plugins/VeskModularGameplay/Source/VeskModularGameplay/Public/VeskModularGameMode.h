// A match game mode whose default classes are the modular ones (game state AVeskModularGameState).
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/GameMode.h"

UCLASS()
class AVeskModularGameMode : public AGameMode
{
	GENERATED_BODY()
	VESK_CLASS(AVeskModularGameMode, AGameMode)

public:
	AVeskModularGameMode();
};
