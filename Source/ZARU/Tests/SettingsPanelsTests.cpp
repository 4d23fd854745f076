// The side panels and the mobile settings pages, driven by user input only.
#include "ZARUTestSupport.h"
#include "UI/Settings/UI_SettingsPanels.h"
#include "UI/Settings/UI_MobileSettings.h"
#include "Settings/ZARUSettings.h"
#include "Automation/VeskWidgetAutomation.h"
#include "Blueprint/UserWidget.h"
#include "Blueprint/WidgetBlueprintGeneratedClass.h"
#include "Blueprint/WidgetBlueprintLibrary.h"
#include "Components/CheckBox.h"
#include "Components/WidgetSwitcher.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

#include <gtest/gtest.h>

namespace
{
	using FAuto = FVeskWidgetAutomation;

	// Runs an engine on the test map inside a temporary project. Tests put a layout on screen with
	// Show, drive it through FAuto by widget path, and then check the widgets, the settings object
	// or the settings file.
	class ZARUSettingsPanels : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Harness = MakeUnique<FVeskEngineTestHarness>(Project.Get(), TEXT("-Map=/Game/Maps/TestHallMap"));
			ASSERT_TRUE(Harness->Start());
			// The key sits on the shared settings object, which outlives this fixture's harness,
			// so a key typed in one test would otherwise be seen by the next.
			SavedKey = GetZARUSettings()->OpenAIKey;
		}
		void TearDown() override
		{
			GetZARUSettings()->OpenAIKey = SavedKey;
			Harness.Reset();
		}

		// A widget of the layout Path (below /Game/UI/) on screen.
		template <typename T>
		T* Show(const FString& Path)
		{
			// A layout's class is named after its file: "Settings/UI_MoreSettings_BP" becomes
			// "/Game/UI/Settings/UI_MoreSettings_BP.UI_MoreSettings_BP_C".
			const FString Name = FPaths::GetBaseFilename(Path);
			UClass* Class = LoadClass<T>(nullptr, *FString::Printf(TEXT("/Game/UI/%s.%s_C"), *Path, *Name));
			// ASSERT macros need a function returning void, so a failed load is only recorded here
			// and null is returned. Callers therefore assert on the result before using it.
			EXPECT_NE(Class, nullptr) << TCHAR_TO_UTF8(*Path);
			T* Widget = Class ? CreateWidget<T>(Harness->GetWorld(), Class) : nullptr;
			if (Widget)
			{
				Widget->AddToViewport(0);
			}
			return Widget;
		}

		template <typename T>
		int32 CountOnScreen() const
		{
			TArray<UUserWidget*> Found;
			// The final true limits the search to widgets placed directly in the viewport, so a
			// page nested in another page is not counted. Subclasses of T do count.
			UWidgetBlueprintLibrary::GetAllWidgetsOfClass(Harness->GetWorld(), Found, T::StaticClass(), true);
			return Found.Num();
		}

		FZARUTestProject Project;
		// Declared after Project, whose folder it runs in, and reset in TearDown, so the engine is
		// gone before the folder is deleted.
		TUniquePtr<FVeskEngineTestHarness> Harness;
		FString SavedKey;
	};

	// The widget names of one panel, so that a single test body can check both panels.
	struct FRadioCase
	{
		const TCHAR* Layout;
		const TCHAR* First;	 // on with page 0 after construction
		const TCHAR* Second; // page 1
		const TCHAR* Switcher;
	};
}

// Both check-box pairs act as radio buttons over their switcher's two pages.
TEST_F(ZARUSettingsPanels, CheckBoxPairsPickOnePageAndStayOnWhenClickedAgain)
{
	const FRadioCase Cases[] = {
		{TEXT("Settings/UI_MoreSettings_BP"), TEXT("CheckChatPartner"), TEXT("CheckLanguage"), TEXT("MoreSettingsSwitcher")},
		{TEXT("Settings/UI_VirtualAvatarSetting_BP"), TEXT("CheckAvatar"), TEXT("CheckBackground"), TEXT("Switcher")},
	};
	for (const FRadioCase& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Layout));
		UUI_Base* Panel = Show<UUI_Base>(Case.Layout);
		ASSERT_NE(Panel, nullptr);
		UCheckBox* First = Cast<UCheckBox>(FAuto::FindIn(Panel, Case.First));
		UCheckBox* Second = Cast<UCheckBox>(FAuto::FindIn(Panel, Case.Second));
		UWidgetSwitcher* Switcher = Cast<UWidgetSwitcher>(FAuto::FindIn(Panel, Case.Switcher));
		ASSERT_TRUE(First && Second && Switcher);
		// Takes one flag for both boxes because exactly one may be on: Expect(false, 1) means
		// First off, Second on and page 1 active.
		auto Expect = [&](bool bFirst, int32 Page)
		{
			EXPECT_EQ(First->IsChecked(), bFirst);
			EXPECT_EQ(Second->IsChecked(), !bFirst);
			EXPECT_EQ(Switcher->GetActiveWidgetIndex(), Page);
		};
		Expect(true, 0);

		EXPECT_TRUE(FAuto::Click(Second));
		Expect(false, 1);
		// The user's click would switch the chosen box off; it stays on.
		EXPECT_TRUE(FAuto::Click(Second));
		Expect(false, 1);
		EXPECT_TRUE(FAuto::Click(First));
		Expect(true, 0);
		// The same rule for the first box, which a check of the second alone would not cover.
		EXPECT_TRUE(FAuto::Click(First));
		Expect(true, 0);
		// Taken off screen so the next case's panel receives the clicks with nothing left over it.
		Panel->RemoveFromParent();
	}
}

