/*
 * Drives headless widgets built from the test project's content and checks what they record. The
 * fixture starts an engine on a temporary copy of that project; a test then creates widgets, puts
 * them on the viewport, sends input or runs frames, and compares the shared event list, the
 * counters or the widgets' own state. The event list and the viewport outlive a single test, so
 * the fixture clears both. Exact comparisons of the list need a reset just before the step being
 * checked, or earlier lifecycle lines would be counted too.
 */
#include "UMGTestWidgets.h"
#include "Automation/VeskWidgetAutomation.h"
#include "Blueprint/VeskViewport.h"
#include "Blueprint/WidgetBlueprintGeneratedClass.h"
#include "Blueprint/WidgetBlueprintLibrary.h"
#include "Components/CanvasPanel.h"
#include "Components/CanvasPanelSlot.h"
#include "Components/Image.h"
#include "Components/Overlay.h"
#include "Components/ScrollBox.h"
#include "Components/VerticalBox.h"
#include "Components/VerticalBoxSlot.h"
#include "Components/WidgetSwitcher.h"
#include "Content/VeskContent.h"
#include "EngineTestHarness.h"
#include "Engine/Texture2D.h"
#include "Engine/World.h"
#include "Kismet/GameplayStatics.h"
#include "Logging/LogCapture.h"
#include "UObject/GarbageCollection.h"
#include "UObject/WeakObjectPtr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdlib.h>

namespace
{
	// Owns a temporary directory with a copy of the test project, so that whatever a run writes
	// there touches neither the source tree nor another test's copy.
	class FProjectCopy
	{
	public:
		FProjectCopy()
		{
			char Template[] = "/tmp/vesk-umg-XXXXXX";
			// mkdtemp replaces the X's in place and returns its argument, so Template must be a
			// writable array. Made points into that local array, which is why the path is copied
			// into Dir before the constructor ends.
			const char* Made = mkdtemp(Template);
			check(Made != nullptr);
			// The target directory already exists, so the contents of Project land directly in it
			// and not in a Project folder below it.
			std::filesystem::copy(std::filesystem::path(VESK_TEST_SOURCE_DIR) / "Tests" / "Project", Made, std::filesystem::copy_options::recursive);
			Dir = FString(UTF8_TO_TCHAR(Made)) + TEXT("/");
		}
		~FProjectCopy()
		{
			// With an error code, a failed removal is reported here instead of thrown, as an
			// exception leaving a destructor would end the program.
			std::error_code Error;
			std::filesystem::remove_all(std::filesystem::path(TCHAR_TO_UTF8(*Dir)), Error);
		}
		const FString& Get() const { return Dir; }

	private:
		FString Dir;
	};

	// Gives each test its own project copy, engine and world. A test normally creates its widgets
	// with MakeScreen or MakeChild and looks up event positions with Find.
	class UMGTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The list is static for the whole process and may still hold lines from the test
			// before.
			UmgEvents().Reset();
			// A fatal failure here makes gtest skip the test body, so tests can use World without
			// checking it.
			ASSERT_TRUE(Harness.Start());
			World = Harness.GetWorld();
		}
		void TearDown() override
		{
			Harness.Stop();
			// The viewport keeps its widgets alive, so it must be emptied before the collection
			// for them to be freed.
			FVeskViewport::Get().RemoveAll();
			CollectGarbage();
		}

		// Null when the asset does not load or is not a class; tests of refused layouts rely on
		// that.
		static UClass* WidgetClass(const TCHAR* Path) { return Cast<UClass>(FVeskContent::LoadAsset(Path, UClass::StaticClass())); }
		UTestScreen* MakeScreen() { return CreateWidget<UTestScreen>(World, WidgetClass(TEXT("/Game/UI/W_Screen.W_Screen_C"))); }
		// Without an owner the world is used; passing a screen makes the new widget belong to that
		// screen.
		UTestChild* MakeChild(UObject* Owner = nullptr) { return CreateWidget<UTestChild>(Owner ? Owner : World, WidgetClass(TEXT("/Game/UI/W_Child.W_Child_C"))); }
		// Index of the first equal line, or INDEX_NONE (-1) if it was not logged; comparing two
		// indexes shows which event came first.
		static int32 Find(const TCHAR* Event) { return UmgEvents().Find(FString(Event)); }

		// Members are built in this order and destroyed in reverse: the harness needs the copied
		// directory at its construction, and the directory is deleted only after the harness is
		// gone.
		FProjectCopy Project;
		FVeskEngineTestHarness Harness{Project.Get()};
		UWorld* World = nullptr;
	};
}

