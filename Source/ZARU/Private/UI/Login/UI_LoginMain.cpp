/*
 * Drives the login screen from the network link to the opening of the hall map. On construction it
 * starts the link, or takes over an existing one, and loads the saved account. UUI_Login sends the
 * request through this screen, and OnNetMessage reads the answer: failures go through Fail, which
 * shows the screen again, while success stores the gate, saves the account and closes the link.
 * The user data and the gate record live in the game instance, so they outlast this widget.
 */
#include "UI/Login/UI_LoginMain.h"
#include "Game/ZARUWriteFailure.h"

#include "Channel/VeskChannel.h"
#include "Connetion/VeskConnetion.h"
#include "Manage/VeskNetManage.h"
#include "Game/ZARUGameInstance.h"
#include "Misc/Paths.h"
#include "Remote/RemoteMessages.h"
#include "ServerCommon.h"
#include "UI/Login/UI_Login.h"
#include "VeskThreadManage.h"

namespace
{
	FString UserFolder()
	{
		// ProjectDir ends with a slash, so the folder name can be appended directly.
		return FPaths::ProjectDir() + TEXT("User");
	}
}

void UUI_LoginMain::NativeConstruct()
{
	Super::NativeConstruct();
	PlayAnimationByName(TEXT("LoginIn"));
	if (UI_Login != nullptr)
	{
		// The form needs its owner before the user can sign in; without it SignIn returns at once.
		UI_Login->OwnerLogin = this;
		UI_Login->SetParentWidget(this);
	}
	UZARUGameInstance* Instance = ZARUGameInstance.Get();
	// The order matters: a manager is created only when there is none, initialised only once
	// created, and bound only when both steps worked.
	if (Instance != nullptr && Instance->GetNetManage() == nullptr && Instance->CreateNetManage() != nullptr && Instance->InitNetManage(FString(), 0) != nullptr)
	{
		BindRemoteLink();
	}
	else if (Instance != nullptr && Instance->GetNetManage() != nullptr)
	{
		// The login map opened again (a content update reopens it): this
		// screen takes over the link the first one started. When that link
		// is up already, its handshake notice came before this screen was.
		BindRemoteLink();
		const FVeskNetManage* Manage = Instance->GetNetManage();
		if (Manage->MainConnetion.IsValid() && Manage->MainConnetion->LinkType == EVeskConnetionLinkType::LINK_JOIN)
		{
			// Replays the missed notice, so that the link widget is collapsed on this screen too.
			LinkServerInfo(HAND_SHAKE_SUCCESS, FString());
		}
	}
	if (UI_Login == nullptr || !UI_Login->LoadAccount(UserFolder()))
	{
		ShowMessage(FString(TEXT("No account detected.")));
	}
}

void UUI_LoginMain::NativeDestruct()
{
	Super::NativeDestruct();
}

void UUI_LoginMain::LinkServerInfo(uint8 InType, const FString& InMsg)
{
	if (InType == HAND_SHAKE_SUCCESS && UI_LinkWidget != nullptr)
	{
		UI_LinkWidget->SetVisibility(ESlateVisibility::Collapsed);
	}
}

void UUI_LoginMain::SetScreenShown(bool bShown)
{
	// Hidden rather than collapsed, so the screen keeps its place in the layout while an answer is
	// pending.
	SetVisibility(bShown ? ESlateVisibility::Visible : ESlateVisibility::Hidden);
}

// The common end of a failed login. SignIn hid the screen, so it has to be shown again for the
// message to be seen and another try to be possible.
void UUI_LoginMain::Fail(const FText& Text, bool bAnimate)
{
	if (bAnimate && UI_Login != nullptr)
	{
		UI_Login->PlayAnimationByName(TEXT("GameErrorAnimation"));
	}
	SetScreenShown(true);
	ShowMessage(Text);
}

