#pragma once

#include "CoreMinimal.h"
#include "UI/Core/UI_Base.h"
#include "VeskNetChannelType.h"

class FVeskChannel;
class UZARUGameInstance;
struct FVeskAddrKey;

// The base of the screens that talk over the remote link (login and chat):
// bound last, a screen gets the link's messages and notifications.
UCLASS()
class UUI_MainBase : public UUI_Base
{
	GENERATED_BODY()
	VESK_CLASS(UUI_MainBase, UUI_Base)

public:
	virtual void OnNetMessage(uint32 ProtocolNumber, FVeskChannel* Channel) {}
	UFUNCTION() virtual void LinkServerInfo(uint8 InType, const FString& InMsg) {}

	UZARUGameInstance* GetZARUGameInstance() const;
	// Messages to OnNetMessage (one more binding per call), notifications to
	// LinkServerInfo (replacing any earlier screen); without a link, tried
	// again every 0.5 s.
	void BindRemoteLink();
	void ShowMessage(const FText& Text);
	void ShowMessage(const FString& Text) { ShowMessage(FText::FromString(Text)); }
	void LinkChatServer(FVeskAddrKey& Addr);
	void LinkLoginServer();
	// Sends one written message on the remote link's main channel; false (and
	// nothing sent) without a link, controller or channel.
	bool SendToRemote(const TArray<uint8>& Message);
	FGuid GetRemoteChannelID() const;

	UPROPERTY() TWeakObjectPtr<UZARUGameInstance> ZARUGameInstance;

protected:
	virtual void NativeConstruct() override;
	virtual void NativeDestruct() override;

	FDelegateHandle RecvHandle;
};

// Opens "HallMap" in the screen's world, absolute, no options.
void OpenHallMap(UUI_MainBase* Screen);
