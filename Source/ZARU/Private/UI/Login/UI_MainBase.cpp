/*
 * Connects a login or chat screen to the remote link owned by the game instance. LinkLoginServer
 * or LinkChatServer opens the link, BindRemoteLink then hooks the screen to its receive and error
 * delegates, and NativeDestruct unhooks it again. The instance pointer is fetched in
 * NativeConstruct, so linking and sending do nothing before that.
 */
#include "UI/Login/UI_MainBase.h"

#include "Channel/VeskChannel.h"
#include "Engine/World.h"
#include "Game/ZARUGameInstance.h"
#include "Game/ZARUHUD.h"
#include "Kismet/GameplayStatics.h"
#include "Manage/VeskNetManage.h"
#include "UObject/VeskController.h"
#include "VeskThreadManage.h"

void UUI_MainBase::NativeConstruct()
{
	Super::NativeConstruct();
	ZARUGameInstance = GetZARUGameInstance();
}

void UUI_MainBase::NativeDestruct()
{
	Super::NativeDestruct();
	UZARUGameInstance* Instance = ZARUGameInstance.Get();
	// The link may already be gone when the screen closes; its delegates went with it, so nothing
	// is left to unhook.
	if (Instance == nullptr || Instance->GetNetManage() == nullptr)
	{
		return;
	}
	FVeskNetManage* Manage = Instance->GetNetManage();
	if (UVeskController* Controller = Manage->GetController())
	{
		Controller->RecvDelegate.Remove(RecvHandle);
	}
	// This delegate holds a single binding, so no handle is needed to clear it.
	Manage->NetErrorDelegate.Unbind();
}

UZARUGameInstance* UUI_MainBase::GetZARUGameInstance() const
{
	UWorld* World = GetWorld();
	return World != nullptr ? Cast<UZARUGameInstance>(World->GetGameInstance()) : nullptr;
}

// Hooks the screen to the link, or tries again by timer (duration 0.5) until a link exists. The
// weak lambdas do nothing once the screen is destroyed.
void UUI_MainBase::BindRemoteLink()
{
	UZARUGameInstance* Instance = ZARUGameInstance.Get();
	if (Instance == nullptr)
	{
		return;
	}
	if (FVeskNetManage* Manage = Instance->GetNetManage())
	{
		if (UVeskController* Controller = Manage->GetController())
		{
			// The handle lets NativeDestruct remove this screen's entry and leave other listeners
			// in place.
			RecvHandle = Controller->RecvDelegate.AddUObject(this, &UUI_MainBase::OnNetMessage);
		}
		Manage->NetErrorDelegate.BindWeakLambda(this, [this](EVeskNetErrorType Type, const FString& Text) { LinkServerInfo((uint8)Type, Text); });
		return;
	}
	FVeskTimerManage& Timers = FVeskThreadManage::Get()->GetTimerManage();
	Timers.PendingDuration = 0.5f;
	Timers.AddTimer(FVeskThreadDelegate::CreateWeakLambda(this, [this] { BindRemoteLink(); }));
}

void UUI_MainBase::ShowMessage(const FText& Text)
{
	AZARUHUD::PrintLog(this, Text);
}

void UUI_MainBase::LinkChatServer(FVeskAddrKey& Addr)
{
	UZARUGameInstance* Instance = ZARUGameInstance.Get();
	// The tests run left to right: CreateNetManage would hand back an existing link, so that case
	// is ruled out first, and initialising needs a created link.
	if (Instance != nullptr && Instance->GetNetManage() == nullptr && Instance->CreateNetManage() != nullptr && Instance->InitNetManageByRecord(Addr) != nullptr)
	{
		BindRemoteLink();
	}
}

void UUI_MainBase::LinkLoginServer()
{
	UZARUGameInstance* Instance = ZARUGameInstance.Get();
	if (Instance != nullptr && Instance->GetNetManage() == nullptr && Instance->CreateNetManage() != nullptr && Instance->InitNetManage(FString(), 0) != nullptr)
	{
		BindRemoteLink();
	}
}

// True means the message was handed to the main channel, not that it arrived.
bool UUI_MainBase::SendToRemote(const TArray<uint8>& Message)
{
	UZARUGameInstance* Instance = ZARUGameInstance.Get();
	FVeskNetManage* Manage = Instance != nullptr ? Instance->GetNetManage() : nullptr;
	if (Manage == nullptr || Manage->GetController() == nullptr || Manage->GetChannel() == nullptr)
	{
		return false;
	}
	Manage->GetChannel()->Send(Message, false);
	return true;
}

// Without a link or channel the result is a default FGuid, which is all zeros and not valid.
FGuid UUI_MainBase::GetRemoteChannelID() const
{
	UZARUGameInstance* Instance = ZARUGameInstance.Get();
	FVeskNetManage* Manage = Instance != nullptr ? Instance->GetNetManage() : nullptr;
	return Manage != nullptr && Manage->GetChannel() != nullptr ? Manage->GetChannel()->GetGuid() : FGuid();
}

void OpenHallMap(UUI_MainBase* Screen)
{
	if (Screen != nullptr)
	{
		UGameplayStatics::OpenLevel(Screen, FName(TEXT("HallMap")), true, FString());
	}
}

IMPLEMENT_VESK_CLASS(UUI_MainBase, "/Script/ZARU")
{
	VESK_CONFIG("Engine");
	VESK_PROPERTY(ZARUGameInstance);
	VESK_FUNCTION(LinkServerInfo);
}
