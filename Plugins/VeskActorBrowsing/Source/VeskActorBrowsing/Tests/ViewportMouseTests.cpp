// The preview viewport widget under the synthetic mouse: dragging turns the
// preview mesh, the wheel zooms the capture camera within its range.
#include "VeskActorBrowsing.h"
#include "Automation/VeskWidgetAutomation.h"
#include "Blueprint/VeskViewport.h"
#include "EngineTestHarness.h"
#include "Engine/World.h"
#include "UObject/GarbageCollection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdlib.h>

namespace
{
	class ActorBrowseViewportMouse : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			char Template[] = "/tmp/vesk-browse-XXXXXX";
			const char* Made = mkdtemp(Template);
			ASSERT_NE(Made, nullptr);
			std::filesystem::copy(std::filesystem::path(VESK_TEST_SOURCE_DIR) / "Tests" / "Project", Made, std::filesystem::copy_options::recursive);
			Dir = Made;
			Harness = MakeUnique<FVeskEngineTestHarness>(FString(UTF8_TO_TCHAR(Made)) + TEXT("/"));
			ASSERT_TRUE(Harness->Start());
			UClass* Class = LoadClass<UUI_ActorBrowseViewport>(nullptr, TEXT("/Game/UI/W_Browse.W_Browse_C"));
			ASSERT_NE(Class, nullptr);
			Widget = CreateWidget<UUI_ActorBrowseViewport>(Harness->GetWorld(), Class);
			ASSERT_NE(Widget, nullptr);
			Widget->AddToViewport(0);
			ASSERT_NE(Widget->SpawnPreview(nullptr), nullptr);
			ASSERT_NE(Widget->GetCapture2D(), nullptr);
		}
		void TearDown() override
		{
			if (Harness)
			{
				Harness->Stop();
			}
			FVeskViewport::Get().RemoveAll();
			CollectGarbage();
			std::error_code Error;
			std::filesystem::remove_all(Dir, Error);
		}

		double MeshYaw() const { return Widget->GetPreviewCharacter()->GetMesh()->GetComponentRotation().Yaw; }
		double CameraX() const { return Widget->GetCapture2D()->GetActorLocation().X; }

		std::string Dir;
		TUniquePtr<FVeskEngineTestHarness> Harness;
		UUI_ActorBrowseViewport* Widget = nullptr;
	};
}

TEST_F(ActorBrowseViewportMouse, DraggingWithAnyButtonTurnsThePreviewMeshOnlyWhilePressed)
{
	using A = FVeskWidgetAutomation;
	const double Start = MeshYaw();
	// No button down: moving turns nothing (and the move is not handled).
	EXPECT_FALSE(A::MouseMove(TEXT("W_Browse"), FVector2D(50, 0)));
	EXPECT_EQ(MeshYaw(), Start);

	A::MouseDown(TEXT("W_Browse"), FVector2D(100, 5), EKeys::RightMouseButton);
	A::MouseMove(TEXT("W_Browse"), FVector2D(104, 30));
	A::MouseMove(TEXT("W_Browse"), FVector2D(110, 0));
	EXPECT_DOUBLE_EQ(MeshYaw(), Start - 10.0) << "10 pixels to the right turn the yaw down by 10 degrees";
	A::MouseMove(TEXT("W_Browse"), FVector2D(103, 0));
	EXPECT_DOUBLE_EQ(MeshYaw(), Start - 3.0) << "dragging back turns it back";
	A::MouseUp(TEXT("W_Browse"), FVector2D(103, 0), EKeys::RightMouseButton);
	A::MouseMove(TEXT("W_Browse"), FVector2D(200, 0));
	EXPECT_DOUBLE_EQ(MeshYaw(), Start - 3.0) << "released: moving turns nothing";

	// A hidden widget takes no press, so the next visible move turns nothing.
	Widget->SetVisibility(ESlateVisibility::Hidden);
	EXPECT_FALSE(A::MouseDown(Widget, FVector2D(0, 0)));
	Widget->SetVisibility(ESlateVisibility::Visible);
	A::MouseMove(Widget, FVector2D(40, 0));
	EXPECT_DOUBLE_EQ(MeshYaw(), Start - 3.0);
}

TEST_F(ActorBrowseViewportMouse, WheelStepsMoveTheCameraSixPerUnitAndStopShortOfTheRange)
{
	using A = FVeskWidgetAutomation;
	ASSERT_EQ(CameraX(), 140.0);
	// Range 30 each way from the spawn X of 140: limits 110 and 170, both refused.
	struct FStep
	{
		float Wheel;
		double ExpectedX;
	};
	const FStep Steps[] = {{5.f, 140.0}, {-5.f, 140.0}, {2.5f, 125.0}, {2.5f, 125.0}, {-4.5f, 152.0}, {-3.f, 152.0}, {-2.5f, 167.0}};
	for (const FStep& Step : Steps)
	{
		EXPECT_TRUE(A::MouseWheel(TEXT("W_Browse"), Step.Wheel)) << "the wheel is always handled";
		EXPECT_EQ(CameraX(), Step.ExpectedX) << Step.Wheel;
	}
	// Still looking at the point 40 above the character from wherever it moved.
	EXPECT_NEAR(Widget->GetCapture2D()->GetActorRotation().Yaw, 180.0, 1e-6);
	Widget->SetIsEnabled(false);
	EXPECT_FALSE(A::MouseWheel(Widget, 1.f));
	EXPECT_EQ(CameraX(), 167.0);
}
