#pragma once

#include "CoreMinimal.h"
#include "Engine/GameInstance.h"
#include "MirevoCommon.h"
#include "ServerCommon.h"
#include "Tickable.h"

class FVeskNetManage;

// The client's one game instance, kept across level changes. It owns the
// remote link to the account server, then to the chat server, and ticks it.
UCLASS(config = Game)
class UZARUGameInstance : public UGameInstance, public FTickableGameObject
{
	GENERATED_BODY()
	VESK_CLASS(UZARUGameInstance, UGameInstance)

public:
	virtual void Init() override;
	virtual void Shutdown() override;

	virtual void Tick(float DeltaTime) override;
	virtual TStatId GetStatId() const override;

	// The existing link, or a new one (net configuration read first); not initialised.
	FVeskNetManage* CreateNetManage();
	// Empty Host or Port 0: address and port of the net configuration. A failed
	// Init destroys the link and clears it.
	FVeskNetManage* InitNetManage(const FString& Host, uint32 Port);
	FVeskNetManage* InitNetManageByRecord(FVeskAddrKey& Addr);
	// Sends Close on the main channel's connection; the link stays.
	void CloseNetManage();
	void DestroyNetManage();

	FVeskNetManage* GetNetManage() const { return NetManage; }
	FLinkGateStatus& GetLinkRecord() { return LinkRecord; }
	FServerUserData& GetUserData() { return UserData; }

	// Init's part for the link: the process-wide tickable of the thread manager.
	void StartRemoteLinkSupport();
	// Shutdown's part: the remaining link goes.
	void StopRemoteLinkSupport();

private:
	FVeskNetManage* NetManage = nullptr;
	// A destroyed link is deleted at the next tick: it may be destroyed from
	// inside its own receive step (the login answer), which still uses it.
	FVeskNetManage* RetiredNetManage = nullptr;
	FLinkGateStatus LinkRecord;
	FServerUserData UserData;

	// Says on screen which map was loaded, so a headless run shows it is alive.
	void OnWorldBeginPlay(UWorld* World);

	FDelegateHandle WorldBeginPlayHandle;
};
