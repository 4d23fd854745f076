/*
 * Drives the settings panels: pairs of check boxes that switch pages, buttons that fold boxes open
 * and shut, and a form that stores the OpenAI key. Handlers are bound in NativeConstruct and pass
 * the shared work to RadioStep and ToggleBox. Those two change only widgets; the key form alone
 * writes to the saved settings.
 */
#include "UI/Settings/UI_SettingsPanels.h"
#include "Components/Button.h"
#include "Components/CheckBox.h"
#include "Components/EditableTextBox.h"
#include "Components/Image.h"
#include "Components/TextBlock.h"
#include "Components/VerticalBox.h"
#include "Components/WidgetSwitcher.h"
#include "Components/WrapBox.h"
#include "Settings/ZARUSettings.h"

namespace
{
	// The pair acts as radio buttons: the new state is ignored, so clicking the
	// chosen box again leaves it on.
	void RadioStep(UCheckBox* Chosen, UCheckBox* Other, UWidgetSwitcher* Switcher, int32 Page)
	{
		// SetIsChecked does not fire OnCheckStateChanged, which only a user's click does, so
		// setting both boxes here cannot call the handlers again.
		Chosen->SetIsChecked(true);
		Other->SetIsChecked(false);
		// Page is the child's position in the switcher, so reordering the pages in the widget
		// asset means changing the numbers the handlers pass.
		Switcher->SetActiveWidgetIndex(Page);
	}

	// A box not yet on screen counts as not visible.
	void ToggleBox(UWidget* Box)
	{
		// Collapsed, unlike Hidden, gives up the layout space, so the widgets around a folded box
		// close the gap.
		Box->SetVisibility(Box->IsVisible() ? ESlateVisibility::Collapsed : ESlateVisibility::Visible);
	}
}

// No page is chosen here: until the first click, the boxes and the switcher show whatever the
// widget asset sets.
void UUI_MoreSettings::NativeConstruct()
{
	Super::NativeConstruct();
	CheckChatPartner->OnCheckStateChanged.AddDynamic(this, &UUI_MoreSettings::OnChatPartnerChecked);
	CheckLanguage->OnCheckStateChanged.AddDynamic(this, &UUI_MoreSettings::OnLanguageChecked);
}

void UUI_MoreSettings::OnChatPartnerChecked(bool bIsChecked)
{
	RadioStep(CheckChatPartner, CheckLanguage, MoreSettingsSwitcher, 0);
}

void UUI_MoreSettings::OnLanguageChecked(bool bIsChecked)
{
	// With the partner page open, a click on CheckLanguage leaves CheckLanguage on,
	// CheckChatPartner off and page 1 showing. A second click unticks the box first, then
	// RadioStep ticks it again and page 1 stays.
	RadioStep(CheckLanguage, CheckChatPartner, MoreSettingsSwitcher, 1);
}

void UUI_ChatPartnerSetting::NativeConstruct()
{
	Super::NativeConstruct();
	ChatGPTButton->OnClicked.AddDynamic(this, &UUI_ChatPartnerSetting::OnChatGPTClicked);
	// Starts folded, so the first click finds the box not visible and shows it, and the second
	// collapses it.
	ChatGPTBox->SetVisibility(ESlateVisibility::Collapsed);
}

void UUI_ChatPartnerSetting::OnChatGPTClicked()
{
	ToggleBox(ChatGPTBox);
}

void UUI_ChatPartnerSetting::OnWXYYClicked()
{
}

void UUI_LanguageSetting::NativeConstruct()
{
	Super::NativeConstruct();
	ChineseButton->OnClicked.AddDynamic(this, &UUI_LanguageSetting::OnChineseClicked);
	ForeignButton->OnClicked.AddDynamic(this, &UUI_LanguageSetting::OnForeignClicked);
	// The two boxes fold independently: opening one does not close the other, so both can be open
	// at once.
	ChineseBox->SetVisibility(ESlateVisibility::Collapsed);
	ForeignBox->SetVisibility(ESlateVisibility::Collapsed);
}

void UUI_LanguageSetting::OnChineseClicked()
{
	ToggleBox(ChineseBox);
}

void UUI_LanguageSetting::OnForeignClicked()
{
	ToggleBox(ForeignBox);
}

void UUI_VirtualAvatarSetting::NativeConstruct()
{
	Super::NativeConstruct();
	CheckAvatar->OnCheckStateChanged.AddDynamic(this, &UUI_VirtualAvatarSetting::OnAvatarChecked);
	CheckBackground->OnCheckStateChanged.AddDynamic(this, &UUI_VirtualAvatarSetting::OnBackgroundChecked);
}

void UUI_VirtualAvatarSetting::OnAvatarChecked(bool bIsChecked)
{
	// Page 0 has to be the avatar page and page 1 the background page, in the switcher's own
	// order.
	RadioStep(CheckAvatar, CheckBackground, Switcher, 0);
}

void UUI_VirtualAvatarSetting::OnBackgroundChecked(bool bIsChecked)
{
	RadioStep(CheckBackground, CheckAvatar, Switcher, 1);
}

void UUI_LocalServiceCommon::NativeConstruct()
{
	Super::NativeConstruct();
	ButtonClose->OnClicked.AddDynamic(this, &UUI_LocalServiceCommon::OnCloseClicked);
	ButtonComplete->OnClicked.AddDynamic(this, &UUI_LocalServiceCommon::OnCompleteClicked);
}

