#pragma once

#include "CoreMinimal.h"
#include "Engine/GameInstance.h"

// The client's one game instance, kept across level changes. It will own the
// remote link to the account and chat servers.
UCLASS(config = Game)
class UZARUGameInstance : public UGameInstance
{
	GENERATED_BODY()
	VESK_CLASS(UZARUGameInstance, UGameInstance)

public:
	virtual void Init() override;
	virtual void Shutdown() override;

private:
	// Says on screen which map was loaded, so a headless run shows it is alive.
	void OnWorldBeginPlay(UWorld* World);

	FDelegateHandle WorldBeginPlayHandle;
};