// Follows values set in the asset through to the created object: class defaults, widget
// properties, slots and animations. The expected numbers and texts are therefore tied to the
// content of W_Screen and W_ScreenChild and must change with it.
TEST_F(UMGTest, WidgetBlueprintFromContentBuildsItsLayoutWithPropertiesSlotsAndAnimations)
{
	UClass* Class = WidgetClass(TEXT("/Game/UI/W_Screen.W_Screen_C"));
	ASSERT_NE(Class, nullptr);
	// The content class derives from the native screen, which is why CreateWidget<UTestScreen>
	// accepts it.
	EXPECT_TRUE(Class->IsChildOf(UTestScreen::StaticClass()));
	UTestScreen* Screen = CreateWidget<UTestScreen>(World, Class);
	ASSERT_NE(Screen, nullptr);
	EXPECT_EQ(Screen->GetClass(), Class);
	EXPECT_EQ(Screen->Label, TEXT("from the asset"));
	EXPECT_EQ(Screen->GetWorld(), World);
	EXPECT_EQ(Screen->GetOwningPlayer(), World->GetFirstPlayerController());

	// Properties of the layout's widgets.
	ASSERT_NE(Screen->Account, nullptr);
	EXPECT_EQ(Screen->Account->GetText().ToString(), TEXT("guest"));
	EXPECT_EQ(Screen->Account->GetHintText().ToString(), TEXT("Account"));
	// No property of the screen has this name, so the label is looked up by its name in the
	// layout.
	UTextBlock* Label = Cast<UTextBlock>(Screen->GetWidgetFromName(TEXT("SignInLabel")));
	ASSERT_NE(Label, nullptr);
	EXPECT_EQ(Label->GetText().ToString(), TEXT("Sign in"));
	EXPECT_EQ(Label->GetColorAndOpacity().GetSpecifiedColor(), FLinearColor::Red);
	EXPECT_EQ(Label->GetParent(), Screen->SignInButton);
	EXPECT_EQ(Screen->Mode->GetOptionCount(), 3);
	EXPECT_EQ(Screen->Mode->GetSelectedOption(), TEXT("/Image:"));
	// The selected option is the last of the three, so its index is 2.
	EXPECT_EQ(Screen->Mode->GetSelectedIndex(), 2);
	EXPECT_EQ(Screen->Busy->GetVisibility(), ESlateVisibility::Collapsed);
	EXPECT_EQ(Screen->Busy->GetDesiredSize(), FVector2D(300, 200));
	EXPECT_FLOAT_EQ(Screen->Volume->GetMaxValue(), 10.f);

	// Slots record what the content set.
	UVerticalBoxSlot* AccountSlot = Cast<UVerticalBoxSlot>(Screen->Account->Slot);
	ASSERT_NE(AccountSlot, nullptr);
	// Left, top, right, bottom: 4 at the sides, 2 above and below.
	EXPECT_EQ(AccountSlot->GetPadding(), FMargin(4, 2, 4, 2));
	EXPECT_EQ(AccountSlot->GetHorizontalAlignment(), HAlign_Right);
	EXPECT_EQ(AccountSlot->GetSize().SizeRule, ESlateSizeRule::Fill);
	EXPECT_FLOAT_EQ(AccountSlot->GetSize().Value, 2.f);
	UCanvasPanelSlot* FormSlot = Cast<UCanvasPanelSlot>(Screen->GetWidgetFromName(TEXT("Form"))->Slot);
	ASSERT_NE(FormSlot, nullptr);
	EXPECT_EQ(FormSlot->GetZOrder(), 2);

	// Animations by name, as the engine compiles them.
	const UWidgetBlueprintGeneratedClass* Generated = Cast<UWidgetBlueprintGeneratedClass>(Class);
	ASSERT_NE(Generated, nullptr);
	ASSERT_EQ(Generated->Animations.Num(), 2);
	// The object name carries the suffix _INST, while the display label checked below for the
	// second animation is the bare name.
	EXPECT_EQ(Generated->Animations[0]->GetName(), TEXT("LoginIn_INST"));
	EXPECT_FLOAT_EQ(Generated->Animations[0]->GetEndTime(), 1.f);
	EXPECT_EQ(Generated->Animations[1]->GetDisplayLabel(), TEXT("LoginOut"));

	// A Blueprint of a Blueprint: its own defaults, the parent's layout and animations.
	UTestScreen* Derived = CreateWidget<UTestScreen>(World, WidgetClass(TEXT("/Game/UI/W_ScreenChild.W_ScreenChild_C")));
	ASSERT_NE(Derived, nullptr);
	EXPECT_EQ(Derived->Label, TEXT("from the child asset"));
	// The child asset has this button only through its parent's layout.
	EXPECT_NE(Derived->SignInButton, nullptr);
	EXPECT_EQ(Cast<UWidgetBlueprintGeneratedClass>(Derived->GetClass())->Animations.Num(), 2);

	// A class that is not the asked-for class yields nothing.
	EXPECT_EQ(CreateWidget<UTestScreen>(World, WidgetClass(TEXT("/Game/UI/W_Child.W_Child_C"))), nullptr);
}

// Covers both kinds of binding: an optional property without a widget stays null, while a required
// widget that is absent, a widget of the wrong type or an impossible tree makes the whole class
// fail to load.
TEST_F(UMGTest, BindingByNameLeavesMissingOptionalNullAndRefusesBrokenLayouts)
{
	UTestScreen* Screen = MakeScreen();
	ASSERT_NE(Screen, nullptr);
	EXPECT_EQ(Screen->SignInButton, Screen->GetWidgetFromName(TEXT("SignInButton")));
	EXPECT_EQ(Screen->SignInButton->GetName(), TEXT("SignInButton"));
	EXPECT_EQ(Screen->Missing, nullptr);
	// The nested user widget is bound and has bound its own layout.
	ASSERT_NE(Screen->Child, nullptr);
	// Only the nested widget's own layout contains ChildButton, so a value here shows that it was
	// bound separately from the screen.
	ASSERT_NE(Screen->Child->ChildButton, nullptr);
	EXPECT_EQ(Screen->GetWidgetFromName(TEXT("ChildButton")), nullptr); // names stay inside their own layout
	// The screen's own ChildButton property is not in its layout.
	EXPECT_EQ(Screen->ChildButton, nullptr);

	struct FCase
	{
		const char* Path;
		bool bLoads;
		// Text the log must contain; null for the case that loads, which then skips the log check
		// and the second load.
		const TCHAR* Log;
	};
	const FCase Cases[] = {
		{"/Game/UI/W_RequiredPresent.W_RequiredPresent_C", true, nullptr},
		{"/Game/UI/W_RequiredMissing.W_RequiredMissing_C", false, TEXT("lacks the widget TextBlock")},
		{"/Game/UI/W_WrongType.W_WrongType_C", false, TEXT("widget SignInButton is a TextBlock")},
		{"/Game/UI/W_BadTree.W_BadTree_C", false, TEXT("cannot have children")},
	};
	for (const FCase& Case : Cases)
	{
		// One capture for each case, so that a message from an earlier layout cannot satisfy the
		// check for this one.
		FVeskLogCapture Log;
		const FString Path = UTF8_TO_TCHAR(Case.Path);
		UClass* Class = WidgetClass(*Path);
		EXPECT_EQ(Class != nullptr, Case.bLoads) << Case.Path;
		if (Case.Log)
		{
			EXPECT_TRUE(Log.Contains(Case.Log)) << Case.Path;
			// Still refused when asked again: nothing half-made was left behind.
			EXPECT_EQ(WidgetClass(*Path), nullptr) << Case.Path;
		}
	}
	UTestRequired* Required = CreateWidget<UTestRequired>(World, WidgetClass(TEXT("/Game/UI/W_RequiredPresent.W_RequiredPresent_C")));
	ASSERT_NE(Required, nullptr);
	EXPECT_NE(Required->TextBlock, nullptr);
	// A native class has no layout: nothing is bound, nothing is required.
	UTestRequired* Native = CreateWidget<UTestRequired>(World);
	ASSERT_NE(Native, nullptr);
	EXPECT_EQ(Native->TextBlock, nullptr);
}

