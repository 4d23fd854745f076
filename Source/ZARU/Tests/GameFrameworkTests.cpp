// The HUD's messages, the controller's popups and the mouse bindings, driven
// through the engine loop with chosen frame times and the automation API.
#include "ZARUTestSupport.h"
#include "Game/ZARUHUD.h"
#include "Game/ZARUPawn.h"
#include "Game/ZARUGameStateBase.h"
#include "Game/ZARUGameInstance.h"
#include "UI/UI_GamePrintf.h"
#include "UI/Core/UI_Base.h"
#include "UI/UI_VeskPopup.h"
#include "VeskPopupBlueprintLibrary.h"
#include "Blueprint/VeskViewport.h"
#include "Automation/VeskWidgetAutomation.h"
#include "Components/Button.h"
#include "Components/HorizontalBox.h"
#include "Components/HorizontalBoxSlot.h"
#include "Components/MultiLineEditableTextBox.h"
#include "Components/RichTextBlock.h"
#include "Engine/World.h"
#include "Kismet/GameplayStatics.h"

#include <gtest/gtest.h>

namespace
{
	// Picks widgets out of the viewport's list by cast, so objects of a derived class count too,
	// and keeps the order of that list. The result is a separate array, which lets a caller remove
	// the widgets it finds while looping over them.
	template <typename T>
	TArray<T*> OnScreen()
	{
		TArray<T*> Found;
		for (UUserWidget* Widget : FVeskViewport::Get().GetWidgets())
		{
			if (T* Typed = Cast<T>(Widget))
			{
				Found.Add(Typed);
			}
		}
		return Found;
	}

	// W stands at ZOrder exactly when a widget added later at ZOrder - 1 goes
	// below it and one added later at ZOrder goes above it.
	bool StandsAtZOrder(UUserWidget* W, int32 ZOrder)
	{
		// Two probe widgets bracket W. For ZOrder 100 one goes in at 99 and the other at 100, both
		// later than W. Were W at 99, the first probe would land above it; were it at 101, the
		// second would land below it.
		UUI_Base* Below = CreateWidget<UUI_Base>(W->GetWorld(), UUI_Base::StaticClass());
		UUI_Base* Above = CreateWidget<UUI_Base>(W->GetWorld(), UUI_Base::StaticClass());
		Below->AddToViewport(ZOrder - 1);
		Above->AddToViewport(ZOrder);
		const TArray<UUserWidget*> Widgets = FVeskViewport::Get().GetWidgets();
		const int32 At = Widgets.Find(W);
		// W must have both probes as direct neighbours, so it also has to be the only widget at
		// its Z-order: a second one at 100 would stand between W and a probe. At > 0 covers a W
		// that is not in the list (Find gives -1) and keeps At - 1 a valid index.
		const bool bStands = At > 0 && Widgets[At - 1] == Below && At + 1 < Widgets.Num() && Widgets[At + 1] == Above;
		// The probes go before returning, whatever the result, so a later check finds the viewport
		// as it was.
		Below->RemoveFromParent();
		Above->RemoveFromParent();
		return bStands;
	}

	// Each test gets its own project folder and a freshly started engine on TestHallMap, with the
	// start-up messages already cleared. The tests count messages and popups from zero, so they
	// depend on that clean screen.
	class ZARUGameFramework : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Harness = MakeUnique<FVeskEngineTestHarness>(Project.Get(), TEXT("-Map=/Game/Maps/TestHallMap"));
			// A fatal failure here makes gtest skip the test body, so the tests need not ask again
			// whether the engine runs. TearDown still follows.
			ASSERT_TRUE(Harness->Start());
			// One frame passes before the messages are looked up, so that those appearing during
			// it are cleared as well.
			Harness->Frame(TestFrame);
			// The game instance's start-up message, checked on its own below.
			for (UUI_GamePrintf* Message : OnScreen<UUI_GamePrintf>())
			{
				Message->Die();
			}
		}
		void TearDown() override { Harness.Reset(); }

		UWorld* World() const { return Harness->GetWorld(); }
		// Gives null if the game mode made a controller of another class.
		// GameModeMakesTheClientsClasses checks for that; the other tests use the result directly.
		ATestZARUPlayerController* Controller() const { return Cast<ATestZARUPlayerController>(Harness->GetPlayerController()); }
		AZARUHUD* HUD() const { return AZARUHUD::Find(World()); }

		// Declared before Harness because the engine runs on this folder: members are destroyed in
		// reverse order, so the project outlives the harness even without TearDown.
		FZARUTestProject Project;
		TUniquePtr<FVeskEngineTestHarness> Harness;
	};
}

