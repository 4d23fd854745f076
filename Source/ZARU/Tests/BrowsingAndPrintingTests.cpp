// The browsing helpers and viewport widget on their own, and the printing
// library's own rules (slots, delays, the second Die).
#include "ZARUTestSupport.h"
#include "VeskActorBrowsing.h"
#include "VeskRuntimeGamePrinting.h"
#include "Automation/VeskWidgetAutomation.h"
#include "Blueprint/VeskViewport.h"
#include "Components/RichTextBlock.h"
#include "Engine/World.h"
#include "TimerManager.h"

#include <gtest/gtest.h>

namespace
{
	// Runs the engine on a throwaway project that holds one widget Blueprint for the viewport
	// tests. Each test gets a project and a harness of its own, so spawned actors and printed
	// messages do not carry over.
	class ZARUBrowsing : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// Written before the engine starts, so that the widget's class can be loaded by its
			// path later.
			Project.WriteFile(TEXT("Content/UI/W_Browse.json"), R"({
				"Type": "WidgetBlueprint",
				"ParentClass": "/Script/VeskActorBrowsing.UI_ActorBrowseViewport",
				"WidgetTree": { "Class": "CanvasPanel", "Name": "Root" },
				"Defaults": { "CharacterClass": "/Script/VeskActorBrowsing.VABPreviewCharacter", "Capture2DClass": "/Script/Engine.SceneCapture2D" }
			})");
			Harness = MakeUnique<FVeskEngineTestHarness>(Project.Get(), TEXT("-Map=/Game/Maps/TestHallMap"));
			ASSERT_TRUE(Harness->Start());
		}

		UWorld* World() const { return Harness->GetWorld(); }

		FZARUTestProject Project;
		// Declared after Project and therefore destroyed before it: the engine is gone before the
		// project it runs on.
		TUniquePtr<FVeskEngineTestHarness> Harness;
	};

	// The message widget's Blueprint class, loaded by path from the project's content.
	TSubclassOf<UUI_GamePrintf> PrintClass()
	{
		return LoadClass<UUI_GamePrintf>(nullptr, TEXT("/Game/UIPrint/UI_GamePrintf_BP.UI_GamePrintf_BP_C"));
	}
}

TEST_F(ZARUBrowsing, ZoomStepsAreTakenWholeOrRefusedWhole)
{
	AVABPreviewActor* Target = World()->SpawnActor<AVABPreviewActor>(FVector(10, 0, 0), FRotator());
	ASSERT_NE(Target, nullptr);
	FVABZoomHelper Zoom;
	// A range of 100 allows 50 to either side of the starting X, with both ends excluded: X has to
	// stay between -40 and 60.
	Zoom.Init(Target, 100.f);
	Zoom.ZoomIn(50.f, false, false); // would land exactly on 10 + 50
	EXPECT_EQ(Target->GetActorLocation(), FVector(10, 0, 0));
	// The third argument moves Z by the same amount. X goes from 10 to 59, still below 60.
	Zoom.ZoomIn(49.f, false, true);
	EXPECT_EQ(Target->GetActorLocation(), FVector(59, 0, 49));
	// 59 + 1 reaches the limit of 60, so nothing moves.
	Zoom.ZoomIn(1.f, false, false);
	EXPECT_EQ(Target->GetActorLocation(), FVector(59, 0, 49));
	// The second argument moves Y along. Y ends at -98, far more than 50 from its start, so the
	// limit applies to X alone.
	Zoom.ZoomOut(-98.f, true, false); // to -39: above 10 - 50
	EXPECT_EQ(Target->GetActorLocation(), FVector(-39, -98, 49));
	Zoom.ZoomOut(-1.f, false, false);
	EXPECT_EQ(Target->GetActorLocation(), FVector(-39, -98, 49)) << "reaching 10 - 50 is refused";
	// -39.5 is still above -40, so half a step passes where the whole one was refused.
	Zoom.ZoomOut(-0.5f, false, false);
	EXPECT_EQ(Target->GetActorLocation(), FVector(-39.5, -98, 49));
	Target->Destroy();
	// Lets a frame pass after the destruction, while the helper still refers to the actor.
	Harness->Frame(TestFrame);
	Zoom.ZoomIn(1.f, false, false); // a target that is gone is left alone
	EXPECT_EQ(UVeskActorBrowsingBPLibrary::VeskActorBrowsingSampleFunction(3.f), -1.f);
}

