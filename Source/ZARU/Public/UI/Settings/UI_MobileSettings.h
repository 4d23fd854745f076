/*
 * Declares the mobile character view and the chain of settings pages reached from it. The view
 * holds the class of the settings page, which in turn holds the classes of the chat partner,
 * language, avatar and background pages. These references are Blueprint classes chosen in the
 * defaults, so the layouts can change without touching the code. The chat partner and language
 * pages contain the same panels as the PC layout, while the avatar and background pages share one
 * C++ class.
 */
#pragma once

#include "CoreMinimal.h"
#include "UI/Settings/UI_SettingsPanels.h"
#include "Templates/SubclassOf.h"

class UUI_ChatPartnerSetting;
class UUI_LanguageSetting;

// The full-screen settings pages of the mobile layout. Each page opens the
// next as a new widget in the viewport and only its own Return removes it.
// Unlike the PC panels they skip the engine widget's construction (no
// Blueprint construct, no extensions) and tick nothing, so their widget
// animations never advance; their bindings are made all the same.

class UUI_MobileSettings;
// Declared ahead because the TSubclassOf fields below name these classes before their definitions.
class UUI_MobileChatPartnerSetting;
class UUI_MobileLanguageSetting;
class UUI_MobileAvatarSetting;

// Inherits the picture and share button of the plain character view and adds the way into the
// settings.
UCLASS()
class UUI_MobileVirtualAvatar : public UUI_VirtualAvatar
{
	GENERATED_BODY()
	VESK_CLASS(UUI_MobileVirtualAvatar, UUI_VirtualAvatar)

public:
	UFUNCTION() void OnSetClicked();

	UPROPERTY() UButton* RestoreButton = nullptr;
	UPROPERTY() UButton* SetButton = nullptr;
	// EditDefaultsOnly: set in the defaults of the Blueprint class, not on a single instance.
	UPROPERTY(EditDefaultsOnly) TSubclassOf<UUI_MobileSettings> MobileSettingsClass;

protected:
	virtual void NativeConstruct() override;
	virtual void NativeTick(const FGeometry& MyGeometry, float InDeltaTime) override {}
};

UCLASS()
class UUI_MobileSettings : public UUI_Base
{
	GENERATED_BODY()
	VESK_CLASS(UUI_MobileSettings, UUI_Base)

public:
	UFUNCTION() void OnReturnClicked();
	// The page opened by this or the next three handlers goes on top while this one stays in the
	// viewport, so Return on the new page uncovers this one again.
	UFUNCTION() void OnChatPartnerClicked();
	UFUNCTION() void OnLanguageClicked();
	UFUNCTION() void OnVirtualAvatarClicked();
	UFUNCTION() void OnBackgroundClicked();

	UPROPERTY() UButton* ReturnButton = nullptr;
	UPROPERTY() UButton* DisclaimerButton = nullptr;
	UPROPERTY() UButton* ChatPartnerButton = nullptr;
	UPROPERTY() UButton* LanguageButton = nullptr;
	UPROPERTY() UButton* VirtualAvatarButton = nullptr;
	UPROPERTY() UButton* BackgroundButton = nullptr;
	UPROPERTY(EditDefaultsOnly) TSubclassOf<UUI_MobileChatPartnerSetting> MobileChatPartnerSettingClass;
	UPROPERTY(EditDefaultsOnly) TSubclassOf<UUI_MobileLanguageSetting> MobileLanguageSettingClass;
	UPROPERTY(EditDefaultsOnly) TSubclassOf<UUI_MobileAvatarSetting> MobileAvatarSettingClass;
	// Same C++ type as the avatar page, so only the Blueprint class assigned here can make the
	// background page look different.
	UPROPERTY(EditDefaultsOnly) TSubclassOf<UUI_MobileAvatarSetting> MobileBackgroundSettingClass;

protected:
	virtual void NativeConstruct() override;
	virtual void NativeTick(const FGeometry& MyGeometry, float InDeltaTime) override {}
};

UCLASS()
class UUI_MobileChatPartnerSetting : public UUI_Base
{
	GENERATED_BODY()
	VESK_CLASS(UUI_MobileChatPartnerSetting, UUI_Base)

public:
	UFUNCTION() void OnReturnClicked();

	UPROPERTY() UButton* ReturnButton = nullptr;
	UPROPERTY() UButton* FinishButton = nullptr;
	// The panel is a child widget with its own handlers for the partner buttons; this page only
	// adds the frame with its own buttons around it.
	UPROPERTY() UUI_ChatPartnerSetting* ChatPartnerSetting = nullptr;

protected:
	virtual void NativeConstruct() override;
	virtual void NativeTick(const FGeometry& MyGeometry, float InDeltaTime) override {}
};

UCLASS()
class UUI_MobileLanguageSetting : public UUI_Base
{
	GENERATED_BODY()
	VESK_CLASS(UUI_MobileLanguageSetting, UUI_Base)

public:
	UFUNCTION() void OnReturnClicked();

	UPROPERTY() UButton* ReturnButton = nullptr;
	UPROPERTY() UButton* FinishButton = nullptr;
	// As on the chat partner page, the nested panel handles the language choice itself.
	UPROPERTY() UUI_LanguageSetting* LanguageSetting = nullptr;

protected:
	virtual void NativeConstruct() override;
	virtual void NativeTick(const FGeometry& MyGeometry, float InDeltaTime) override {}
};

// Serves for both avatars and backgrounds; it has a single list box, where the PC panel switches
// between two.
UCLASS()
class UUI_MobileAvatarSetting : public UUI_Base
{
	GENERATED_BODY()
	VESK_CLASS(UUI_MobileAvatarSetting, UUI_Base)

public:
	UFUNCTION() void OnReturnClicked();

	UPROPERTY() UButton* ReturnButton = nullptr;
	UPROPERTY() UWrapBox* ListBox = nullptr;

protected:
	virtual void NativeConstruct() override;
	virtual void NativeTick(const FGeometry& MyGeometry, float InDeltaTime) override {}
};
