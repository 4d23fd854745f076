/*
 * An actor that carries the game mode's class and a pointer to its instance, null until set.
 */
#pragma once

#include "GameFramework/Info.h"

class AGameModeBase;

UCLASS()
class AGameStateBase : public AInfo
{
	GENERATED_BODY()
	VESK_CLASS(AGameStateBase, AInfo)

public:
	bool HasBegunPlay() const;
	UPROPERTY() TSubclassOf<AGameModeBase> GameModeClass;
	UPROPERTY() const AGameModeBase* AuthorityGameMode = nullptr;
};