void UUI_LoginMain::OnNetMessage(uint32 ProtocolNumber, FVeskChannel* Channel)
{
	Super::OnNetMessage(ProtocolNumber, Channel);
	if (ProtocolNumber != ZARURemote::VP_LoginResponses)
	{
		return;
	}
	TArray<uint8> Message;
	// Without a channel the message stays empty and is handled like a cut-off answer.
	if (Channel != nullptr)
	{
		Channel->Receive(Message);
	}
	// A missing or cut-off answer reads as LOGIN_DB_SERVER_ERROR.
	const ZARURemote::FLoginResponse Answer = ZARURemote::ReadLoginResponse(Message);
	switch (Answer.LoginType)
	{
	case ELoginType::LOGIN_DB_SERVER_ERROR:
		Fail(NSLOCTEXT("UUI_LoginMain", "LOGIN_DB_SERVER_ERROR", "Server error."), true);
		return;
	case ELoginType::LOGIN_ACCOUNT_WRONG:
		Fail(NSLOCTEXT("UUI_LoginMain", "LOGIN_ACCOUNT_WRONG", "Account does not exist."), true);
		return;
	case ELoginType::LOGIN_WRONG_PASSWORD:
		Fail(NSLOCTEXT("UUI_LoginMain", "LOGIN_WRONG_PASSWORD", "Password verification failed."), true);
		return;
	case ELoginType::LOGIN_REPEAT:
		Fail(NSLOCTEXT("UUI_LoginMain", "LOGIN_DB_REPEAT", "Role already exists."), true);
		return;
	case ELoginType::LOGIN_ERROR:
		Fail(NSLOCTEXT("UUI_LoginMain", "LOGIN_ERROR", "Account or password error."), true);
		return;
	case ELoginType::LOGIN_SUCCESS:
		break;
	default:
		// SMS results and unknown values: the screen must not stay hidden for good.
		Fail(NSLOCTEXT("UUI_LoginMain", "LOGIN_OTHER", "Login failed."), true);
		return;
	}

	UZARUGameInstance* Instance = ZARUGameInstance.Get();
	if (Instance == nullptr)
	{
		return;
	}
	// Fills the game instance's user data in place; a UserID of -1 afterwards is treated as a
	// failed login.
	ServerCommon::JsonToUserData(Answer.UserJson, Instance->GetUserData());
	if (Instance->GetUserData().UserID == -1)
	{
		Fail(NSLOCTEXT("UUI_LoginMain", "LOGIN_SUCCESS_INDEX_NONE", "Error getting user data id= - 1."), true);
		return;
	}
	// The account was accepted but no gate was assigned. This is not the user's mistake, so the
	// error animation is left out.
	if (Answer.Gate.GateIndex == -1)
	{
		Fail(NSLOCTEXT("UUI_LoginMain", "LOGIN_SUCCESS_Fail", "At present, the number of servers is full, and we will try to link again."), false);
		return;
	}
	// Written through the returned reference, and before the link is closed below.
	Instance->GetLinkRecord() = Answer.Gate;
	if (UI_Login != nullptr && UI_Login->SaveAccount(UserFolder()))
	{
		ShowMessage(NSLOCTEXT("UUI_LoginMain", "LOGIN_SUCCESS", "LOGIN SUCCESS."));
	}
	else
	{
		// A failed save is reported but does not stop the login; the steps below run in both
		// cases.
		ZARUWriteFailure::Notify(TEXT("the account file"), UserFolder());
		ShowMessage(NSLOCTEXT("UUI_LoginMain", "LOGIN_SUCCESS_User", "Password storage failed."));
	}
	PlayAnimationByName(TEXT("LoginOut"));
	// The account link is no longer needed. It is closed before its manager is destroyed.
	Instance->CloseNetManage();
	Instance->DestroyNetManage();
	FVeskTimerManage& Timers = FVeskThreadManage::Get()->GetTimerManage();
	Timers.PendingDuration = 2.0f;
	// The map opens from a timer, after LoginOut has been started. The weak lambda does not run if
	// this screen is gone by then.
	Timers.AddTimer(FVeskThreadDelegate::CreateWeakLambda(this, [this] { OpenHallMap(this); }));
}

IMPLEMENT_VESK_CLASS(UUI_LoginMain, "/Script/ZARU")
{
	VESK_CONFIG("Engine");
	VESK_PROPERTY(UI_LinkWidget);
	VESK_PROPERTY(UI_Login);
}