// Uses the event list for order and the counters for how often. Initialization happens once, at
// creation; construct and destruct happen each time a widget comes on screen or leaves it.
TEST_F(UMGTest, ChildrenConstructBeforeTheirParentAndDestructAfterIt)
{
	UTestScreen* Screen = MakeScreen();
	ASSERT_NE(Screen, nullptr);
	// Initialization: the nested widget before its parent, once each.
	EXPECT_LT(Find(*(TEXT("Initialized ") + Screen->Child->GetName())), Find(*(TEXT("Initialized ") + Screen->GetName())));
	// Creating a screen initializes it but does not construct it; that waits for the viewport.
	EXPECT_EQ(Screen->NumConstruct, 0);
	EXPECT_FALSE(Screen->IsVisible());
	EXPECT_FALSE(Screen->SignInButton->IsVisible());

	UmgEvents().Reset();
	Screen->AddToViewport();
	EXPECT_TRUE(Screen->IsInViewport());
	EXPECT_TRUE(Screen->SignInButton->IsVisible());
	EXPECT_FALSE(Screen->Busy->IsVisible()); // collapsed
	// Exactly two lines: plain widgets such as the button log nothing, and initialization is not
	// repeated.
	ASSERT_EQ(UmgEvents().Num(), 2);
	EXPECT_EQ(UmgEvents()[0], TEXT("Construct ") + Screen->Child->GetName());
	EXPECT_EQ(UmgEvents()[1], TEXT("Construct ") + Screen->GetName());

	UmgEvents().Reset();
	Screen->RemoveFromParent();
	EXPECT_FALSE(Screen->IsInViewport());
	EXPECT_FALSE(Screen->SignInButton->IsVisible());
	ASSERT_EQ(UmgEvents().Num(), 2);
	EXPECT_EQ(UmgEvents()[0], TEXT("Destruct ") + Screen->GetName());
	EXPECT_EQ(UmgEvents()[1], TEXT("Destruct ") + Screen->Child->GetName());

	// Back on screen: construct again; initialization stays once.
	Screen->AddToViewport();
	Screen->AddToViewport(); // refused, no second construct
	// One construct from the first add and one from the add after removal; the refused add leaves
	// the count at 2.
	EXPECT_EQ(Screen->NumConstruct, 2);
	EXPECT_EQ(Screen->NumDestruct, 1);
	EXPECT_EQ(Screen->Child->NumConstruct, 2);
	EXPECT_EQ(Screen->NumInitialized, 1);

	// A child added to a panel on screen constructs at once; one removed destructs.
	UTestChild* Bubble = MakeChild(Screen);
	ASSERT_NE(Bubble, nullptr);
	UVerticalBox* Form = Cast<UVerticalBox>(Screen->GetWidgetFromName(TEXT("Form")));
	Form->AddChild(Bubble);
	EXPECT_EQ(Bubble->NumConstruct, 1);
	EXPECT_EQ(Bubble->GetParent(), Form);
	Form->RemoveChild(Bubble);
	EXPECT_EQ(Bubble->NumDestruct, 1);
	EXPECT_EQ(Bubble->GetParent(), nullptr);
	// A child added to a panel that is not on screen waits for it.
	Screen->RemoveFromParent();
	Form->AddChild(Bubble);
	// Still the one construct from its first stay in the form; the count becomes 2 when the screen
	// returns and brings the form with it.
	EXPECT_EQ(Bubble->NumConstruct, 1);
	Screen->AddToViewport();
	EXPECT_EQ(Bubble->NumConstruct, 2);
	// A widget inside a panel cannot also go to the viewport.
	Bubble->AddToViewport();
	EXPECT_FALSE(Bubble->IsInViewport());
	EXPECT_EQ(Bubble->GetParent(), Form);
}

// Changes the same controls first through setters and then through simulated input, and compares
// the whole event list, so that an extra event fails the test as well as a missing one.
TEST_F(UMGTest, SettersFireNothingAndUserInputFiresTheEvents)
{
	UTestScreen* Screen = MakeScreen();
	ASSERT_NE(Screen, nullptr);
	Screen->AddToViewport();
	UmgEvents().Reset();

	// From code: nothing fires.
	Screen->Account->SetText(FText::FromString(TEXT("alice")));
	Screen->Remember->SetIsChecked(true);
	Screen->Mode->SetSelectedOption(TEXT("/Chat:"));
	Screen->Volume->SetValue(3.f);
	EXPECT_TRUE(UmgEvents().IsEmpty());
	EXPECT_TRUE(Screen->Remember->IsChecked());
	EXPECT_EQ(Screen->Mode->GetSelectedIndex(), 0);

	// Through the automation API, as a user would.
	using A = FVeskWidgetAutomation;
	// Typing replaces the text: "alice" from above becomes "bob", which logs one "Changed bob".
	EXPECT_TRUE(A::TypeText(TEXT("Account"), TEXT("bob")));
	EXPECT_TRUE(A::TypeText(TEXT("Account"), TEXT("bob"))); // same text: no change event
	EXPECT_TRUE(A::CommitText(TEXT("Account"), ETextCommit::OnUserMovedFocus));
	// The setter above left the box checked, so this click clears it and logs "Unchecked".
	EXPECT_TRUE(A::Click(TEXT("Remember")));
	EXPECT_TRUE(A::SetChecked(TEXT("Remember"), false)); // already unchecked: no click
	EXPECT_TRUE(A::SelectOption(TEXT("Mode"), TEXT("/Chat Context:")));
	EXPECT_TRUE(A::SelectOption(TEXT("Mode"), TEXT("/Chat Context:"))); // already selected
	// An option the box does not have is refused, logs nothing and leaves the earlier selection in
	// place.
	EXPECT_FALSE(A::SelectOption(TEXT("Mode"), TEXT("/Unknown:")));
	// The slider is not held, so this one call grabs it, moves it to 10 (the maximum, in place of
	// 42) and lets go: three events.
	EXPECT_TRUE(A::SetSliderValue(TEXT("Volume"), 42.f)); // clamped to the maximum
	const TArray<FString> Expected = {
		TEXT("Changed bob"),
		FString::Printf(TEXT("Committed bob %d"), int32(ETextCommit::OnUserMovedFocus)),
		TEXT("Unchecked"),
		FString::Printf(TEXT("Selected /Chat Context: %d"), int32(ESelectInfo::OnMouseClick)),
		TEXT("Grabbed"),
		TEXT("Volume 10"),
		TEXT("LetGo"),
	};
	EXPECT_EQ(UmgEvents(), Expected);
	EXPECT_EQ(A::GetText(TEXT("Account")), TEXT("bob"));
	EXPECT_EQ(A::GetText(TEXT("Mode")), TEXT("/Chat Context:"));
	// The first part of a path must match too; a text read from a widget that is not found is
	// empty.
	EXPECT_EQ(A::GetText(TEXT("UI_NoSuch/Account")), TEXT(""));

	// A button: press, release, then click; a release without press does nothing.
	UmgEvents().Reset();
	EXPECT_FALSE(A::Release(TEXT("SignInButton")));
	EXPECT_TRUE(A::Press(TEXT("SignInButton")));
	EXPECT_TRUE(Screen->SignInButton->IsPressed());
	EXPECT_TRUE(A::Release(TEXT("SignInButton")));
	// The path limits the search to W_Screen. A click is a full press and release, so it adds
	// three events of its own.
	EXPECT_TRUE(A::Click(TEXT("W_Screen/SignInButton")));
	EXPECT_TRUE(A::Hover(Screen->SignInButton));
	EXPECT_FALSE(A::TypeText(TEXT("SignInButton"), TEXT("x"))); // a button takes no text
	// The first three come from Press and Release, the next three from Click and the last from
	// Hover; the refused release and the refused typing add none.
	const TArray<FString> ButtonEvents = {TEXT("Pressed"), TEXT("Released"), TEXT("Clicked"), TEXT("Pressed"), TEXT("Released"), TEXT("Clicked"), TEXT("Hovered")};
	EXPECT_EQ(UmgEvents(), ButtonEvents);

	// A read-only box refuses typing.
	Screen->Account->SetIsReadOnly(true);
	EXPECT_FALSE(A::TypeText(Screen->Account, TEXT("carol")));
	EXPECT_EQ(Screen->Account->GetText().ToString(), TEXT("bob"));
}