TEST_F(ZARUSettingsPanels, PartnerAndLanguageBoxesStartCollapsedAndToggleIndependently)
{
	UUI_MoreSettings* Panel = Show<UUI_MoreSettings>(TEXT("Settings/UI_MoreSettings_BP"));
	ASSERT_NE(Panel, nullptr);

	// Chat partner page: the first click shows the box, the second collapses it.
	EXPECT_FALSE(FAuto::IsShown(TEXT("UI_MoreSettings_BP/ChatGPTBox")));
	EXPECT_TRUE(FAuto::Click(TEXT("UI_MoreSettings_BP/ChatGPTButton")));
	EXPECT_TRUE(FAuto::IsShown(TEXT("UI_MoreSettings_BP/ChatGPTBox")));
	EXPECT_TRUE(FAuto::Click(TEXT("UI_MoreSettings_BP/ChatGPTButton")));
	EXPECT_FALSE(FAuto::IsShown(TEXT("UI_MoreSettings_BP/ChatGPTBox")));

	// The language page takes no input until its tab is chosen.
	EXPECT_FALSE(FAuto::Click(TEXT("UI_MoreSettings_BP/ChineseButton")));
	EXPECT_TRUE(FAuto::Click(TEXT("UI_MoreSettings_BP/CheckLanguage")));
	EXPECT_FALSE(FAuto::IsShown(TEXT("UI_MoreSettings_BP/ChineseBox")));
	EXPECT_FALSE(FAuto::IsShown(TEXT("UI_MoreSettings_BP/ForeignBox")));
	EXPECT_TRUE(FAuto::Click(TEXT("UI_MoreSettings_BP/ChineseButton")));
	// Unlike the tabs above them, these boxes do not exclude each other: opening the foreign box
	// must leave the Chinese one open, and collapsing the Chinese one must leave the foreign one
	// open.
	EXPECT_TRUE(FAuto::Click(TEXT("UI_MoreSettings_BP/ForeignButton")));
	EXPECT_TRUE(FAuto::IsShown(TEXT("UI_MoreSettings_BP/ChineseBox")));
	EXPECT_TRUE(FAuto::IsShown(TEXT("UI_MoreSettings_BP/ForeignBox")));
	EXPECT_TRUE(FAuto::Click(TEXT("UI_MoreSettings_BP/ChineseButton")));
	EXPECT_FALSE(FAuto::IsShown(TEXT("UI_MoreSettings_BP/ChineseBox")));
	EXPECT_TRUE(FAuto::IsShown(TEXT("UI_MoreSettings_BP/ForeignBox")));
	// The sub-language buttons are content's; they change nothing here.
	EXPECT_TRUE(FAuto::Click(TEXT("UI_MoreSettings_BP/EnglishButton")));
	EXPECT_TRUE(FAuto::IsShown(TEXT("UI_MoreSettings_BP/ForeignBox")));
	Panel->RemoveFromParent();
}

