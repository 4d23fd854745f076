// An actor that the game-framework component manager can extend.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"

UCLASS()
class AVeskModularActor : public AActor
{
	GENERATED_BODY()
	VESK_CLASS(AVeskModularActor, AActor)

public:
	AVeskModularActor();

protected:
	virtual void BeginPlay() override;
	virtual void EndPlay(const EEndPlayReason::Type EndPlayReason) override;
	virtual void Tick(float DeltaSeconds) override;
	virtual void PreInitializeComponents() override;
};