// Runs one table of states against two neighbours, the button and the text box, which tells a
// block on the widget itself from one it gets from a parent.
TEST_F(UMGTest, HiddenDisabledAndOffScreenWidgetsIgnoreInput)
{
	using A = FVeskWidgetAutomation;
	UTestScreen* Screen = MakeScreen();
	ASSERT_NE(Screen, nullptr);
	UButton* Button = Screen->SignInButton;
	UWidget* Form = Screen->GetWidgetFromName(TEXT("Form"));
	// Not on screen at all: not found by path, and a direct click is ignored.
	EXPECT_EQ(A::Find(TEXT("SignInButton")), nullptr);
	// The button exists and the pointer is valid; being off screen is enough for the click to be
	// refused.
	EXPECT_FALSE(A::Click(Button));
	Screen->AddToViewport();
	EXPECT_EQ(A::Find(TEXT("SignInButton")), Button);

	// One state to try. Apply sets it and Undo must restore the start state, because the next case
	// runs on the same screen. The lambdas capture local variables by reference, so the table must
	// not outlive this test.
	struct FCase
	{
		const char* Name;
		TFunction<void()> Apply;
		TFunction<void()> Undo;
		bool bButtonAccepts;
		bool bAccountAccepts; // the text box beside the button
	};
	const FCase Cases[] = {
		{"button disabled", [&] { Button->SetIsEnabled(false); }, [&] { Button->SetIsEnabled(true); }, false, true},
		{"parent disabled", [&] { Form->SetIsEnabled(false); }, [&] { Form->SetIsEnabled(true); }, false, false},
		{"screen disabled", [&] { Screen->SetIsEnabled(false); }, [&] { Screen->SetIsEnabled(true); }, false, false},
		{"button hidden", [&] { Button->SetVisibility(ESlateVisibility::Hidden); }, [&] { Button->SetVisibility(ESlateVisibility::Visible); }, false, true},
		{"parent collapsed", [&] { Form->SetVisibility(ESlateVisibility::Collapsed); }, [&] { Form->SetVisibility(ESlateVisibility::Visible); }, false, false},
		{"button not hit-testable", [&] { Button->SetVisibility(ESlateVisibility::HitTestInvisible); }, [&] { Button->SetVisibility(ESlateVisibility::Visible); }, false, true},
		{"parent not hit-testable", [&] { Form->SetVisibility(ESlateVisibility::HitTestInvisible); }, [&] { Form->SetVisibility(ESlateVisibility::Visible); }, false, false},
		{"parent itself not hit-testable", [&] { Form->SetVisibility(ESlateVisibility::SelfHitTestInvisible); }, [&] { Form->SetVisibility(ESlateVisibility::Visible); }, true, true},
		{"screen removed", [&] { Screen->RemoveFromParent(); }, [&] { Screen->AddToViewport(); }, false, false},
	};
	for (const FCase& Case : Cases)
	{
		UmgEvents().Reset();
		// Typing the text a box already has logs no change, so without this an "x" left by an
		// earlier case would hide "Changed x". The setter itself fires nothing.
		Screen->Account->SetText(FText());
		Case.Apply();
		// The query, the return values and the logged events must agree, so a refusal shows up as
		// false and also as silence.
		EXPECT_EQ(A::AcceptsInput(Button), Case.bButtonAccepts) << Case.Name;
		EXPECT_EQ(A::Click(Button), Case.bButtonAccepts) << Case.Name;
		EXPECT_EQ(A::TypeText(Screen->Account, TEXT("x")), Case.bAccountAccepts) << Case.Name;
		EXPECT_EQ(UmgEvents().Contains(TEXT("Clicked")), Case.bButtonAccepts) << Case.Name;
		EXPECT_EQ(UmgEvents().Contains(TEXT("Changed x")), Case.bAccountAccepts) << Case.Name;
		Case.Undo();
	}
	// After the last Undo the button works again, so the refusals came from the states and not
	// from lasting damage.
	EXPECT_TRUE(A::Click(Button));

	// Pages of a switcher: all on screen, only the active one takes input.
	UWidgetSwitcher* Switcher = NewObject<UWidgetSwitcher>(Screen);
	Cast<UCanvasPanel>(Screen->GetRootWidget())->AddChild(Switcher);
	UButton* PageA = NewObject<UButton>(Screen);
	UButton* PageB = NewObject<UButton>(Screen);
	Switcher->AddChild(PageA);
	Switcher->AddChild(PageB);
	EXPECT_TRUE(PageB->IsVisible());
	EXPECT_TRUE(A::AcceptsInput(PageA));
	EXPECT_FALSE(A::AcceptsInput(PageB));
	// Two pages have indexes 0 and 1, so 5 is clamped to 1.
	Switcher->SetActiveWidgetIndex(5);
	EXPECT_EQ(Switcher->GetActiveWidgetIndex(), 1);
	EXPECT_EQ(Switcher->GetActiveWidget(), PageB);
	EXPECT_FALSE(A::AcceptsInput(PageA));
	EXPECT_TRUE(A::AcceptsInput(PageB));
	// Visibility reads: shown, and enabled through the parents.
	Form->SetIsEnabled(false);
	EXPECT_TRUE(A::IsShown(Button));
	// The button's own flag is still set; the automation query below also looks at the disabled
	// form above it and says no.
	EXPECT_TRUE(Button->GetIsEnabled());
	EXPECT_FALSE(A::IsEnabled(Button));
}

