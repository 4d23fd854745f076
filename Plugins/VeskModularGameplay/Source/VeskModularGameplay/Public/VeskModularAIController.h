// An AI controller that the game-framework component manager can extend.
#pragma once

#include "CoreMinimal.h"
#include "AIController.h"

UCLASS()
class AVeskModularAIController : public AAIController
{
	GENERATED_BODY()
	VESK_CLASS(AVeskModularAIController, AAIController)

public:

protected:
	virtual void BeginPlay() override;
	virtual void EndPlay(const EEndPlayReason::Type EndPlayReason) override;
	virtual void PreInitializeComponents() override;
};