TEST_F(ZARUGameFramework, GameModeMakesTheClientsClasses)
{
	// ASSERT rather than EXPECT, since the following lines dereference the controller; the same
	// goes for the pawn below.
	ASSERT_NE(Controller(), nullptr);
	EXPECT_NE(Cast<AZARUGameStateBase>(World()->GetGameState()), nullptr);
	EXPECT_NE(HUD(), nullptr);
	AZARUPawn* Pawn = Cast<AZARUPawn>(Controller()->GetPawn());
	ASSERT_NE(Pawn, nullptr);
	EXPECT_EQ(Pawn->GetCharacterMovement()->GravityScale, 0.f);
	EXPECT_TRUE(Controller()->bShowMouseCursor);
	EXPECT_TRUE(Controller()->bEnableClickEvents);
	EXPECT_TRUE(Controller()->bEnableTouchEvents);
	EXPECT_FALSE(Controller()->bEnableMouseOverEvents);
	EXPECT_NE(Cast<UZARUGameInstance>(Harness->GetGameInstance()), nullptr);
}

// Does not use the fixture, whose SetUp removes the very message this test looks for. No map is
// passed either, so the engine opens LoginMap.
TEST(ZARUGameInstance, LoadedMapIsAnnouncedOnScreen)
{
	// Screens of the map may print messages of their own (the login screen
	// says when no account is remembered): look for the announcement among them.
	const auto Announced = [](const TCHAR* Text)
	{
		// Counts exact matches instead of stopping at the first, so a map announced twice fails
		// the test just as a missing announcement does.
		int32 Found = 0;
		for (UUI_GamePrintf* Message : OnScreen<UUI_GamePrintf>())
		{
			Found += FVeskWidgetAutomation::GetText(Message->GetTextBlock()) == FString(Text) ? 1 : 0;
		}
		return Found;
	};
	FZARUTestProject Project;
	FVeskEngineTestHarness Harness(Project.Get());
	ASSERT_TRUE(Harness.Start());
	EXPECT_EQ(Announced(TEXT("<gray>LoginMap loaded</>")), 1);
	// A level change keeps the game instance and announces the new map.
	UGameInstance* Instance = Harness.GetGameInstance();
	UGameplayStatics::OpenLevel(Harness.GetWorld(), TEXT("HallMap"));
	// The level opens during the next frame, not inside OpenLevel. The world is fetched from the
	// harness again for each use because the old one goes with its map.
	Harness.Frame(TestFrame);
	EXPECT_EQ(Harness.GetGameInstance(), Instance);
	// Zero here shows that LoginMap's message left the screen with its map rather than living on
	// for its seven seconds.
	EXPECT_EQ(Announced(TEXT("<gray>LoginMap loaded</>")), 0);
	EXPECT_EQ(Announced(TEXT("<gray>HallMap loaded</>")), 1);
}