// Text typed into the form is dropped, because only OnCompleteClicked copies it to the settings.
void UUI_LocalServiceCommon::OnCloseClicked()
{
	RemoveFromParent();
}

// Stores the key and leaves the form open; closing it is left to OnCloseClicked.
void UUI_LocalServiceCommon::OnCompleteClicked()
{
	// Trimming removes spaces and line breaks picked up when pasting: "  abc " is stored as "abc".
	const FString OpenAIKey = EditTextOpenAIKey->GetText().ToString().TrimStartAndEnd();
	// Tested after trimming, so a field with only spaces counts as empty too. The key stored
	// earlier is then kept, which means this form can replace a key but not erase it.
	if (OpenAIKey.IsEmpty())
	{
		return;
	}
	UZARUSettings* Settings = GetZARUSettings();
	// The field must be set before SaveSettings, which would otherwise write the old key.
	Settings->OpenAIKey = OpenAIKey;
	Settings->SaveSettings();
}

// Every handler is bound by its name, so each must be a registered function.
IMPLEMENT_VESK_CLASS(UUI_MoreSettings, "/Script/ZARU")
{
	VESK_CONFIG("Engine");
	VESK_BIND_WIDGET(CheckChatPartner);
	VESK_BIND_WIDGET(CheckLanguage);
	VESK_BIND_WIDGET(CheckLocalService);
	VESK_BIND_WIDGET(MoreSettingsSwitcher);
	VESK_FUNCTION(OnChatPartnerChecked);
	VESK_FUNCTION(OnLanguageChecked);
}

IMPLEMENT_VESK_CLASS(UUI_ChatPartnerSetting, "/Script/ZARU")
{
	VESK_CONFIG("Engine");
	VESK_BIND_WIDGET(ChatGPTButton);
	VESK_PROPERTY(WXYYButton);
	VESK_BIND_WIDGET(ChatGPTBox);
	VESK_FUNCTION(OnChatGPTClicked);
	VESK_FUNCTION(OnWXYYClicked);
}

IMPLEMENT_VESK_CLASS(UUI_LanguageSetting, "/Script/ZARU")
{
	VESK_CONFIG("Engine");
	VESK_BIND_WIDGET(ChineseButton);
	VESK_PROPERTY(MandarinButton);
	VESK_PROPERTY(SiChuanButton);
	VESK_BIND_WIDGET(ForeignButton);
	VESK_PROPERTY(EnglishButton);
	VESK_PROPERTY(FrenchButton);
	VESK_BIND_WIDGET(ChineseBox);
	VESK_BIND_WIDGET(ForeignBox);
	VESK_FUNCTION(OnChineseClicked);
	VESK_FUNCTION(OnForeignClicked);
}

IMPLEMENT_VESK_CLASS(UUI_VirtualAvatarSetting, "/Script/ZARU")
{
	VESK_CONFIG("Engine");
	VESK_BIND_WIDGET(CheckAvatar);
	VESK_BIND_WIDGET(CheckBackground);
	VESK_PROPERTY(SaveButton);
	VESK_PROPERTY(CancelButton);
	VESK_PROPERTY(AvatarBox);
	VESK_PROPERTY(BackgroundBox);
	VESK_BIND_WIDGET(Switcher);
	VESK_FUNCTION(OnAvatarChecked);
	VESK_FUNCTION(OnBackgroundChecked);
}

// The two buttons and the key field listed as bound widgets are the ones the handlers dereference
// without a check.
IMPLEMENT_VESK_CLASS(UUI_LocalServiceCommon, "/Script/ZARU")
{
	VESK_CONFIG("Engine");
	VESK_PROPERTY(ButtonHelpOpenAIKey);
	VESK_PROPERTY(ButtonHelpAliyunKey);
	VESK_PROPERTY(ButtonHelpAliyunSecretKey);
	VESK_BIND_WIDGET(ButtonClose);
	VESK_BIND_WIDGET(ButtonComplete);
	VESK_BIND_WIDGET(EditTextOpenAIKey);
	VESK_PROPERTY(EditTextAliyunKey);
	VESK_PROPERTY(EditTextAliyunSecretKey);
	VESK_FUNCTION(OnCloseClicked);
	VESK_FUNCTION(OnCompleteClicked);
}

// This class and the two after it register properties only; they have no handlers to bind by name.
IMPLEMENT_VESK_CLASS(UUI_VirtualAvatar, "/Script/ZARU")
{
	VESK_CONFIG("Engine");
	VESK_PROPERTY(VirtualAvatar);
	VESK_PROPERTY(ShareButton);
}

IMPLEMENT_VESK_CLASS(UUI_Thumbnail, "/Script/ZARU")
{
	VESK_CONFIG("Engine");
	VESK_PROPERTY(CheckBox);
	VESK_PROPERTY(Thumbnail);
	VESK_PROPERTY(TextName);
	VESK_PROPERTY(TextState);
	VESK_PROPERTY(ButtonDownload);
}

IMPLEMENT_VESK_CLASS(UUI_ChatFunctions, "/Script/ZARU")
{
	VESK_CONFIG("Engine");
	VESK_PROPERTY(UploadVideoButton);
	VESK_PROPERTY(UploadDocumentButton);
	VESK_PROPERTY(ConvertVideoButton);
	VESK_PROPERTY(UploadAudioButton);
}
