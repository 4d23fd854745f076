#pragma once

#include "CoreMinimal.h"
#include "UI/Core/UI_Base.h"

class UCheckBox;
class UButton;
class UImage;
class UTextBlock;
class UVerticalBox;
class UWrapBox;
class UWidgetSwitcher;
class UEditableTextBox;

// The side panels of the PC chat screen. They keep no data of their own:
// they only switch which of their pages and boxes show.

// The further-settings panel: page 0 chat partner, page 1 language of
// MoreSettingsSwitcher, chosen by a pair of check boxes that act as radio
// buttons. CheckLocalService is bound by the chat screen.
UCLASS()
class UUI_MoreSettings : public UUI_Base
{
	GENERATED_BODY()
	VESK_CLASS(UUI_MoreSettings, UUI_Base)

public:
	UFUNCTION() void OnChatPartnerChecked(bool bIsChecked);
	UFUNCTION() void OnLanguageChecked(bool bIsChecked);

	UPROPERTY() UCheckBox* CheckChatPartner = nullptr;
	UPROPERTY() UCheckBox* CheckLanguage = nullptr;
	UPROPERTY() UCheckBox* CheckLocalService = nullptr;
	UPROPERTY() UWidgetSwitcher* MoreSettingsSwitcher = nullptr;

protected:
	virtual void NativeConstruct() override;
};

UCLASS()
class UUI_ChatPartnerSetting : public UUI_Base
{
	GENERATED_BODY()
	VESK_CLASS(UUI_ChatPartnerSetting, UUI_Base)

public:
	UFUNCTION() void OnChatGPTClicked();
	// Nothing binds it; the layout may give the button behaviour.
	UFUNCTION() void OnWXYYClicked();

	UPROPERTY() UButton* ChatGPTButton = nullptr;
	UPROPERTY() UButton* WXYYButton = nullptr;
	UPROPERTY() UVerticalBox* ChatGPTBox = nullptr;

protected:
	virtual void NativeConstruct() override;
};

UCLASS()
class UUI_LanguageSetting : public UUI_Base
{
	GENERATED_BODY()
	VESK_CLASS(UUI_LanguageSetting, UUI_Base)

public:
	UFUNCTION() void OnChineseClicked();
	UFUNCTION() void OnForeignClicked();

	UPROPERTY() UButton* ChineseButton = nullptr;
	UPROPERTY() UButton* MandarinButton = nullptr;
	UPROPERTY() UButton* SiChuanButton = nullptr;
	UPROPERTY() UButton* ForeignButton = nullptr;
	UPROPERTY() UButton* EnglishButton = nullptr;
	UPROPERTY() UButton* FrenchButton = nullptr;
	UPROPERTY() UVerticalBox* ChineseBox = nullptr;
	UPROPERTY() UVerticalBox* ForeignBox = nullptr;

protected:
	virtual void NativeConstruct() override;
};

// Avatar (page 0) and background (page 1) of Switcher, chosen like the
// pages of the further-settings panel.
UCLASS()
class UUI_VirtualAvatarSetting : public UUI_Base
{
	GENERATED_BODY()
	VESK_CLASS(UUI_VirtualAvatarSetting, UUI_Base)

public:
	UFUNCTION() void OnAvatarChecked(bool bIsChecked);
	UFUNCTION() void OnBackgroundChecked(bool bIsChecked);

	UPROPERTY() UCheckBox* CheckAvatar = nullptr;
	UPROPERTY() UCheckBox* CheckBackground = nullptr;
	UPROPERTY() UButton* SaveButton = nullptr;
	UPROPERTY() UButton* CancelButton = nullptr;
	UPROPERTY() UWrapBox* AvatarBox = nullptr;
	UPROPERTY() UWrapBox* BackgroundBox = nullptr;
	UPROPERTY() UWidgetSwitcher* Switcher = nullptr;

protected:
	virtual void NativeConstruct() override;
};

// The key form for the outside services, opened by the chat screen.
UCLASS()
class UUI_LocalServiceCommon : public UUI_Base
{
	GENERATED_BODY()
	VESK_CLASS(UUI_LocalServiceCommon, UUI_Base)

public:
	// Removes the form from the viewport.
	UFUNCTION() void OnCloseClicked();
	// A chat service key typed into the form becomes the settings' OpenAIKey
	// and is written to the settings file; an empty box changes nothing.
	// The speech service's key and secret have no setting (the chat server
	// hands out that service's token), so their boxes are not stored. The
	// form stays open.
	UFUNCTION() void OnCompleteClicked();

	UPROPERTY() UButton* ButtonHelpOpenAIKey = nullptr;
	UPROPERTY() UButton* ButtonHelpAliyunKey = nullptr;
	UPROPERTY() UButton* ButtonHelpAliyunSecretKey = nullptr;
	UPROPERTY() UButton* ButtonClose = nullptr;
	UPROPERTY() UButton* ButtonComplete = nullptr;
	UPROPERTY() UEditableTextBox* EditTextOpenAIKey = nullptr;
	UPROPERTY() UEditableTextBox* EditTextAliyunKey = nullptr;
	UPROPERTY() UEditableTextBox* EditTextAliyunSecretKey = nullptr;

protected:
	virtual void NativeConstruct() override;
};

// The view of the character; no behaviour of its own.
UCLASS()
class UUI_VirtualAvatar : public UUI_Base
{
	GENERATED_BODY()
	VESK_CLASS(UUI_VirtualAvatar, UUI_Base)

public:
	UPROPERTY() UImage* VirtualAvatar = nullptr;
	UPROPERTY() UButton* ShareButton = nullptr;
};

// A selectable picture with its name and download state; content gives it
// behaviour.
UCLASS()
class UUI_Thumbnail : public UUI_Base
{
	GENERATED_BODY()
	VESK_CLASS(UUI_Thumbnail, UUI_Base)

public:
	UPROPERTY() UCheckBox* CheckBox = nullptr;
	UPROPERTY() UImage* Thumbnail = nullptr;
	UPROPERTY() UTextBlock* TextName = nullptr;
	UPROPERTY() UTextBlock* TextState = nullptr;
	UPROPERTY() UButton* ButtonDownload = nullptr;
};

// The extra-functions panel the chat list shows and hides.
UCLASS()
class UUI_ChatFunctions : public UUI_Base
{
	GENERATED_BODY()
	VESK_CLASS(UUI_ChatFunctions, UUI_Base)

public:
	UPROPERTY() UButton* UploadVideoButton = nullptr;
	UPROPERTY() UButton* UploadDocumentButton = nullptr;
	UPROPERTY() UButton* ConvertVideoButton = nullptr;
	UPROPERTY() UButton* UploadAudioButton = nullptr;
};
