/*
 * Simulated keys, wheel turns and mouse moves go into a player controller, and the harness then
 * advances frames so that bindings run. Results come back through the shared event array, the
 * controller's axis arrays or direct queries. Input has to be sent before the frame meant to
 * process it, since bindings run in that frame's input pass. Mapping-line parsing is tested on its
 * own, without starting an engine.
 */
#include "EngineTestTypes.h"
#include "EngineTestHarness.h"
#include "Components/CapsuleComponent.h"
#include "GameFramework/PlayerInput.h"

#include <gtest/gtest.h>

namespace
{
	class InputTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			TestEvents().Reset();
			ASSERT_TRUE(Harness.Start());
			PC = Cast<ATestPlayerController>(Harness.GetPlayerController());
			ASSERT_NE(PC, nullptr);
			// The first reset drops entries left by earlier tests, this one those made during
			// start-up. Tests can then count from zero and rely on array positions.
			TestEvents().Reset();
		}
		void TearDown() override { Harness.Stop(); }
		// Must be declared before Harness, which takes its path. Members are destroyed in reverse
		// order, so the folder also outlives the harness.
		FTestProjectDir Project;
		FVeskEngineTestHarness Harness{Project.Get()};
		ATestPlayerController* PC = nullptr;
	};

	int32 CountOf(const FString& Event)
	{
		int32 Count = 0;
		for (const FString& Each : TestEvents())
		{
			// Compares whole strings, so "PawnJump" does not count as "Jump".
			Count += Each == Event ? 1 : 0;
		}
		return Count;
	}
}

TEST(PlayerInput, MappingLinesParseInTheEngineForm)
{
	FInputActionKeyMapping Action;
	ASSERT_TRUE(UPlayerInput::ParseActionMapping(TEXT("(ActionName=\"MouseClick\",bShift=True,bCtrl=False,bAlt=False,bCmd=False,Key=LeftMouseButton)"), Action));
	EXPECT_EQ(Action.ActionName, FName(TEXT("MouseClick")));
	EXPECT_EQ(Action.Key, EKeys::LeftMouseButton);
	EXPECT_TRUE(Action.bShift);
	EXPECT_FALSE(Action.bCtrl);
	FInputAxisKeyMapping Axis;
	ASSERT_TRUE(UPlayerInput::ParseAxisMapping(TEXT("(AxisName=\"Zoom\",Scale=-2.500000,Key=MouseWheelAxis)"), Axis));
	EXPECT_EQ(Axis.AxisName, FName(TEXT("Zoom")));
	EXPECT_FLOAT_EQ(Axis.Scale, -2.5f);
	EXPECT_EQ(Axis.Key, EKeys::MouseWheelAxis);
	// A mapping without a name is refused, and so, on the next line, is one without the enclosing
	// parentheses.
	EXPECT_FALSE(UPlayerInput::ParseAxisMapping(TEXT("(Scale=1.0,Key=MouseX)"), Axis));
	EXPECT_FALSE(UPlayerInput::ParseActionMapping(TEXT("ActionName=Jump,Key=SpaceBar"), Action));
}

TEST_F(InputTest, ConfigMappingsDriveActionAndAxisBindings)
{
	// These counts pin the test project's own input config; adding a mapping there means updating
	// them.
	ASSERT_EQ(PC->PlayerInput->ActionMappings.Num(), 3);
	ASSERT_EQ(PC->PlayerInput->AxisMappings.Num(), 3);

	// Actions fire on the event their binding names, in the next input pass.
	PC->InputKey(EKeys::LeftMouseButton, IE_Pressed);
	EXPECT_EQ(CountOf(TEXT("ClickReleased")), 0);
	Harness.Frame(0.1f);
	// The press has now been processed, but MouseClick is bound to IE_Released, so still nothing
	// is recorded.
	EXPECT_EQ(CountOf(TEXT("ClickReleased")), 0);
	EXPECT_TRUE(PC->IsInputKeyDown(EKeys::LeftMouseButton));
	PC->InputKey(EKeys::LeftMouseButton, IE_Released);
	Harness.Frame(0.1f);
	EXPECT_EQ(CountOf(TEXT("ClickReleased")), 1);
	PC->VeskTapKey(EKeys::SpaceBar);
	Harness.Frame(0.1f);
	EXPECT_EQ(CountOf(TEXT("Jump")), 1);

	// Axes are reported every frame: the wheel delta of that frame times Scale.
	PC->ZoomValues.Reset();
	PC->VeskMouseWheel(0.5f);
	Harness.Frame(0.1f);
	Harness.Frame(0.1f);
	PC->VeskMouseWheel(-1.f);
	Harness.Frame(0.1f);
	// The middle frame had no wheel movement and reports 0 instead of repeating 0.5. The values
	// equal the raw deltas, so Zoom's Scale is 1 here.
	EXPECT_EQ(PC->ZoomValues, (TArray<float>{0.5f, 0.f, -1.f}));

	// Mouse movement feeds MouseX (Turn has Scale 0.5); a held key feeds its axis.
	PC->TurnValues.Reset();
	// This frame sets the starting position, so that the next move has a known delta.
	PC->VeskSetMousePosition(100, 50);
	Harness.Frame(0.1f);
	PC->VeskSetMousePosition(110, 40);
	PC->InputKey(EKeys::Enter, IE_Pressed);
	Harness.Frame(0.1f);
	// X moved from 100 to 110, and 10 times 0.5 is 5.
	EXPECT_FLOAT_EQ(PC->TurnValues.Last(), 5.f);
	// Push has no handler, so its value is read from the component. Holding Enter yields -2.
	EXPECT_FLOAT_EQ(PC->InputComponent->GetAxisValue(TEXT("Push")), -2.f);
	Harness.Frame(0.1f);
	// Without a new move the mouse axis falls back to 0, while the held key keeps giving -2.
	EXPECT_FLOAT_EQ(PC->TurnValues.Last(), 0.f);
	EXPECT_FLOAT_EQ(PC->InputComponent->GetAxisValue(TEXT("Push")), -2.f);
}

