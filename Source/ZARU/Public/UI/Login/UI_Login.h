/*
 * Declares the widget for entering an account and password, with handlers for its buttons and text
 * changes and a save and load pair that takes the folder to use.
 */
#pragma once

#include "CoreMinimal.h"
#include "UI/Core/UI_Base.h"

class UButton;
class UEditableTextBox;
class UUI_LoginMain;

// The account form: account and password, sign-in and registration.
UCLASS()
class UUI_Login : public UUI_Base
{
	GENERATED_BODY()
	VESK_CLASS(UUI_Login, UUI_Base)

public:
	// These are UFUNCTIONs because dynamic widget delegates find their handlers by reflected name.
	UFUNCTION() void SignIn();
	UFUNCTION() void Register();
	UFUNCTION() void OnAccountChanged(const FText& InText);
	UFUNCTION() void OnPasswordChanged(const FText& InText);
	UFUNCTION() void CallDropDownBox();

	bool SaveAccount(const FString& Folder);
	bool LoadAccount(const FString& Folder);

	// Not a UPROPERTY, unlike the widgets below, so this pointer does not keep the login screen
	// alive.
	UUI_LoginMain* OwnerLogin = nullptr;

	UPROPERTY() UEditableTextBox* Account = nullptr;
	UPROPERTY() UEditableTextBox* Password = nullptr;
	UPROPERTY() UButton* SignInButton = nullptr;
	UPROPERTY() UButton* RegisterButton = nullptr;

protected:
	virtual void NativeConstruct() override;
};
