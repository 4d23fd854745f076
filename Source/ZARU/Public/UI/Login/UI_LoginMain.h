#pragma once

#include "CoreMinimal.h"
#include "UI/Login/UI_MainBase.h"

class UUI_Login;
class UWidget;

// The first screen: links to the account server and handles the login answer.
UCLASS()
class UUI_LoginMain : public UUI_MainBase
{
	GENERATED_BODY()
	VESK_CLASS(UUI_LoginMain, UUI_MainBase)

public:
	virtual void OnNetMessage(uint32 ProtocolNumber, FVeskChannel* Channel) override;
	virtual void LinkServerInfo(uint8 InType, const FString& InMsg) override;

	// Hidden by a sign-in, visible again after a failed answer.
	void SetScreenShown(bool bShown);

	UPROPERTY() UWidget* UI_LinkWidget = nullptr;
	UPROPERTY() UUI_Login* UI_Login = nullptr;

protected:
	virtual void NativeConstruct() override;
	virtual void NativeDestruct() override;

private:
	// The form is usable again, with the reason shown.
	void Fail(const FText& Text, bool bAnimate);
};