TEST_F(ZARUGameFramework, EachPrintShowsItsStyleAtZOrder100ForSevenSeconds)
{
	struct FCase
	{
		// The four print functions are static and share this signature, so one loop can run them
		// through plain function pointers.
		void (*Print)(UObject*, const FText&);
		const TCHAR* Expected;
	};
	const FCase Cases[] = {
		{&AZARUHUD::PrintLog, TEXT("<white>hello</>")},
		{&AZARUHUD::PrintError, TEXT("<Red>hello</>")},
		{&AZARUHUD::PrintWarning, TEXT("<yellow>hello</>")},
		{&AZARUHUD::PrintDisplay, TEXT("<gray>hello</>")},
	};
	for (const FCase& Case : Cases)
	{
		// Each round needs an empty screen, because the count of 1 below includes messages left by
		// an earlier style. The check for 0 at the end of the round provides it.
		Case.Print(World(), FText::FromString(TEXT("hello")));
		TArray<UUI_GamePrintf*> Messages = OnScreen<UUI_GamePrintf>();
		ASSERT_EQ(Messages.Num(), 1) << TCHAR_TO_UTF8(Case.Expected);
		EXPECT_EQ(FVeskWidgetAutomation::GetText(Messages[0]->GetTextBlock()), FString(Case.Expected));
		EXPECT_TRUE(FVeskWidgetAutomation::IsShown(Messages[0]->GetTextBlock()));
		EXPECT_TRUE(StandsAtZOrder(Messages[0], 100));
		// The intro animation runs from the start.
		EXPECT_TRUE(Messages[0]->IsAnyAnimationPlaying());

		// 27 frames of 0.25 s: 6.75 s, still there; the 28th ends it at 7.0 s.
		Harness->Frames(27, TestFrame);
		// Checked one frame before the end as well as after it, so a lifetime that is a frame too
		// short fails here and one that is too long fails below.
		EXPECT_EQ(OnScreen<UUI_GamePrintf>().Num(), 1) << TCHAR_TO_UTF8(Case.Expected);
		Harness->Frame(TestFrame);
		EXPECT_EQ(OnScreen<UUI_GamePrintf>().Num(), 0) << TCHAR_TO_UTF8(Case.Expected);
	}
}

TEST_F(ZARUGameFramework, EmptyStyleShowsEmptyTextAndTwoPrintsLiveApart)
{
	// Without a style not even the content is shown: the widget is still added, but its text is
	// empty and "ignored" appears nowhere.
	HUD()->PrintMessage(FText::FromString(TEXT("ignored")), FString());
	ASSERT_EQ(OnScreen<UUI_GamePrintf>().Num(), 1);
	EXPECT_EQ(FVeskWidgetAutomation::GetText(OnScreen<UUI_GamePrintf>()[0]->GetTextBlock()), FString());

	Harness->Frames(12, TestFrame); // 3 s later a second message
	AZARUHUD::PrintError(World(), FText::FromString(TEXT("second")));
	// Both messages are on screen together: a new print neither replaces the older one nor
	// restarts its time.
	EXPECT_EQ(OnScreen<UUI_GamePrintf>().Num(), 2);

	// 12 + 16 = 28 frames make 7.0 s for the first message, while the second has had only 16
	// frames, 4 s. It needs the 12 frames further down to reach its own 28.
	Harness->Frames(16, TestFrame); // 7 s: the first is gone
	TArray<UUI_GamePrintf*> Left = OnScreen<UUI_GamePrintf>();
	ASSERT_EQ(Left.Num(), 1);
	EXPECT_EQ(FVeskWidgetAutomation::GetText(Left[0]->GetTextBlock()), FString(TEXT("<Red>second</>")));
	Harness->Frames(12, TestFrame); // 10 s: the second is gone
	EXPECT_EQ(OnScreen<UUI_GamePrintf>().Num(), 0);
}

TEST_F(ZARUGameFramework, CheckTextLengthWarnsOutsideItsRange)
{
	// The lower bound belongs to the range and the upper one does not: with 3 and 4, "abc" passes,
	// "abcd" is already too long and "ab" too short. A text that passes prints nothing, even with
	// the last argument true.
	EXPECT_TRUE(AZARUHUD::CheckTextLength(World(), TEXT("abc"), FText::FromString(TEXT("w")), 3, 4, true));
	EXPECT_EQ(OnScreen<UUI_GamePrintf>().Num(), 0);
	// The last argument only decides whether the warning is printed; the result is false either
	// way.
	EXPECT_FALSE(AZARUHUD::CheckTextLength(World(), TEXT("abcd"), FText::FromString(TEXT("w")), 3, 4, false));
	EXPECT_EQ(OnScreen<UUI_GamePrintf>().Num(), 0);
	EXPECT_FALSE(AZARUHUD::CheckTextLength(World(), TEXT("ab"), FText::FromString(TEXT("too short")), 3, 4, true));
	ASSERT_EQ(OnScreen<UUI_GamePrintf>().Num(), 1);
	EXPECT_EQ(FVeskWidgetAutomation::GetText(OnScreen<UUI_GamePrintf>()[0]->GetTextBlock()), FString(TEXT("<yellow>too short</>")));
}