TEST_F(ZARUSettingsPanels, KeyFormStoresTheChatServiceKeyInTheSettingsFileAndClosesOnlyByClose)
{
	UUI_LocalServiceCommon* Form = Show<UUI_LocalServiceCommon>(TEXT("Settings/UI_LocalServiceCommon_BP"));
	ASSERT_NE(Form, nullptr);
	// A known value set in memory only, so that "unchanged" can be told apart from "cleared" and
	// no settings file exists yet.
	GetZARUSettings()->OpenAIKey = TEXT("sk-before");

	// Empty (or blank) key box: nothing changes.
	EXPECT_TRUE(FAuto::TypeText(TEXT("UI_LocalServiceCommon_BP/EditTextOpenAIKey"), TEXT("  ")));
	EXPECT_TRUE(FAuto::TypeText(TEXT("UI_LocalServiceCommon_BP/EditTextAliyunKey"), TEXT("ali-id")));
	EXPECT_TRUE(FAuto::Click(TEXT("UI_LocalServiceCommon_BP/ButtonComplete")));
	EXPECT_EQ(GetZARUSettings()->OpenAIKey, FString(TEXT("sk-before")));
	// The other key box was filled in, yet without a chat service key nothing may be saved at all.
	EXPECT_FALSE(FPaths::FileExists(UZARUSettings::GetSettingsFilename()));

	// Blanks around the key are trimmed: " sk-typed-key " must be stored as "sk-typed-key", both
	// in memory and in the file.
	EXPECT_TRUE(FAuto::TypeText(TEXT("UI_LocalServiceCommon_BP/EditTextOpenAIKey"), TEXT(" sk-typed-key ")));
	EXPECT_TRUE(FAuto::Click(TEXT("UI_LocalServiceCommon_BP/ButtonComplete")));
	EXPECT_EQ(GetZARUSettings()->OpenAIKey, FString(TEXT("sk-typed-key")));
	FString Text;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Text, *UZARUSettings::GetSettingsFilename()));
	EXPECT_TRUE(Text.Contains(TEXT("OpenAIKey=sk-typed-key"), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Text);
	// Text from the Aliyun box must not end up in the settings file.
	EXPECT_FALSE(Text.Contains(TEXT("ali-id"))) << TCHAR_TO_UTF8(*Text);
	// Loading into a new object shows that the key can be read back, not merely that its text is
	// in the file.
	UZARUSettings* Reloaded = NewObject<UZARUSettings>();
	Reloaded->LoadSettings();
	EXPECT_EQ(Reloaded->OpenAIKey, FString(TEXT("sk-typed-key")));

	// Completing leaves the form open; Close removes it.
	EXPECT_TRUE(Form->IsInViewport());
	EXPECT_TRUE(FAuto::Click(TEXT("UI_LocalServiceCommon_BP/ButtonClose")));
	EXPECT_FALSE(Form->IsInViewport());
	EXPECT_EQ(FAuto::Find(TEXT("UI_LocalServiceCommon_BP")), nullptr);
}

TEST_F(ZARUSettingsPanels, MobilePagesOpenNewPagesAndEachReturnClosesOne)
{
	UUI_MobileVirtualAvatar* Avatar = Show<UUI_MobileVirtualAvatar>(TEXT("Mobile/UI_MobileVirtualAvatar_BP"));
	ASSERT_NE(Avatar, nullptr);
	EXPECT_TRUE(FAuto::Click(TEXT("UI_MobileVirtualAvatar_BP/SetButton")));
	// An ASSERT, because every later step clicks on this page.
	ASSERT_EQ(CountOnScreen<UUI_MobileSettings>(), 1);

	// Two clicks, two language pages; each Return closes the top one.
	EXPECT_TRUE(FAuto::Click(TEXT("UI_MobileSettings_BP/LanguageButton")));
	EXPECT_TRUE(FAuto::Click(TEXT("UI_MobileSettings_BP/LanguageButton")));
	EXPECT_EQ(CountOnScreen<UUI_MobileLanguageSetting>(), 2);
	EXPECT_TRUE(FAuto::Click(TEXT("UI_MobileLanguageSetting_BP/ReturnButton")));
	EXPECT_EQ(CountOnScreen<UUI_MobileLanguageSetting>(), 1);
	EXPECT_TRUE(FAuto::Click(TEXT("UI_MobileLanguageSetting_BP/ReturnButton")));
	EXPECT_EQ(CountOnScreen<UUI_MobileLanguageSetting>(), 0);

	// The chat partner page holds the PC page, which works as on the PC.
	EXPECT_TRUE(FAuto::Click(TEXT("UI_MobileSettings_BP/ChatPartnerButton")));
	EXPECT_EQ(CountOnScreen<UUI_MobileChatPartnerSetting>(), 1);
	// ChatGPTBox is addressed through the mobile page, although it belongs to the page nested
	// inside.
	EXPECT_FALSE(FAuto::IsShown(TEXT("UI_MobileChatPartnerSetting_BP/ChatGPTBox")));
	EXPECT_TRUE(FAuto::Click(TEXT("UI_MobileChatPartnerSetting_BP/ChatGPTButton")));
	EXPECT_TRUE(FAuto::IsShown(TEXT("UI_MobileChatPartnerSetting_BP/ChatGPTBox")));
	EXPECT_TRUE(FAuto::Click(TEXT("UI_MobileChatPartnerSetting_BP/ReturnButton")));
	EXPECT_EQ(CountOnScreen<UUI_MobileChatPartnerSetting>(), 0);

	// Avatar and background open their own page classes.
	EXPECT_TRUE(FAuto::Click(TEXT("UI_MobileSettings_BP/VirtualAvatarButton")));
	EXPECT_TRUE(FAuto::Click(TEXT("UI_MobileSettings_BP/BackgroundButton")));
	// Both pages count as UUI_MobileAvatarSetting, so the number alone cannot show that two
	// different layouts opened; the lookups by name below do.
	EXPECT_EQ(CountOnScreen<UUI_MobileAvatarSetting>(), 2);
	EXPECT_NE(FAuto::Find(TEXT("UI_MobileAvatarSetting_BP")), nullptr);
	EXPECT_NE(FAuto::Find(TEXT("UI_MobileBackgroundSetting_BP")), nullptr);
	// The background page was opened last and lies on top, so it is closed first.
	EXPECT_TRUE(FAuto::Click(TEXT("UI_MobileBackgroundSetting_BP/ReturnButton")));
	EXPECT_TRUE(FAuto::Click(TEXT("UI_MobileAvatarSetting_BP/ReturnButton")));
	EXPECT_EQ(CountOnScreen<UUI_MobileAvatarSetting>(), 0);

	// An unsuitable or unset class opens nothing.
	UUI_MobileSettings* Settings = FAuto::Find<UUI_MobileSettings>(TEXT("UI_MobileSettings_BP"));
	ASSERT_NE(Settings, nullptr);
	// A real widget class, but of the wrong kind for this button. Were it accepted, a second
	// settings page would open and the count of one below would fail.
	Settings->MobileBackgroundSettingClass = UUI_MobileSettings::StaticClass();
	Settings->MobileLanguageSettingClass = nullptr;
	// The click itself still succeeds, since the button is there to be pressed; only the opening
	// is refused.
	EXPECT_TRUE(FAuto::Click(TEXT("UI_MobileSettings_BP/BackgroundButton")));
	EXPECT_TRUE(FAuto::Click(TEXT("UI_MobileSettings_BP/LanguageButton")));
	EXPECT_EQ(CountOnScreen<UUI_MobileAvatarSetting>(), 0);
	EXPECT_EQ(CountOnScreen<UUI_MobileLanguageSetting>(), 0);
	EXPECT_EQ(CountOnScreen<UUI_MobileSettings>(), 1);

	// Only the settings page's own Return removes it; the avatar view stays.
	EXPECT_TRUE(FAuto::Click(TEXT("UI_MobileSettings_BP/ReturnButton")));
	EXPECT_EQ(CountOnScreen<UUI_MobileSettings>(), 0);
	EXPECT_TRUE(Avatar->IsInViewport());
	Avatar->RemoveFromParent();
}

