// A controller driven by game logic instead of a player.
#pragma once

#include "GameFramework/Controller.h"

UCLASS()
class AAIController : public AController
{
	GENERATED_BODY()
	VESK_CLASS(AAIController, AController)
};