TEST_F(ZARUGameFramework, ShowPopupLocksInputUntilItsOneSureButtonIsClicked)
{
	// The 7 is the code that comes back in SureCodes once the button is clicked.
	AZARUPlayerController::ShowPopup(World(), FText::FromString(TEXT("OK")), FText::FromString(TEXT("Really?")), 7);
	TArray<UUI_VeskPopup*> Popups = OnScreen<UUI_VeskPopup>();
	ASSERT_EQ(Popups.Num(), 1);
	UUI_VeskPopup* Popup = Popups[0];
	// One above the 100 of the printed messages, so a popup covers them.
	EXPECT_TRUE(StandsAtZOrder(Popup, 101));
	EXPECT_EQ(FVeskWidgetAutomation::GetText(Popup->GetIntroductionBox()), FString(TEXT("Really?")));
	ASSERT_EQ(Popup->GetButtonListBox()->GetChildrenCount(), 1);
	UButton* Sure = Cast<UButton>(Popup->GetButtonListBox()->GetChildAt(0));
	ASSERT_NE(Sure, nullptr);
	EXPECT_EQ(FVeskWidgetAutomation::GetText(Sure->GetContent()), FString(TEXT("OK")));
	EXPECT_EQ(Cast<UHorizontalBoxSlot>(Sure->Slot)->GetHorizontalAlignment(), HAlign_Center);
	// The lock holds from the moment the popup is shown, before any frame has run.
	EXPECT_FALSE(Controller()->InputEnabled());

	// Locked: the wheel moves nothing.
	AZARUPawn* Pawn = Cast<AZARUPawn>(Controller()->GetPawn());
	const FVector Start = Pawn->GetActorLocation();
	Controller()->VeskMouseWheel(1.f);
	Harness->Frame(TestFrame);
	EXPECT_EQ(Pawn->GetActorLocation(), Start);

	Harness->Frame(TestFrame);
	// The path names the popup, its button box and the button inside, so renaming one of them in
	// the widget breaks this step.
	ASSERT_TRUE(FVeskWidgetAutomation::Click(TEXT("UI_VeskPopup_BP/ButtonListBox/Button")));
	// Comparing the whole array also proves that one click reports the code once.
	EXPECT_EQ(Controller()->SureCodes, TArray<uint8>({7}));
	EXPECT_TRUE(Controller()->InputEnabled());
	EXPECT_EQ(OnScreen<UUI_VeskPopup>().Num(), 0);

	Controller()->VeskMouseWheel(1.f);
	Harness->Frame(TestFrame);
	// A single step of 10: the wheel turn made while input was locked is not made up for after the
	// unlock.
	EXPECT_EQ(Pawn->GetActorLocation().X, Start.X + 10.0);
}

