// A player controller that the game-framework component manager can extend.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/PlayerController.h"

UCLASS()
class AVeskModularPlayerController : public APlayerController
{
	GENERATED_BODY()
	VESK_CLASS(AVeskModularPlayerController, APlayerController)

public:

protected:
	virtual void BeginPlay() override;
	virtual void EndPlay(const EEndPlayReason::Type EndPlayReason) override;
	virtual void PreInitializeComponents() override;
};