TEST_F(InputTest, DisabledInputRunsNoBindingsUntilEnabled)
{
	PC->DisableInput(nullptr);
	EXPECT_FALSE(PC->InputEnabled());
	PC->VeskTapKey(EKeys::SpaceBar);
	PC->ZoomValues.Reset();
	PC->VeskMouseWheel(1.f);
	Harness.Frame(0.1f);
	EXPECT_EQ(CountOf(TEXT("Jump")), 0);
	// Axis handlers are skipped altogether while input is disabled; they are not called with 0.
	EXPECT_TRUE(PC->ZoomValues.IsEmpty());
	// A key released while disabled is not stuck afterwards.
	PC->InputKey(EKeys::LeftMouseButton, IE_Pressed);
	Harness.Frame(0.1f);
	PC->InputKey(EKeys::LeftMouseButton, IE_Released);
	Harness.Frame(0.1f);
	EXPECT_FALSE(PC->IsInputKeyDown(EKeys::LeftMouseButton));
	PC->EnableInput(nullptr);
	PC->VeskTapKey(EKeys::SpaceBar);
	Harness.Frame(0.1f);
	// Exactly one: the tap made while disabled was dropped, not saved up for later. The same goes
	// for the mouse release checked next.
	EXPECT_EQ(CountOf(TEXT("Jump")), 1);
	EXPECT_EQ(CountOf(TEXT("ClickReleased")), 0);
}

TEST_F(InputTest, PawnInputComponentRunsBeforeTheControllersOwn)
{
	APawn* Pawn = PC->GetPawn();
	ASSERT_NE(Pawn, nullptr);
	ASSERT_NE(Pawn->InputComponent, nullptr);
	Pawn->InputComponent->BindAction(TEXT("Jump"), IE_Pressed, FInputActionHandlerSignature::CreateLambda([] { TestEvents().Add(TEXT("PawnJump")); }));
	PC->VeskTapKey(EKeys::SpaceBar);
	Harness.Frame(0.1f);
	// Find returns an index, so 0 and 1 prove the order. Both entries being there also shows that
	// the pawn's binding does not keep the tap from the controller.
	EXPECT_EQ(TestEvents().Find(TEXT("PawnJump")), 0);
	EXPECT_EQ(TestEvents().Find(TEXT("Jump")), 1);
}

TEST_F(InputTest, MousePositionAndClicks)
{
	float X = -1, Y = -1;
	PC->VeskSetMousePosition(320.5, 200.25);
	ASSERT_TRUE(PC->GetMousePosition(X, Y));
	EXPECT_FLOAT_EQ(X, 320.5f);
	EXPECT_FLOAT_EQ(Y, 200.25f);
	PC->VeskSetMouseInViewport(false);
	// A marker value: the failed call below must leave X as it was.
	X = Y = -7;
	EXPECT_FALSE(PC->GetMousePosition(X, Y));
	EXPECT_FLOAT_EQ(X, -7.f);

	ACharacter* Pawn = PC->GetPawn<ACharacter>();
	UCapsuleComponent* Capsule = Pawn->GetCapsuleComponent();
	UTestClickReceiver* Receiver = NewObject<UTestClickReceiver>();
	Capsule->OnClicked.AddDynamic(Receiver, &UTestClickReceiver::HandleClicked);
	// Click events are off by default.
	EXPECT_FALSE(PC->VeskClickComponent(Capsule));
	EXPECT_EQ(Receiver->Clicks, 0);
	PC->bEnableClickEvents = true;
	// Passing the right button shows that the receiver gets the caller's button. The count of 1
	// confirms that the refused click above never reached it.
	EXPECT_TRUE(PC->VeskClickComponent(Capsule, EKeys::RightMouseButton));
	EXPECT_EQ(Receiver->Clicks, 1);
	EXPECT_EQ(Receiver->LastComponent, Capsule);
	EXPECT_EQ(Receiver->LastButton, EKeys::RightMouseButton);
}