TEST_F(ZARUGameFramework, PopupTypesBuildTheirButtons)
{
	TSubclassOf<UUI_VeskPopup> PopupClass = LoadClass<UUI_VeskPopup>(nullptr, TEXT("/Game/UI_VeskPopup_BP.UI_VeskPopup_BP_C"));
	ASSERT_NE(PopupClass.Get(), nullptr);

	// The last argument asks for the input lock. It is false here, which is why input is still
	// enabled further down while the popup is open.
	FPopupHandle Two = UVeskPopupBlueprintLibrary::CreateNativePopup(World(), PopupClass, FText(), EVeskPopupType::TWO, FText(), FText(), 10.f, 0.f,
		FVeskNativeDelegate(), FVeskNativeDelegate(), false);
	ASSERT_TRUE(Two.IsValid());
	UHorizontalBox* Box = Two.Get()->GetButtonListBox();
	ASSERT_EQ(Box->GetChildrenCount(), 2);
	// No captions were passed, so the buttons carry the default texts. Cancel comes first and sits
	// left, Sure second and right.
	EXPECT_EQ(FVeskWidgetAutomation::GetText(Cast<UButton>(Box->GetChildAt(0))->GetContent()), FString(TEXT("Cancel")));
	EXPECT_EQ(Cast<UHorizontalBoxSlot>(Box->GetChildAt(0)->Slot)->GetHorizontalAlignment(), HAlign_Left);
	EXPECT_EQ(FVeskWidgetAutomation::GetText(Cast<UButton>(Box->GetChildAt(1))->GetContent()), FString(TEXT("Sure")));
	EXPECT_EQ(Cast<UHorizontalBoxSlot>(Box->GetChildAt(1)->Slot)->GetHorizontalAlignment(), HAlign_Right);
	EXPECT_TRUE(Controller()->InputEnabled());
	// Ends the first popup before the next one is made, so the lock checks below concern the
	// waiting popup alone.
	EXPECT_TRUE(UVeskPopupBlueprintLibrary::PopupCancel(Two));

	// A waiting popup has no buttons and stays until code ends it.
	FPopupHandle Wait = UVeskPopupBlueprintLibrary::CreateNativePopup(World(), PopupClass, FText(), EVeskPopupType::WAIT, FText(), FText(), 1.f, 0.f,
		FVeskNativeDelegate(), FVeskNativeDelegate(), true);
	ASSERT_TRUE(Wait.IsValid());
	EXPECT_EQ(Wait.Get()->GetButtonListBox()->GetChildrenCount(), 0);
	// 20 frames are 5 s, well past the 1 s passed as delay: a waiting popup does not run out, and
	// it keeps the input locked meanwhile.
	Harness->Frames(20, TestFrame);
	EXPECT_TRUE(Wait.Get()->IsInViewport());
	EXPECT_FALSE(Controller()->InputEnabled());
	// Ending it from code takes the same way out as a click on Sure, so this also releases the
	// lock.
	EXPECT_TRUE(UVeskPopupBlueprintLibrary::PopupSure(Wait));
	EXPECT_TRUE(Controller()->InputEnabled());

	// Another widget class is refused.
	EXPECT_FALSE(UVeskPopupBlueprintLibrary::CreateNativePopup(World(), TSubclassOf<UUI_VeskPopup>(UUserWidget::StaticClass()), FText(), EVeskPopupType::ONE,
		FText(), FText(), 1.f, 0.f, FVeskNativeDelegate(), FVeskNativeDelegate(), true)
					 .IsValid());
	// The refused call asked for the lock too. With no popup to release it, the refusal must leave
	// the input alone.
	EXPECT_TRUE(Controller()->InputEnabled());
}