// Checks order through the log, and time through the counters, which add up only the frames in
// which a widget really ticked.
TEST_F(UMGTest, ViewportWidgetsTickOnlyWhilePaintedInZOrderWithTheFramesDeltaTime)
{
	UTestChild* Low = MakeChild();
	UTestChild* High = MakeChild();
	UTestChild* Middle = MakeChild();
	UTestChild* Never = MakeChild();
	// Added in the order 10, -1, 0, so the expected order can come only from the z-order and not
	// from the order of adding.
	High->AddToViewport(10);
	Low->AddToViewport(-1);
	Middle->AddToViewport(0);
	const TArray<UUserWidget*> Expected = {Low, Middle, High};
	EXPECT_EQ(FVeskViewport::Get().GetWidgets(), Expected);

	// The engine loop's frame ticks the viewport: bottom first.
	UmgEvents().Reset();
	Harness.Frame(0.25f);
	const TArray<FString> Order = {TEXT("Tick ") + Low->GetName(), TEXT("Tick ") + Middle->GetName(), TEXT("Tick ") + High->GetName()};
	EXPECT_EQ(UmgEvents(), Order);
	EXPECT_FLOAT_EQ(Low->TickedTime, 0.25f);
	EXPECT_EQ(Never->NumTicks, 0);

	// Collapsed or hidden widgets are not painted and do not tick; removed ones neither.
	Middle->SetVisibility(ESlateVisibility::Collapsed);
	High->SetVisibility(ESlateVisibility::Hidden);
	Harness.Frame(0.25f);
	Low->RemoveFromParent();
	Harness.Frame(0.25f);
	// Low ticked in the first two frames and was removed before the third, which makes 2; the
	// other two ticked only in the first.
	EXPECT_EQ(Low->NumTicks, 2);
	EXPECT_EQ(Middle->NumTicks, 1);
	EXPECT_EQ(High->NumTicks, 1);
	// This state only turns off hit testing of the widget itself; it is still painted, so it ticks
	// again.
	Middle->SetVisibility(ESlateVisibility::SelfHitTestInvisible);
	Harness.Frame(0.5f);
	EXPECT_EQ(Middle->NumTicks, 2);
	// 0.25 from the first frame plus 0.5 from this one; the two frames spent collapsed are not
	// made up for.
	EXPECT_FLOAT_EQ(Middle->TickedTime, 0.75f);

	// Nested user widgets tick after their parent, with it.
	UTestScreen* Screen = MakeScreen();
	Screen->AddToViewport(20);
	UmgEvents().Reset();
	FVeskViewport::Get().Tick(0.1f);
	// Middle is still on the viewport and ticks too, so the test compares positions in the log and
	// not an exact list.
	ASSERT_GE(UmgEvents().Num(), 2);
	EXPECT_LT(Find(*(TEXT("Tick ") + Screen->GetName())), Find(*(TEXT("Tick ") + Screen->Child->GetName())));
	// The top-most widget is found first by the automation API.
	EXPECT_EQ(FVeskWidgetAutomation::Find(TEXT("W_Child")), Screen->Child);
	// Middle is made from W_Child as well, but at z-order 0 it lies below the screen at 20, so the
	// search reaches the screen's nested child first.
	EXPECT_EQ(FVeskWidgetAutomation::Find(TEXT("ChildButton")), Screen->Child->ChildButton);
	EXPECT_EQ(FVeskWidgetAutomation::Find(TEXT("W_Child/ChildButton"), World), Screen->Child->ChildButton);
}

// Animation time moves only with widget ticks, so the test picks frame lengths that stop just
// short of an end and then step past it.
TEST_F(UMGTest, AnimationsFinishAfterSummedDeltaTimeWhileTheWidgetTicks)
{
	UTestScreen* Screen = MakeScreen();
	ASSERT_NE(Screen, nullptr);
	UWidgetAnimation* LoginIn = Cast<UWidgetBlueprintGeneratedClass>(Screen->GetClass())->Animations[0];
	FWidgetAnimationDynamicEvent Done;
	// Bound by name, which works because OnPulseDone is registered with VESK_FUNCTION.
	Done.BindUFunction(Screen, TEXT("OnPulseDone"));
	Screen->BindToAnimationFinished(LoginIn, Done);
	Screen->BindToAnimationFinished(LoginIn, Done); // bound once

	// Played before the widget is on screen: it waits, as nothing ticks it.
	Screen->PlayAnimation(LoginIn);
	EXPECT_TRUE(Screen->IsAnimationPlaying(LoginIn));
	// Two seconds of frames, twice the length of the animation, pass without moving it.
	Harness.Frames(4, 0.5f);
	EXPECT_TRUE(Screen->IsAnimationPlaying(LoginIn));
	Screen->AddToViewport();
	// 3 x 0.3 = 0.9 of 1 second: still playing. The next frame brings the sum to 1.2 and finishes
	// it.
	Harness.Frames(3, 0.3f);
	EXPECT_TRUE(Screen->IsAnimationPlaying(LoginIn));
	EXPECT_NEAR(Screen->GetAnimationCurrentTime(LoginIn), 0.9f, 1e-5);
	Harness.Frame(0.3f);
	EXPECT_FALSE(Screen->IsAnimationPlaying(LoginIn));
	EXPECT_EQ(Screen->FinishedAnimations, TArray<FString>({TEXT("LoginIn_INST")}));
	// One line although the same event was bound twice.
	EXPECT_EQ(UmgEvents().FilterByPredicate([](const FString& E) { return E.StartsWith(TEXT("PulseDone")); }).Num(), 1);

	// Two loops at double speed: one second of frames; a restart starts over.
	Screen->PlayAnimation(LoginIn, 0.f, 2, EUMGSequencePlayMode::Forward, 2.f);
	// Two loops of 1 second are 2 seconds of animation, or 1 second of frames at double speed.
	// After 3 x 0.25 = 0.75 it has covered 1.5 of 2.
	Harness.Frames(3, 0.25f);
	EXPECT_TRUE(Screen->IsAnimationPlaying(LoginIn));
	Screen->PlayAnimation(LoginIn, 0.f, 2, EUMGSequencePlayMode::Forward, 2.f);
	// Another 0.75 after the restart. Without starting over, the sum would be 1.5 seconds of
	// frames and the animation would have ended.
	Harness.Frames(3, 0.25f);
	EXPECT_TRUE(Screen->IsAnimationPlaying(LoginIn));
	Harness.Frame(0.25f);
	EXPECT_FALSE(Screen->IsAnimationPlaying(LoginIn));
	// One finish from the first part and one from here: the restart replaced the running play
	// without counting as a finish.
	EXPECT_EQ(Screen->FinishedAnimations.Num(), 2);

	// Reverse from the end, ping-pong there and back; a stop counts as finished.
	UWidgetAnimation* LoginOut = Cast<UWidgetBlueprintGeneratedClass>(Screen->GetClass())->Animations[1];
	Screen->PlayAnimation(LoginOut, 0.f, 1, EUMGSequencePlayMode::Reverse);
	// Reverse play starts at the animation's end, 0.5, and counts down: a frame of 0.2 leaves 0.3,
	// and the next frame of 0.3 reaches 0.
	EXPECT_FLOAT_EQ(Screen->GetAnimationCurrentTime(LoginOut), 0.5f);
	Harness.Frame(0.2f);
	EXPECT_NEAR(Screen->GetAnimationCurrentTime(LoginOut), 0.3f, 1e-5);
	Harness.Frame(0.3f);
	EXPECT_FALSE(Screen->IsAnimationPlaying(LoginOut));
	Screen->PlayAnimation(LoginOut, 0.f, 1, EUMGSequencePlayMode::PingPong);
	// 0.5 forward and 0.25 of the way back gives position 0.25; the full trip would take 1 second.
	Harness.Frame(0.75f);
	EXPECT_TRUE(Screen->IsAnimationPlaying(LoginOut));
	EXPECT_NEAR(Screen->GetAnimationCurrentTime(LoginOut), 0.25f, 1e-5);
	Screen->StopAnimation(LoginOut);
	EXPECT_FALSE(Screen->IsAnimationPlaying(LoginOut));
	// The two LoginIn finishes, the reverse play and the stopped ping-pong make 4.
	EXPECT_EQ(Screen->FinishedAnimations.Num(), 4);
	// Looping for ever does not finish.
	Screen->PlayAnimation(LoginOut, 0.f, 0);
	// Five seconds, ten times the length of LoginOut; a loop count of 0 means no end.
	Harness.Frames(10, 0.5f);
	EXPECT_TRUE(Screen->IsAnimationPlaying(LoginOut));
}