TEST_F(ZARUBrowsing, ClickingABarePreviewActorHandsNothingOver)
{
	AVABPreviewActor* Actor = World()->SpawnActor<AVABPreviewActor>();
	ASSERT_NE(Actor, nullptr);
	EXPECT_EQ(Actor->GetCapsuleComponent(), Actor->GetRootComponent());
	EXPECT_EQ(Actor->GetCapsuleComponent()->GetCollisionProfileName(), FName(TEXT("BlockAll")));
	EXPECT_EQ(Actor->GetCapsuleComponent()->GetUnscaledCapsuleHalfHeight(), 88.f);
	ATestZARUPlayerController* Controller = Cast<ATestZARUPlayerController>(Harness->GetPlayerController());
	// The click itself arrives, but without a browse handler no one takes the actor, so the rotate
	// helper stays idle.
	ASSERT_TRUE(Controller->VeskClickComponent(Actor->GetCapsuleComponent()));
	EXPECT_FALSE(Controller->GetRotateHelper().IsActive());
	// With the controller as handler the same click makes this actor the rotation target.
	Actor->SetBrowseHandler(Controller);
	ASSERT_TRUE(Controller->VeskClickComponent(Actor->GetCapsuleComponent()));
	EXPECT_TRUE(Controller->GetRotateHelper().IsActive());
	EXPECT_EQ(Controller->GetRotateHelper().GetTarget(), Actor);
}

TEST_F(ZARUBrowsing, ViewportWidgetSpawnsOnceZoomsItsCameraAndCleansUp)
{
	UClass* Class = LoadClass<UUI_ActorBrowseViewport>(nullptr, TEXT("/Game/UI/W_Browse.W_Browse_C"));
	ASSERT_NE(Class, nullptr);
	UUI_ActorBrowseViewport* Widget = CreateWidget<UUI_ActorBrowseViewport>(World(), Class);
	ASSERT_NE(Widget, nullptr);
	Widget->AddToViewport(0);
	AVABPreviewCharacter* Preview = Widget->SpawnPreview(nullptr);
	ASSERT_NE(Preview, nullptr);
	ASSERT_NE(Widget->GetCapture2D(), nullptr);
	// A second call returns the existing preview and does not spawn another.
	EXPECT_EQ(Widget->SpawnPreview(nullptr), Preview);
	EXPECT_EQ(Widget->GetCapture2D()->GetActorLocation(), FVector(140, 0, 40));
	// Looking back along -X at the point 40 above the character.
	EXPECT_NEAR(Widget->GetCapture2D()->GetActorRotation().Yaw, 180.0, 1e-6);
	EXPECT_NEAR(Widget->GetCapture2D()->GetActorRotation().Pitch, 0.0, 1e-6);

	// One unit of zoom is 6 in X, and a positive value brings the camera closer: 140 - 30 = 110.
	Widget->Zoom(5.f); // -30 in X
	EXPECT_EQ(Widget->GetCapture2D()->GetActorLocation().X, 110.0);
	// Adds the 30 again, so the next step starts from 140; -25 / 3 units would add 50 and reach
	// the limit.
	Widget->Zoom(-5.f);
	Widget->Zoom(-25.f / 3.f); // to exactly 190: refused
	EXPECT_EQ(Widget->GetCapture2D()->GetActorLocation().X, 140.0);
	EXPECT_EQ(Widget->GetRenderTarget(), nullptr);

	// Held weakly because removing the widget destroys the preview, and a plain pointer could then
	// dangle.
	TWeakObjectPtr<AVABPreviewCharacter> WeakPreview = Preview;
	Widget->RemoveFromParent();
	// Either state counts: the object may already be gone or only be marked for destruction.
	EXPECT_TRUE(WeakPreview.IsValid() == false || WeakPreview->IsActorBeingDestroyed());
	EXPECT_EQ(Widget->GetPreviewCharacter(), nullptr);
}

