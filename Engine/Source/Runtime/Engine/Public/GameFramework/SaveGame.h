#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

// Base of save-game objects: every registered property of the object's
// class (none marked CPF_Transient) goes into its slot file (Kismet/GameplayStatics.h).
UCLASS(Abstract)
class USaveGame : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(USaveGame, UObject)
};
