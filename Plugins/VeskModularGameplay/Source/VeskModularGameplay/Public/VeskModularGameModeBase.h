// A game mode whose default classes are the modular ones (game state AVeskModularGameStateBase).
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/GameModeBase.h"

UCLASS()
class AVeskModularGameModeBase : public AGameModeBase
{
	GENERATED_BODY()
	VESK_CLASS(AVeskModularGameModeBase, AGameModeBase)

public:
	AVeskModularGameModeBase();
};
