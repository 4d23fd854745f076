#pragma once

#include "CoreMinimal.h"
#include "GameFramework/GameStateBase.h"

// The hall level's game state; it will own the save slots of the chat history.
UCLASS(config = Game)
class AZARUGameStateBase : public AGameStateBase
{
	GENERATED_BODY()
	VESK_CLASS(AZARUGameStateBase, AGameStateBase)
};