TEST_F(ZARUGameFramework, DelayPopupCountsDownAndRemovesItselfAfterDelayDestroy)
{
	TSubclassOf<UUI_VeskPopup> PopupClass = LoadClass<UUI_VeskPopup>(nullptr, TEXT("/Game/UI_VeskPopup_BP.UI_VeskPopup_BP_C"));
	// The lambda holds a reference to this local, so the popup must not call it after the test
	// function has returned.
	int32 Cancels = 0;
	// 3.0 is the countdown until the popup cancels itself, 1.0 the further time it stays on screen
	// after that.
	FPopupHandle Delay = UVeskPopupBlueprintLibrary::CreateNativePopup(World(), PopupClass, FText::FromString(TEXT("wait")), EVeskPopupType::DELAY, FText(),
		FText(), 3.0f, 1.0f, FVeskNativeDelegate(), FVeskNativeDelegate::CreateLambda([&Cancels] { ++Cancels; }), true);
	ASSERT_TRUE(Delay.IsValid());
	EXPECT_FALSE(Controller()->InputEnabled());
	Harness->Frames(11, TestFrame); // 2.75 s
	EXPECT_EQ(Cancels, 0);
	Harness->Frame(TestFrame); // 3.0 s: cancelled, input back, removal pending
	EXPECT_EQ(Cancels, 1);
	// Input returns with the cancel, not with the removal, so the player can already act while the
	// popup is still visible.
	EXPECT_TRUE(Controller()->InputEnabled());
	EXPECT_TRUE(Delay.Get()->IsInViewport());
	// The frame of the cancel counts towards DelayDestroy.
	Harness->Frames(2, TestFrame);
	EXPECT_TRUE(Delay.Get()->IsInViewport());
	// With the cancel's own frame counted, this is the fourth: 0.25 s then, 0.75 s after the two
	// frames above, 1.0 s now.
	Harness->Frame(TestFrame);
	EXPECT_FALSE(Delay.Get()->IsInViewport());
	// Still 1: removing the popup does not call the cancel delegate a second time.
	EXPECT_EQ(Cancels, 1);
}

TEST_F(ZARUGameFramework, PressesWhileRemovalIsPendingRunAgainAndARemovedPopupStillTakesSure)
{
	TSubclassOf<UUI_VeskPopup> PopupClass = LoadClass<UUI_VeskPopup>(nullptr, TEXT("/Game/UI_VeskPopup_BP.UI_VeskPopup_BP_C"));
	int32 Sures = 0;
	// The 1.0 s before removal is what this test needs: it leaves the clicked popup on screen, so
	// the same button can be pressed again.
	FPopupHandle Popup = UVeskPopupBlueprintLibrary::CreateNativePopup(World(), PopupClass, FText(), EVeskPopupType::ONE, FText::FromString(TEXT("Go")), FText(),
		100.f, 1.0f, FVeskNativeDelegate::CreateLambda([&Sures] { ++Sures; }), FVeskNativeDelegate(), true);
	ASSERT_TRUE(Popup.IsValid());
	UButton* Button = Cast<UButton>(Popup.Get()->GetButtonListBox()->GetChildAt(0));
	ASSERT_TRUE(FVeskWidgetAutomation::Click(Button));
	EXPECT_EQ(Sures, 1);
	EXPECT_TRUE(Controller()->InputEnabled());
	EXPECT_TRUE(Popup.Get()->IsInViewport());
	ASSERT_TRUE(FVeskWidgetAutomation::Click(Button));
	// The first press does not disarm the button. A Sure delegate can therefore run more than once
	// and has to cope with that.
	EXPECT_EQ(Sures, 2);
	// Four frames of 0.25 s use up the 1.0 s before removal.
	Harness->Frames(4, TestFrame);
	EXPECT_FALSE(Popup.Get()->IsInViewport());
	// Gone from the screen, not yet collected: the handle still reaches it.
	EXPECT_FALSE(FVeskWidgetAutomation::Click(Button));
	// A click needs the widget on screen, a call through the handle does not: this runs the
	// delegate a third time although the button can no longer be pressed.
	EXPECT_TRUE(UVeskPopupBlueprintLibrary::PopupSure(Popup));
	EXPECT_EQ(Sures, 3);
}

// A popup without buttons that removes itself at once never passes through
// Sure or Cancel; asking it to lock the view must not leave the input locked.
TEST_F(ZARUGameFramework, PopupOfTypeNoneDoesNotLockInputForEver)
{
	TSubclassOf<UUI_VeskPopup> PopupClass = LoadClass<UUI_VeskPopup>(nullptr, TEXT("/Game/UI_VeskPopup_BP.UI_VeskPopup_BP_C"));
	FPopupHandle None = UVeskPopupBlueprintLibrary::CreateNativePopup(World(), PopupClass, FText(), EVeskPopupType::NONE, FText(), FText(), 1.f, 0.f,
		FVeskNativeDelegate(), FVeskNativeDelegate(), true);
	// The handle is valid although the popup has already left the viewport, so a valid handle does
	// not mean that a popup is showing.
	ASSERT_TRUE(None.IsValid());
	EXPECT_FALSE(None.Get()->IsInViewport());
	EXPECT_TRUE(Controller()->InputEnabled());
	// 2 s, longer than the delay of 1 s, to catch a timer that would lock the input late.
	Harness->Frames(8, TestFrame);
	EXPECT_TRUE(Controller()->InputEnabled());
}