// UTestScreen derives from UTestChild, so a search for the child class finds screens as well.
TEST_F(UMGTest, GetAllWidgetsOfClassFindsTheWorldsWidgetsTopLevelOrAll)
{
	UTestScreen* Screen = MakeScreen();
	UTestChild* Loose = MakeChild();
	ASSERT_NE(Screen, nullptr);
	ASSERT_NE(Loose, nullptr);
	Screen->AddToViewport();
	TArray<UUserWidget*> Found;
	UWidgetBlueprintLibrary::GetAllWidgetsOfClass(World, Found, UTestScreen::StaticClass(), true);
	EXPECT_EQ(Found, TArray<UUserWidget*>({Screen}));
	// A widget can stand in for the world as context. The nested child is not top-level and Loose
	// is not on the viewport, so only the screen matches. The array is replaced, not added to, or
	// the screen would be in it twice.
	UWidgetBlueprintLibrary::GetAllWidgetsOfClass(Screen->SignInButton, Found, UTestChild::StaticClass(), true);
	EXPECT_EQ(Found, TArray<UUserWidget*>({Screen}));
	UWidgetBlueprintLibrary::GetAllWidgetsOfClass(World, Found, UTestChild::StaticClass(), false);
	// The screen, its nested child and Loose, which is found although it was never shown.
	EXPECT_EQ(Found.Num(), 3);
	EXPECT_TRUE(Found.Contains(Screen) && Found.Contains(Screen->Child) && Found.Contains(Loose));
	UWidgetBlueprintLibrary::GetAllWidgetsOfClass(World, Found, nullptr, false);
	// Without a class nothing is found, and the three earlier results are cleared.
	EXPECT_TRUE(Found.IsEmpty());
}

// Watches objects through weak pointers, which do not keep them alive. The local raw pointers do
// not either: Loose still has one when it is collected.
TEST_F(UMGTest, GarbageCollectionKeepsWhatTheViewportAndReferencesHoldAndFreesTheRest)
{
	UTestScreen* Screen = MakeScreen();
	UTestChild* Loose = MakeChild();
	ASSERT_NE(Screen, nullptr);
	Screen->AddToViewport();
	UTexture2D* Texture = UTexture2D::CreateTransient(4, 2, PF_B8G8R8A8);
	ASSERT_NE(Texture, nullptr);
	UImage* Picture = Screen->WidgetTree->ConstructWidget<UImage>(UImage::StaticClass());
	ASSERT_NE(Picture, nullptr);
	EXPECT_EQ(Picture->GetOuter(), Screen);
	UTestChild* Bubble = Screen->WidgetTree->ConstructWidget<UTestChild>(WidgetClass(TEXT("/Game/UI/W_Child.W_Child_C")));
	ASSERT_NE(Bubble, nullptr);
	EXPECT_NE(Bubble->ChildButton, nullptr);
	EXPECT_EQ(Bubble->GetOwningPlayer(), World->GetFirstPlayerController());
	// With true the brush takes the texture's size, 4 by 2, in place of its default 32 by 32.
	Picture->SetBrushFromTexture(Texture, true);
	EXPECT_EQ(Picture->GetBrush().ImageSize, FVector2D(4, 2));
	// This links the texture to something that is kept: viewport, screen, form, picture, brush,
	// texture.
	Cast<UVerticalBox>(Screen->GetWidgetFromName(TEXT("Form")))->AddChild(Picture);
	const TWeakObjectPtr<UTestScreen> WeakScreen = Screen;
	const TWeakObjectPtr<UTestChild> WeakLoose = Loose;
	const TWeakObjectPtr<UTexture2D> WeakTexture = Texture;
	const TWeakObjectPtr<UButton> WeakButton = Screen->SignInButton;
	const TWeakObjectPtr<UTestChild> WeakChild = Screen->Child;
	// Leaves an animation running, so the state of a playing animation has to survive the
	// collection and the frame after it as well.
	Screen->PlayAnimation(Cast<UWidgetBlueprintGeneratedClass>(Screen->GetClass())->Animations[0]);

	CollectGarbage();
	EXPECT_TRUE(WeakScreen.IsValid());
	EXPECT_TRUE(WeakButton.IsValid());
	EXPECT_TRUE(WeakChild.IsValid());
	EXPECT_TRUE(WeakTexture.IsValid());
	// Loose was neither added to the viewport nor referenced by another object.
	EXPECT_FALSE(WeakLoose.IsValid());
	// Touch everything that survived: under AddressSanitizer a freed part would show here.
	Harness.Frame(0.1f);
	EXPECT_EQ(Screen->SignInButton->GetName(), TEXT("SignInButton"));
	EXPECT_EQ(Picture->GetBrush().GetResourceObject(), Texture);

	// Off screen and unreferenced: the whole tree goes, the texture with it.
	Screen->RemoveFromParent();
	// After this, Screen, Picture and Texture point to freed objects, so only the weak pointers
	// may be used.
	CollectGarbage();
	EXPECT_FALSE(WeakScreen.IsValid());
	EXPECT_FALSE(WeakButton.IsValid());
	EXPECT_FALSE(WeakChild.IsValid());
	EXPECT_FALSE(WeakTexture.IsValid());
}

