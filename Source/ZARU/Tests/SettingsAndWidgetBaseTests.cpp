// The settings file read, written and made when missing; widget animations by name.
#include "ZARUTestSupport.h"
#include "Settings/ZARUSettings.h"
#include "UI/Core/UI_Base.h"
#include "Blueprint/UserWidget.h"
#include "Blueprint/WidgetBlueprintGeneratedClass.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/App.h"
#include "Modules/ModuleManager.h"
#include "ZARU.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
	// Gives each test a temporary project of its own and makes it the folder the settings filename
	// resolves under, so loads and saves stay out of the repository's Config. GoogleTest builds a
	// new fixture per test, so no file carries over to the next.
	class ZARUSettingsFile : public ::testing::Test
	{
	protected:
		void SetUp() override { FPaths::SetProjectDirForTesting(Project.Get()); }
		// Runs before the members are destroyed, so the project directory is switched away while
		// the temporary folder still exists.
		void TearDown() override { FPaths::SetProjectDirForTesting(FString()); }

		FString ReadSettingsFile() const
		{
			// Text starts empty and the load result is dropped, so an unreadable file surfaces as
			// failed Contains checks in the calling test.
			FString Text;
			FFileHelper::LoadFileToString(Text, *UZARUSettings::GetSettingsFilename());
			return Text;
		}

		FZARUTestProject Project;
	};
}