// The mobile pages tick nothing, so their animations stand still; the PC
// panels tick as every widget does.
TEST_F(ZARUSettingsPanels, MobilePagesTickNothingWhilePcPanelsTick)
{
	// Derives a layout from the PC chat partner page only to give it an animation to observe. The
	// name must be "PageIn", as the loop plays that one on every page.
	Project.WriteFile(TEXT("Content/UI/Test/W_AnimatedPartner.json"), R"({
		"Type": "WidgetBlueprint",
		"ParentClass": "/Game/UI/Settings/UI_ChatPartnerSetting_BP.UI_ChatPartnerSetting_BP_C",
		"Animations": [ { "Name": "PageIn", "Length": 0.5 } ]
	})");
	struct FCase
	{
		const TCHAR* Layout;
		bool bTicks;
	};
	// One PC page that should tick and two mobile pages that should not.
	const FCase Cases[] = {
		{TEXT("Test/W_AnimatedPartner"), true},
		{TEXT("Mobile/UI_MobileSettings_BP"), false},
		{TEXT("Mobile/UI_MobileVirtualAvatar_BP"), false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Layout));
		UUI_Base* Page = Show<UUI_Base>(Case.Layout);
		ASSERT_NE(Page, nullptr);
		const UWidgetBlueprintGeneratedClass* Class = Cast<UWidgetBlueprintGeneratedClass>(Page->GetClass());
		// With exactly one animation, index 0 below is sure to be the one started by name.
		ASSERT_TRUE(Class && Class->Animations.Num() == 1);
		Page->PlayAnimationByName(TEXT("PageIn"));
		ASSERT_TRUE(Page->IsAnimationPlaying(Class->Animations[0]));
		// 4 frames of 0.25 s make 1.0 s, twice the 0.5 s of the PC page's animation, so a ticking
		// page has finished by now.
		Harness->Frames(4, TestFrame);
		// Hence the negation: the ticking page is no longer playing, while a page that does not
		// tick still counts as playing.
		EXPECT_EQ(Page->IsAnimationPlaying(Class->Animations[0]), !Case.bTicks);
		if (!Case.bTicks)
		{
			// Still playing could also mean a longer animation; a time of exactly 0 shows that it
			// never advanced.
			EXPECT_EQ(Page->GetAnimationCurrentTime(Class->Animations[0]), 0.f);
		}
		Page->RemoveFromParent();
	}
}
