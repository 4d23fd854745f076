// What the game knows of one player; the game mode makes one for each
// player controller it logs in, owned by that controller.
#pragma once

#include "GameFramework/Info.h"

UCLASS()
class APlayerState : public AInfo
{
	GENERATED_BODY()
	VESK_CLASS(APlayerState, AInfo)
};