TEST_F(ZARUSettingsFile, MissingFileKeepsDefaultsAndSavingMakesItWithEveryKey)
{
	EXPECT_EQ(UZARUSettings::GetSettingsFilename(), Project.Get() + TEXT("Config/DefaultZARUSettings.ini"));
	// The project starts as a copy of the repository's Config, so this stops the test if a
	// settings file came along with it; the defaults below would then prove nothing.
	ASSERT_FALSE(FPaths::FileExists(UZARUSettings::GetSettingsFilename()));
	// A separate object, not the class default one, so that loading here leaves the shared
	// settings alone.
	UZARUSettings* Settings = NewObject<UZARUSettings>();
	Settings->LoadSettings();
	EXPECT_TRUE(Settings->bPlaySpeaking);
	EXPECT_FALSE(Settings->bLongTextStatement);
	EXPECT_EQ(Settings->Mode, EVeskGPTMode::TEXT_DAVINCI_003);
	EXPECT_EQ(Settings->GPTImageSizeType, EVeskChatGPTImageSizeType::IMG_256x256);
	EXPECT_EQ(Settings->Teller, FString(TEXT("zhimiao_emo")));
	EXPECT_TRUE(Settings->OpenAIKey.IsEmpty());

	Settings->SaveSettings();
	ASSERT_TRUE(FPaths::FileExists(UZARUSettings::GetSettingsFilename()));
	struct stat Info{};
	ASSERT_EQ(::stat(TCHAR_TO_UTF8(*UZARUSettings::GetSettingsFilename()), &Info), 0);
	// The mask drops the file type bits that stat also returns. What is left must be 0600: read
	// and write for the owner, nothing for group or others.
	EXPECT_EQ(Info.st_mode & 0777, 0600u) << "the file holds the chat service key";
	const FString Text = ReadSettingsFile();
	EXPECT_TRUE(Text.Contains(TEXT("[/Script/ZARU.ZARUSettings]"))) << TCHAR_TO_UTF8(*Text);
	// Contains matches part of a line, so the two entries ending in "=" check only that the key is
	// written, while the others pin the default value too.
	for (const TCHAR* Line : {TEXT("OpenAIKey="), TEXT("bPlaySpeaking=True"), TEXT("bLongTextStatement=False"), TEXT("Mode=TEXT_DAVINCI_003"),
			 TEXT("GPTImageSizeType=IMG_256x256"), TEXT("Teller=zhimiao_emo"),
			 // The two keys this client adds: the local server's base port and the registration page.
			 TEXT("LocalServerPort=10000"), TEXT("RegistrationPageURL=")})
	{
		EXPECT_TRUE(Text.Contains(Line, ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(Line) << "\n" << TCHAR_TO_UTF8(*Text);
	}
}

TEST_F(ZARUSettingsFile, KeysInTheFileOverrideOnlyTheirProperties)
{
	// Two readable values, one unreadable size and no Teller key: one load covers overriding,
	// rejecting and leaving alone.
	Project.WriteFile(TEXT("Config/DefaultZARUSettings.ini"), "[/Script/ZARU.ZARUSettings]\nbPlaySpeaking=False\nMode=GPT_4\nGPTImageSizeType=NotASize\n");
	UZARUSettings* Settings = NewObject<UZARUSettings>();
	Settings->LoadSettings();
	EXPECT_FALSE(Settings->bPlaySpeaking);
	EXPECT_EQ(Settings->Mode, EVeskGPTMode::GPT_4);
	// A value that does not read leaves its property as it was.
	EXPECT_EQ(Settings->GPTImageSizeType, EVeskChatGPTImageSizeType::IMG_256x256);
	EXPECT_EQ(Settings->Teller, FString(TEXT("zhimiao_emo")));

	// Written back, the file keeps the loaded values and gains the others.
	Settings->Teller = TEXT("aixia");
	Settings->SaveSettings();
	// A fresh object, so the values checked below can only have come through the file.
	UZARUSettings* Again = NewObject<UZARUSettings>();
	Again->LoadSettings();
	EXPECT_FALSE(Again->bPlaySpeaking);
	EXPECT_EQ(Again->Mode, EVeskGPTMode::GPT_4);
	EXPECT_EQ(Again->Teller, FString(TEXT("aixia")));
}

TEST(ZARUSettingsObject, ReadersShareTheClassDefaultObject)
{
	EXPECT_EQ(GetZARUSettings(), GetMutableDefault<UZARUSettings>());
	EXPECT_EQ(GetZARUSettings(), GetZARUSettings());
}

TEST_F(ZARUSettingsFile, TheDefaultObjectLoadsTheFileForEveryReader)
{
	Project.WriteFile(TEXT("Config/DefaultZARUSettings.ini"), "[/Script/ZARU.ZARUSettings]\nbPlaySpeaking=False\nTeller=aixia\n");
	UZARUSettings* Settings = GetZARUSettings();
	ASSERT_NE(Settings, nullptr);
	// This test loads into the object the whole process shares, so the two values the file changes
	// are kept for putting back. Mode is kept only for comparison, since the file does not name
	// it.
	const bool bSavedPlaySpeaking = Settings->bPlaySpeaking;
	const FString SavedTeller = Settings->Teller;
	const EVeskGPTMode SavedMode = Settings->Mode;
	Settings->LoadSettings();
	// Whoever reads the settings, through the function or the class, sees the file's values.
	const UZARUSettings* Reader = GetDefault<UZARUSettings>();
	EXPECT_EQ(Reader, Settings);
	EXPECT_FALSE(Reader->bPlaySpeaking);
	EXPECT_EQ(Reader->Teller, FString(TEXT("aixia")));
	EXPECT_EQ(Reader->Mode, SavedMode) << "a key the file lacks keeps its value";
	EXPECT_EQ(Cast<UZARUSettings>(UZARUSettings::StaticClass()->GetDefaultObject()), Settings);
	// Back to the class defaults for the other tests of this process.
	Settings->bPlaySpeaking = bSavedPlaySpeaking;
	Settings->Teller = SavedTeller;
}

TEST(ZARUWidgetBase, PlayAnimationByNameIgnoresCaseButNotLength)
{
	FZARUTestProject Project;
	// Written before the harness starts. "LoginIn" is a prefix of "LoginInLong", so a lookup that
	// compares only the shorter length would confuse the two.
	Project.WriteFile(TEXT("Content/UI/W_TestBase.json"), R"({
		"Type": "WidgetBlueprint",
		"ParentClass": "/Script/ZARU.UI_Base",
		"WidgetTree": { "Class": "CanvasPanel", "Name": "Root" },
		"Animations": [ { "Name": "LoginIn", "Length": 1.0 }, { "Name": "LoginInLong", "Length": 1.0 } ]
	})");
	FVeskEngineTestHarness Harness(Project.Get(), TEXT("-Map=/Game/Maps/TestHallMap"));
	ASSERT_TRUE(Harness.Start());
	UClass* Class = LoadClass<UUI_Base>(nullptr, TEXT("/Game/UI/W_TestBase.W_TestBase_C"));
	ASSERT_NE(Class, nullptr);
	UUI_Base* Widget = CreateWidget<UUI_Base>(Harness.GetWorld(), Class);
	ASSERT_NE(Widget, nullptr);
	Widget->AddToViewport(0);
	const UWidgetBlueprintGeneratedClass* WidgetClass = Cast<UWidgetBlueprintGeneratedClass>(Class);
	ASSERT_EQ(WidgetClass->Animations.Num(), 2);

	// A prefix of both names must start neither.
	Widget->PlayAnimationByName(TEXT("Login"));
	EXPECT_FALSE(Widget->IsAnyAnimationPlaying());
	// Differs from the first name only in case, so exactly that animation starts.
	Widget->PlayAnimationByName(TEXT("LOGININ"));
	EXPECT_TRUE(Widget->IsAnimationPlaying(WidgetClass->Animations[0]));
	EXPECT_FALSE(Widget->IsAnimationPlaying(WidgetClass->Animations[1]));
	// Played once: over after its length of frames.
	Harness.Frames(5, TestFrame);
	EXPECT_FALSE(Widget->IsAnyAnimationPlaying());

	// A native widget class has no animations to play.
	UUI_Base* Native = CreateWidget<UUI_Base>(Harness.GetWorld(), UUI_Base::StaticClass());
	ASSERT_NE(Native, nullptr);
	// The name exists in the layout above but not in this class, so the call must simply do
	// nothing.
	Native->PlayAnimationByName(TEXT("LoginIn"));
	EXPECT_FALSE(Native->IsAnyAnimationPlaying());
	Widget->RemoveFromParent();
}

TEST(ZARUModule, RegisteredAsThePrimaryGameModuleWithItsPlugins)
{
	for (const TCHAR* Name : {TEXT("ZARU"), TEXT("VeskActorBrowsing"), TEXT("VeskRuntimeGamePrinting"), TEXT("VeskPopup"), TEXT("VeskFileHelper"), TEXT("VeskTextureHelper")})
	{
		// The name is streamed so that a failure tells which module is absent.
		EXPECT_TRUE(FModuleManager::Get().ModuleExists(Name)) << TCHAR_TO_UTF8(Name);
	}
	IModuleInterface* Module = FModuleManager::Get().LoadModule(TEXT("ZARU"));
	ASSERT_NE(Module, nullptr);
	EXPECT_TRUE(Module->IsGameModule());
	EXPECT_EQ(FString(FApp::GetProjectName()), FString(TEXT("ZARU")));
	EXPECT_EQ(UZARUSettings::StaticClass()->GetPathName(), FString(TEXT("/Script/ZARU.ZARUSettings")));
	EXPECT_EQ(DR_MetaHuman, FName(TEXT("DR_MetaHuman")));
	EXPECT_EQ(DR_Pose, FName(TEXT("DR_Pose")));
}
