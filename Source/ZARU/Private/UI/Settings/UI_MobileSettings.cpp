/*
 * Opens and closes the mobile settings pages. The avatar screen opens the settings page, whose
 * buttons open the partner, language, avatar and background pages through OpenPage. Each page
 * binds its buttons in NativeConstruct and removes only itself on return, so the page that opened
 * it does not have to be made again.
 */
#include "UI/Settings/UI_MobileSettings.h"
#include "Blueprint/UserWidget.h"
#include "Components/Button.h"
#include "Components/WrapBox.h"
#include "Engine/World.h"

namespace
{
	// Every click opens a new page; unset or unsuitable classes open nothing.
	void OpenPage(UUserWidget* From, UClass* PageClass, const UClass* RequiredClass)
	{
		// IsChildOf also accepts RequiredClass itself, so a page class need not be a subclass of
		// it.
		if (!PageClass || !PageClass->IsChildOf(RequiredClass))
		{
			return;
		}
		if (UUserWidget* Page = VeskCreateWidget(From->GetWorld(), PageClass, NAME_None, RequiredClass))
		{
			// The opener is not removed from the viewport; it is still there when the new page
			// goes away.
			Page->AddToViewport(0);
		}
	}
}

// The mobile pages replace construction without the engine's own step.
void UUI_MobileVirtualAvatar::NativeConstruct()
{
	// AddDynamic finds the handler by its name, so OnSetClicked must stay listed as a
	// VESK_FUNCTION in the class block below. Renaming it means changing both places.
	SetButton->OnClicked.AddDynamic(this, &UUI_MobileVirtualAvatar::OnSetClicked);
}

void UUI_MobileVirtualAvatar::OnSetClicked()
{
	OpenPage(this, MobileSettingsClass.Get(), UUI_MobileSettings::StaticClass());
}

// All five buttons are dereferenced here, so they must be set before the page is constructed.
void UUI_MobileSettings::NativeConstruct()
{
	ChatPartnerButton->OnClicked.AddDynamic(this, &UUI_MobileSettings::OnChatPartnerClicked);
	LanguageButton->OnClicked.AddDynamic(this, &UUI_MobileSettings::OnLanguageClicked);
	VirtualAvatarButton->OnClicked.AddDynamic(this, &UUI_MobileSettings::OnVirtualAvatarClicked);
	BackgroundButton->OnClicked.AddDynamic(this, &UUI_MobileSettings::OnBackgroundClicked);
	ReturnButton->OnClicked.AddDynamic(this, &UUI_MobileSettings::OnReturnClicked);
}

// Takes this page off the screen and stores nothing.
void UUI_MobileSettings::OnReturnClicked()
{
	RemoveFromParent();
}

void UUI_MobileSettings::OnChatPartnerClicked()
{
	OpenPage(this, MobileChatPartnerSettingClass.Get(), UUI_MobileChatPartnerSetting::StaticClass());
}

void UUI_MobileSettings::OnLanguageClicked()
{
	OpenPage(this, MobileLanguageSettingClass.Get(), UUI_MobileLanguageSetting::StaticClass());
}

void UUI_MobileSettings::OnVirtualAvatarClicked()
{
	OpenPage(this, MobileAvatarSettingClass.Get(), UUI_MobileAvatarSetting::StaticClass());
}

void UUI_MobileSettings::OnBackgroundClicked()
{
	// The background page must derive from UUI_MobileAvatarSetting too. With any other class in
	// MobileBackgroundSettingClass, OpenPage returns early and the click shows nothing.
	OpenPage(this, MobileBackgroundSettingClass.Get(), UUI_MobileAvatarSetting::StaticClass());
}

void UUI_MobileChatPartnerSetting::NativeConstruct()
{
	ReturnButton->OnClicked.AddDynamic(this, &UUI_MobileChatPartnerSetting::OnReturnClicked);
}

void UUI_MobileChatPartnerSetting::OnReturnClicked()
{
	RemoveFromParent();
}

void UUI_MobileLanguageSetting::NativeConstruct()
{
	ReturnButton->OnClicked.AddDynamic(this, &UUI_MobileLanguageSetting::OnReturnClicked);
}

void UUI_MobileLanguageSetting::OnReturnClicked()
{
	RemoveFromParent();
}

// Serves the avatar page and the background page, since OnBackgroundClicked asks for this class as
// well; a change here affects both.
void UUI_MobileAvatarSetting::NativeConstruct()
{
	ReturnButton->OnClicked.AddDynamic(this, &UUI_MobileAvatarSetting::OnReturnClicked);
}

void UUI_MobileAvatarSetting::OnReturnClicked()
{
	RemoveFromParent();
}

// Widgets that the code above dereferences are listed with VESK_BIND_WIDGET in these blocks; a new
// button used in NativeConstruct belongs there too, and its handler under VESK_FUNCTION.
IMPLEMENT_VESK_CLASS(UUI_MobileVirtualAvatar, "/Script/ZARU")
{
	VESK_CONFIG("Engine");
	VESK_PROPERTY(RestoreButton);
	VESK_BIND_WIDGET(SetButton);
	VESK_PROPERTY(MobileSettingsClass);
	VESK_FUNCTION(OnSetClicked);
}

IMPLEMENT_VESK_CLASS(UUI_MobileSettings, "/Script/ZARU")
{
	VESK_CONFIG("Engine");
	VESK_BIND_WIDGET(ReturnButton);
	VESK_PROPERTY(DisclaimerButton);
	VESK_BIND_WIDGET(ChatPartnerButton);
	VESK_BIND_WIDGET(LanguageButton);
	VESK_BIND_WIDGET(VirtualAvatarButton);
	VESK_BIND_WIDGET(BackgroundButton);
	// Each of these four classes decides what one button opens. Left unset, its button stays
	// clickable but has no effect.
	VESK_PROPERTY(MobileChatPartnerSettingClass);
	VESK_PROPERTY(MobileLanguageSettingClass);
	VESK_PROPERTY(MobileAvatarSettingClass);
	VESK_PROPERTY(MobileBackgroundSettingClass);
	VESK_FUNCTION(OnReturnClicked);
	VESK_FUNCTION(OnChatPartnerClicked);
	VESK_FUNCTION(OnLanguageClicked);
	VESK_FUNCTION(OnVirtualAvatarClicked);
	VESK_FUNCTION(OnBackgroundClicked);
}

IMPLEMENT_VESK_CLASS(UUI_MobileChatPartnerSetting, "/Script/ZARU")
{
	VESK_CONFIG("Engine");
	VESK_BIND_WIDGET(ReturnButton);
	VESK_PROPERTY(FinishButton);
	VESK_PROPERTY(ChatPartnerSetting);
	VESK_FUNCTION(OnReturnClicked);
}

IMPLEMENT_VESK_CLASS(UUI_MobileLanguageSetting, "/Script/ZARU")
{
	VESK_CONFIG("Engine");
	VESK_BIND_WIDGET(ReturnButton);
	VESK_PROPERTY(FinishButton);
	VESK_PROPERTY(LanguageSetting);
	VESK_FUNCTION(OnReturnClicked);
}

IMPLEMENT_VESK_CLASS(UUI_MobileAvatarSetting, "/Script/ZARU")
{
	VESK_CONFIG("Engine");
	VESK_BIND_WIDGET(ReturnButton);
	VESK_PROPERTY(ListBox);
	VESK_FUNCTION(OnReturnClicked);
}