TEST_F(ZARUGameFramework, WheelZoomsTheViewerWithinItsRange)
{
	AZARUPawn* Pawn = Cast<AZARUPawn>(Controller()->GetPawn());
	const FVector Start = Pawn->GetActorLocation();
	// An axis value of 0 moves nothing; 0.5 is a step of 5 in X and Y.
	Harness->Frame(TestFrame);
	EXPECT_EQ(Pawn->GetActorLocation(), Start);
	// The value counts for one frame, hence the call before each frame in the loop below.
	Controller()->VeskMouseWheel(0.5f);
	Harness->Frame(TestFrame);
	EXPECT_EQ(Pawn->GetActorLocation(), Start + FVector(5, 5, 0));
	// Steps of 10: the one that would reach X + 50 is refused whole.
	for (int32 Step = 0; Step < 6; ++Step)
	{
		Controller()->VeskMouseWheel(1.f);
		Harness->Frame(TestFrame);
	}
	// From 5 the steps reach 15, 25, 35 and 45. The fifth would give 55 and is dropped, as is the
	// sixth; the viewer stays at 45 instead of being clamped to the limit.
	EXPECT_EQ(Pawn->GetActorLocation(), Start + FVector(45, 45, 0));
	// A refused step does not block the way back: 45 - 10 = 35.
	Controller()->VeskMouseWheel(-1.f);
	Harness->Frame(TestFrame);
	EXPECT_EQ(Pawn->GetActorLocation(), Start + FVector(35, 35, 0));
}

TEST_F(ZARUGameFramework, RightMouseLiftsTheViewerWithinItsRange)
{
	AZARUPawn* Pawn = Cast<AZARUPawn>(Controller()->GetPawn());
	const FVector Start = Pawn->GetActorLocation();
	// Sets a known starting point, so the later positions give known distances.
	Controller()->VeskSetMousePosition(500, 500);
	Harness->Frame(TestFrame);
	// Without the button, moving the mouse lifts nothing.
	Controller()->VeskSetMousePosition(500, 490);
	Harness->Frame(TestFrame);
	EXPECT_EQ(Pawn->GetActorLocation(), Start);

	// The frame after the press runs with the mouse still at 490, so the lift is measured from
	// there and not from where an earlier move began.
	Controller()->InputKey(EKeys::RightMouseButton, IE_Pressed);
	Harness->Frame(TestFrame);
	Controller()->VeskSetMousePosition(500, 480); // 10 px up
	Harness->Frame(TestFrame);
	EXPECT_EQ(Pawn->GetActorLocation().Z, Start.Z + 10.0);
	Controller()->VeskSetMousePosition(500, 460); // 20 more: past +25, refused
	Harness->Frame(TestFrame);
	EXPECT_EQ(Pawn->GetActorLocation().Z, Start.Z + 10.0);
	// The mouse position is followed even when a lift is refused. Measured from 460, going to 490
	// is 30 down and gives 10 - 30 = -20; measured from 480, the last accepted position, it would
	// be only 10 down and give 0.
	Controller()->VeskSetMousePosition(500, 490); // 30 down from there: -20, taken
	Harness->Frame(TestFrame);
	EXPECT_EQ(Pawn->GetActorLocation().Z, Start.Z - 20.0);

	Controller()->InputKey(EKeys::RightMouseButton, IE_Released);
	Harness->Frame(TestFrame);
	// Another 10 px up, which would give -10 if the release had not ended the lift.
	Controller()->VeskSetMousePosition(500, 480);
	Harness->Frame(TestFrame);
	EXPECT_EQ(Pawn->GetActorLocation().Z, Start.Z - 20.0);
}