// Goes through two level changes: the first level's script adds a widget, the second change must
// take it off, destruct it and free it.
TEST_F(UMGTest, LevelScriptAddsItsWidgetsAndALevelChangeTakesThemOff)
{
	UGameplayStatics::OpenLevel(World, TEXT("UMGMapScript"));
	// OpenLevel only asks for the change; a frame has to run before the new world can be read.
	Harness.Frame(0.1f);
	UWorld* ScriptWorld = Harness.GetWorld();
	// World now names the old level's world, so it is only compared and not used again.
	ASSERT_NE(ScriptWorld, World);
	ASSERT_EQ(FVeskViewport::Get().GetWidgets().Num(), 1);
	UTestChild* Added = Cast<UTestChild>(FVeskViewport::Get().GetWidgets()[0]);
	ASSERT_NE(Added, nullptr);
	EXPECT_EQ(Added->GetWorld(), ScriptWorld);
	EXPECT_EQ(Added->GetOwningPlayer(), ScriptWorld->GetFirstPlayerController());
	EXPECT_EQ(Added->NumConstruct, 1);
	const TWeakObjectPtr<UTestChild> Weak = Added;
	// Copied now, because the widget no longer exists when its "Destruct" line is looked up.
	const FString AddedName = Added->GetName();
	EXPECT_TRUE(FVeskWidgetAutomation::Click(TEXT("W_Child/ChildButton")));

	// Leaves only what the second level change logs.
	UmgEvents().Reset();
	UGameplayStatics::OpenLevel(ScriptWorld, TEXT("UMGMapB"));
	Harness.Frame(0.1f);
	EXPECT_TRUE(FVeskViewport::Get().GetWidgets().IsEmpty());
	EXPECT_NE(Find(*(TEXT("Destruct ") + AddedName)), INDEX_NONE);
	// The level change collected garbage: the widget is gone.
	EXPECT_FALSE(Weak.IsValid());
}

// Calls panel methods on widgets that are not on screen, as parent links and scroll state do not
// depend on the viewport.
TEST_F(UMGTest, PanelsRecordScrollingAndRefuseASecondContent)
{
	UTestScreen* Screen = MakeScreen();
	ASSERT_NE(Screen, nullptr);
	UScrollBox* List = NewObject<UScrollBox>(Screen);
	List->AddChild(NewObject<UTextBlock>(Screen));
	List->ScrollToEnd();
	EXPECT_TRUE(List->VeskIsScrolledToEnd());
	List->AddChild(NewObject<UTextBlock>(Screen));
	// Scrolling to the end holds for the content of that moment; a child added later puts the end
	// further away.
	EXPECT_FALSE(List->VeskIsScrolledToEnd());
	List->ScrollToEnd();
	EXPECT_TRUE(List->VeskIsScrolledToEnd());
	List->SetScrollOffset(12.f);
	// An explicit offset replaces the scrolled-to-end state.
	EXPECT_FALSE(List->VeskIsScrolledToEnd());
	EXPECT_FLOAT_EQ(List->GetScrollOffset(), 12.f);
	List->ClearChildren();
	EXPECT_EQ(List->GetChildrenCount(), 0);

	UButton* Button = NewObject<UButton>(Screen);
	UTextBlock* First = NewObject<UTextBlock>(Screen);
	UTextBlock* Second = NewObject<UTextBlock>(Screen);
	EXPECT_NE(Button->AddChild(First), nullptr);
	// A button holds one child: a second AddChild returns null and keeps the first, while
	// SetContent below replaces it and leaves First without a parent.
	EXPECT_EQ(Button->AddChild(Second), nullptr);
	EXPECT_NE(Button->SetContent(Second), nullptr);
	EXPECT_EQ(Button->GetContent(), Second);
	EXPECT_EQ(First->GetParent(), nullptr);
	// Adding moves a widget from its old parent.
	UOverlay* Overlay = NewObject<UOverlay>(Screen);
	Overlay->AddChild(Second);
	// The button gave up its content without a remove call, because a widget has one parent at a
	// time.
	EXPECT_EQ(Button->GetContent(), nullptr);
	EXPECT_EQ(Second->GetParent(), Overlay);
}

// Compares full log lines of the screen and its nested child, so the route, the position, the
// button and the wheel step are checked together.
TEST_F(UMGTest, MouseEventsGoInForPreviewThenOutFromTheTargetAndStopWhereHandled)
{
	using A = FVeskWidgetAutomation;
	UTestScreen* Screen = MakeScreen();
	ASSERT_NE(Screen, nullptr);
	UTestChild* Child = Screen->Child;
	ASSERT_NE(Child, nullptr);
	UmgEvents().Reset();
	// Refused while off screen: not even the preview handlers are called.
	EXPECT_FALSE(A::MouseDown(Child, FVector2D(1, 2)));
	EXPECT_TRUE(UmgEvents().IsEmpty());
	Screen->AddToViewport();
	UmgEvents().Reset();
	// Log lines begin with the widget's name and a space, so these prefixes tell the two widgets
	// apart.
	const FString S = Screen->GetName() + TEXT(" ");
	const FString C = Child->GetName() + TEXT(" ");

	// Nobody handles: preview from the outside in, then down from the inside out.
	EXPECT_FALSE(A::MouseDown(Child, FVector2D(10, 20), EKeys::RightMouseButton));
	EXPECT_EQ(UmgEvents(), (TArray<FString>{S + TEXT("PreviewDown 10,20 RightMouseButton 0"), C + TEXT("PreviewDown 10,20 RightMouseButton 0"), C + TEXT("Down 10,20 RightMouseButton 0"), S + TEXT("Down 10,20 RightMouseButton 0")}));

	// The child handles: its preview stops the event.
	Child->bHandleMouse = true;
	UmgEvents().Reset();
	// The screen's preview comes first and does not handle; the child's preview does, so no "Down"
	// line appears for either.
	EXPECT_TRUE(A::MouseDown(TEXT("Child"), FVector2D(3, 4)));
	EXPECT_EQ(UmgEvents(), (TArray<FString>{S + TEXT("PreviewDown 3,4 LeftMouseButton 0"), C + TEXT("PreviewDown 3,4 LeftMouseButton 0")}));
	UmgEvents().Reset();
	// Move, up and wheel have no preview. The child is asked first and handles them, so the screen
	// logs nothing.
	EXPECT_TRUE(A::MouseMove(Child, FVector2D(5, 6)));
	EXPECT_TRUE(A::MouseUp(Child, FVector2D(7, 8)));
	EXPECT_TRUE(A::MouseWheel(TEXT("Child"), -2.f, FVector2D(9, 9)));
	EXPECT_EQ(UmgEvents(), (TArray<FString>{C + TEXT("Move 5,6 None 0"), C + TEXT("Up 7,8 LeftMouseButton 0"), C + TEXT("Wheel 9,9 None -2")}));

	// A plain widget inside the screen: its user widget gets the event.
	Screen->bHandleMouse = true;
	UmgEvents().Reset();
	// A button has no mouse log of its own; the event goes to the screen that contains it. The
	// position was left out and reads 0,0.
	EXPECT_TRUE(A::MouseWheel(TEXT("SignInButton"), 1.f));
	EXPECT_EQ(UmgEvents(), (TArray<FString>{S + TEXT("Wheel 0,0 None 1")}));

	// The same refusal rules as every other input.
	struct FCase
	{
		const char* Name;
		TFunction<void()> Apply;
		TFunction<void()> Undo;
	};
	const FCase Cases[] = {
		{"child hidden", [&] { Child->SetVisibility(ESlateVisibility::Hidden); }, [&] { Child->SetVisibility(ESlateVisibility::Visible); }},
		{"child disabled", [&] { Child->SetIsEnabled(false); }, [&] { Child->SetIsEnabled(true); }},
		{"screen not hit-testable", [&] { Screen->SetVisibility(ESlateVisibility::HitTestInvisible); }, [&] { Screen->SetVisibility(ESlateVisibility::Visible); }},
		{"screen removed", [&] { Screen->RemoveFromParent(); }, [&] { Screen->AddToViewport(); }},
	};
	for (const FCase& Case : Cases)
	{
		Case.Apply();
		// Must come after Apply, because taking the screen off logs "Destruct" lines that would
		// break the check for an empty list.
		UmgEvents().Reset();
		// The child still answers Handled here, so false can only mean that the event was refused
		// before reaching it.
		EXPECT_FALSE(A::MouseDown(Child, FVector2D(1, 1))) << Case.Name;
		EXPECT_FALSE(A::MouseMove(Child, FVector2D(1, 1))) << Case.Name;
		EXPECT_FALSE(A::MouseUp(Child, FVector2D(1, 1))) << Case.Name;
		EXPECT_FALSE(A::MouseWheel(Child, 1.f)) << Case.Name;
		EXPECT_TRUE(UmgEvents().IsEmpty()) << Case.Name;
		Case.Undo();
	}
	// The same call succeeds once the last case is undone.
	EXPECT_TRUE(A::MouseWheel(Child, 1.f));
	EXPECT_FALSE(A::MouseWheel(TEXT("NoSuchWidget"), 1.f));
}

