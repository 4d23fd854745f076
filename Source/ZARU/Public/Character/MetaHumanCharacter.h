#pragma once

#include "CoreMinimal.h"
#include "Character/MetaHumanCharacterBase.h"

// The speaking character the chat screen spawns from its DR_MetaHuman row.
UCLASS(config = Game)
class AMetaHumanCharacter : public AMetaHumanCharacterBase
{
	GENERATED_BODY()
	VESK_CLASS(AMetaHumanCharacter, AMetaHumanCharacterBase)
};
