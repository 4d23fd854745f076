#pragma once

#include "CoreMinimal.h"
#include "GameFramework/GameModeBase.h"

// Names the client's game state, player controller, HUD and default pawn.
UCLASS(config = Game)
class AZARUGameModeBase : public AGameModeBase
{
	GENERATED_BODY()
	VESK_CLASS(AZARUGameModeBase, AGameModeBase)

public:
	AZARUGameModeBase();
};