TEST_F(UMGTest, SliderGrabAndLetGoFireTheCaptureEventsAroundTheMoves)
{
	UTestScreen* Screen = MakeScreen();
	ASSERT_NE(Screen, nullptr);
	Screen->AddToViewport();
	UmgEvents().Reset();
	using A = FVeskWidgetAutomation;
	EXPECT_FALSE(A::Release(Screen->Volume)) << "not held";
	EXPECT_TRUE(A::Press(Screen->Volume));
	EXPECT_TRUE(Screen->Volume->VeskIsCaptured());
	// The slider is already held, so both moves share one "Grabbed" and one "LetGo"; a call on a
	// free slider would bring its own pair.
	EXPECT_TRUE(A::SetSliderValue(Screen->Volume, 2.f));
	EXPECT_TRUE(A::SetSliderValue(Screen->Volume, 4.f));
	EXPECT_TRUE(A::Release(Screen->Volume));
	EXPECT_EQ(UmgEvents(), (TArray<FString>{TEXT("Grabbed"), TEXT("Volume 2"), TEXT("Volume 4"), TEXT("LetGo")}));
	// Leaving the screen lets go without an event.
	A::Press(Screen->Volume);
	Screen->RemoveFromParent();
	// No Release was called: removing the screen ended the capture.
	EXPECT_FALSE(Screen->Volume->VeskIsCaptured());
}

// Checks sizes after an explicit layout pass; the numbers come from the viewport's 1920 by 1080,
// the slots in W_Screen and one text added here.
TEST_F(UMGTest, LayoutGivesSizesFromTheViewportCanvasSlotsAndContent)
{
	UTestScreen* Screen = MakeScreen();
	ASSERT_NE(Screen, nullptr);
	UCanvasPanel* Root = Cast<UCanvasPanel>(Screen->GetRootWidget());
	ASSERT_NE(Root, nullptr);
	UTextBlock* Text = NewObject<UTextBlock>(Screen);
	Text->SetText(FText::FromString(TEXT("abcd")));
	Text->SetFont(FSlateFontInfo(nullptr, 10));
	UCanvasPanelSlot* TextSlot = Root->AddChildToCanvas(Text);
	TextSlot->SetSizeToContent(true);
	// With the text's size of 20 by 12 its far corner is at (520, 52), which is the size the
	// canvas asks for below.
	TextSlot->SetPosition(FVector2D(500, 40));
	Screen->AddToViewport();
	// Not laid out yet: no size.
	EXPECT_EQ(Screen->GetCachedGeometry().GetLocalSize(), FVector2D(0, 0));
	// Geometry is filled in by this pass and not by adding to the viewport; calling it directly
	// avoids running a frame.
	FVeskViewport::Get().LayOut();
	EXPECT_EQ(Screen->GetCachedGeometry().GetLocalSize(), FVector2D(1920, 1080));
	EXPECT_EQ(Root->GetCachedGeometry().GetLocalSize(), FVector2D(1920, 1080));
	// A slot's own size, the content's size, and a collapsed widget keeps none.
	EXPECT_EQ(Cast<UWidget>(Screen->GetWidgetFromName(TEXT("Form")))->GetCachedGeometry().GetLocalSize(), FVector2D(100, 30));
	// Sized to its content: "abcd" at font size 10 comes to 20 by 12.
	EXPECT_EQ(Text->GetCachedGeometry().GetLocalSize(), FVector2D(20, 12));
	EXPECT_EQ(Screen->Busy->GetCachedGeometry().GetLocalSize(), FVector2D(0, 0));
	// A canvas asks for the box around its children.
	EXPECT_EQ(Root->VeskComputeDesiredSize(), FVector2D(520, 52));
	// Children of a panel that is not a canvas get its size.
	EXPECT_EQ(Screen->Account->GetCachedGeometry().GetLocalSize(), FVector2D(100, 30));
}

TEST_F(UMGTest, HoverEntersAndLeavesUserWidgetsAndToolTipsRead)
{
	UTestScreen* Screen = MakeScreen();
	ASSERT_NE(Screen, nullptr);
	Screen->AddToViewport();
	UmgEvents().Reset();
	using A = FVeskWidgetAutomation;
	EXPECT_TRUE(A::Hover(Screen->Child));
	// Entering counts only when the pointer was outside, so the repeat returns false and logs no
	// second "Enter".
	EXPECT_FALSE(A::Hover(Screen->Child)) << "already inside";
	// The false argument moves the pointer out again, which logs "Leave".
	EXPECT_TRUE(A::Hover(Screen->Child, false));
	EXPECT_EQ(UmgEvents(), (TArray<FString>{TEXT("Child Enter"), TEXT("Child Leave")}));

	Screen->Remember->SetToolTipText(FText::FromString(TEXT("tip")));
	EXPECT_EQ(A::GetToolTip(Screen->Remember), TEXT("tip"));
	// No widget reads as an empty tip.
	EXPECT_EQ(A::GetToolTip(nullptr), TEXT(""));
}