TEST_F(ZARUBrowsing, PrintSlotsBecomeMarkupInOrder)
{
	TArray<FVeskPrintSlot> Slots;
	// A slot is a colour, a text and an image name; an empty part adds nothing to the markup.
	Slots.Add({TEXT("Red"), TEXT("a"), TEXT("")});
	// Without a colour the text is dropped, but the image still appears.
	Slots.Add({TEXT(""), TEXT("hidden"), TEXT("pic")});
	Slots.Add({TEXT("gray"), TEXT("b"), TEXT("icon")});
	ASSERT_TRUE(UVeskRuntimeGamePrintingBPLibrary::K2_GamePrint(World(), PrintClass(), Slots, 2.f));
	UUI_GamePrintf* Shown = nullptr;
	// K2_GamePrint only tells whether it printed, so the message is found among the viewport's
	// widgets by its delay of 2 seconds.
	for (UUserWidget* Widget : FVeskViewport::Get().GetWidgets())
	{
		if (UUI_GamePrintf* Message = Cast<UUI_GamePrintf>(Widget); Message && Message->GetDieDelayTime() == 2.f)
		{
			Shown = Message;
		}
	}
	ASSERT_NE(Shown, nullptr);
	EXPECT_EQ(FVeskWidgetAutomation::GetText(Shown->GetTextBlock()), FString(TEXT("<Red>a</><img id=\"pic\"><gray>b</><img id=\"icon\">")));

	// A spawned message is not on screen, but its timer runs.
	UUI_GamePrintf* Spawned = UVeskRuntimeGamePrintingBPLibrary::K2_SpawnGamePrint(World(), PrintClass(), {}, 1.f);
	ASSERT_NE(Spawned, nullptr);
	EXPECT_FALSE(Spawned->IsInViewport());
	// Comes too late to matter: the timer was started with 1 second when the message was spawned.
	Spawned->SetDieDelayTime(100.f);
	EXPECT_TRUE(World()->GetTimerManager().TimerExists(Spawned->GetDieTimerHandle()));
	// The four frames must cover the original second while staying far below 100.
	Harness->Frames(4, TestFrame);
	EXPECT_FALSE(World()->GetTimerManager().TimerExists(Spawned->GetDieTimerHandle())) << "the timer keeps the time it started with";

	// No delay: no timer; Die by hand, twice, tells twice.
	UUI_GamePrintf* Forever = UVeskRuntimeGamePrintingBPLibrary::SpawnGamePrint(World(), PrintClass(), FText::FromString(TEXT("x")), 0.f);
	ASSERT_NE(Forever, nullptr);
	EXPECT_FALSE(World()->GetTimerManager().TimerExists(Forever->GetDieTimerHandle()));
	// Put on screen by hand, so that there is something for Die to remove.
	Forever->AddToViewport(100);
	Forever->Die();
	EXPECT_FALSE(Forever->IsInViewport());
	// The message has already left the viewport; a second Die must cope with that.
	Forever->Die();

	// Wrong classes and no world print nothing.
	EXPECT_FALSE(UVeskRuntimeGamePrintingBPLibrary::GamePrint(nullptr, PrintClass(), FText(), 1.f));
	// UUserWidget is a widget class but not a UUI_GamePrintf, so it is turned down as a message
	// class.
	EXPECT_FALSE(UVeskRuntimeGamePrintingBPLibrary::GamePrint(World(), TSubclassOf<UUI_GamePrintf>(UUserWidget::StaticClass()), FText(), 1.f));
	EXPECT_FALSE(UVeskRuntimeGamePrintingBPLibrary::K2_GamePrintText(nullptr, PrintClass(), FText(), 1.f));
}

TEST(ZARUPrintText, AppendRulesAndJoins)
{
	FVeskPrintText Element;
	// No colour has been set yet, so the text is dropped and not written without a tag.
	Element.AppendContent(TEXT("lost"));
	EXPECT_TRUE(Element.Text.IsEmpty());
	// The calls return the element itself and can be chained; once a colour is set, text gets
	// through.
	Element.SetColor(TEXT("white")).AppendContent(TEXT("a")).AppendImage(TEXT("i"));
	EXPECT_EQ(Element.Text, FString(TEXT("<white>a</><img id=\"i\">")));
	FVeskPrintText Other;
	Other.AppendImage(TEXT("j"));
	EXPECT_EQ(JoinPrintTexts(TArray<FVeskPrintText>({Element, Other})), Element.Text + Other.Text);
	FString Into = TEXT(">");
	// Joining an empty array succeeds and leaves the target's earlier content in place.
	EXPECT_TRUE(JoinPrintTexts(TArray<FVeskPrintText>(), Into));
	EXPECT_EQ(Into, FString(TEXT(">")));
	FString Copy;
	// The overload for a single string does report failure when that string is empty.
	EXPECT_FALSE(JoinPrintTexts(FString(), Copy));
}
