// Screenshots of the headless game viewport and render targets, written as
// real image files and read back.
#include "VeskTextureHelperBPLibrary.h"
#include "IImageWrapperModule.h"
#include "EngineTestHarness.h"
#include "Engine/Engine.h"
#include "Engine/GameViewportClient.h"
#include "Engine/TextureRenderTarget2D.h"
#include "Engine/World.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "UObject/GarbageCollection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdlib.h>

namespace
{
	// Runs each test in a temporary copy of the test project with its own engine harness, so the
	// image files written under Dir vanish with it. The viewport is 4 by 3 and cleared to one
	// colour, which makes the expected pixels 12 repeats of that colour.
	class VeskScreenshot : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// mkdtemp replaces the X characters in place, so this must be a writable array and not
			// a pointer to a literal.
			char Template[] = "/tmp/vesk-shot-XXXXXX";
			const char* Made = mkdtemp(Template);
			ASSERT_NE(Made, nullptr);
			std::filesystem::copy(std::filesystem::path(VESK_TEST_SOURCE_DIR) / "Tests" / "Project", Made, std::filesystem::copy_options::recursive);
			// The tests append relative paths directly, hence the closing slash.
			Dir = FString(UTF8_TO_TCHAR(Made)) + TEXT("/");
			Harness = MakeUnique<FVeskEngineTestHarness>(Dir);
			ASSERT_TRUE(Harness->Start());
			GEngine->GameViewport->VeskSetViewportSize(FVector2D(4, 3));
			GEngine->GameViewport->GetGameViewport()->VeskClearColor = FColor(10, 20, 30, 255);
		}
		void TearDown() override
		{
			// Null when SetUp stopped at an assertion before the harness was made.
			if (Harness)
			{
				Harness->Stop();
			}
			// Collects the objects the test left behind once the harness has stopped and before
			// the directory goes.
			CollectGarbage();
			std::error_code Error;
			// The overload with an error code reports a failed removal there and does not throw
			// out of the tear-down.
			std::filesystem::remove_all(std::filesystem::path(TCHAR_TO_UTF8(*Dir)), Error);
		}

		// The file's pixels as R, G, B, A bytes; empty when it is no PNG.
		static TArray<uint8> ReadPng(const FString& File, int32& OutWidth, int32& OutHeight)
		{
			TArray<uint8> Bytes, Raw;
			TSharedPtr<IImageWrapper> Wrapper = IImageWrapperModule::Get().CreateImageWrapper(EImageFormat::PNG);
			// The steps run in order and stop at the first failure, which leaves the width and
			// height as the caller set them.
			if (FFileHelper::LoadFileToArray(Bytes, *File) && Wrapper->SetCompressed(Bytes.GetData(), Bytes.Num()) && Wrapper->GetRaw(ERGBFormat::RGBA, 8, Raw))
			{
				OutWidth = Wrapper->GetWidth();
				OutHeight = Wrapper->GetHeight();
			}
			return Raw;
		}
		// Builds the expected bytes: {10, 20, 30, 255} with a count of 12 gives 48 bytes.
		static TArray<uint8> Repeat(std::initializer_list<uint8> Pixel, int32 Count)
		{
			TArray<uint8> Out;
			for (int32 i = 0; i < Count; ++i)
			{
				for (uint8 Byte : Pixel)
				{
					Out.Add(Byte);
				}
			}
			return Out;
		}

		FString Dir;
		TUniquePtr<FVeskEngineTestHarness> Harness;
	};
}

TEST_F(VeskScreenshot, OnePendingShotIsWrittenWhenTheFrameIsDrawnAndASecondRequestDoesNothing)
{
	using L = UVeskTextureHelperBPLibrary;
	UWorld* World = Harness->GetWorld();
	const FString First = Dir + TEXT("Saved/Shots/first.png");
	const FString Second = Dir + TEXT("Saved/Shots/second.png");
	EXPECT_TRUE(L::ScreenShotToDisk(World, First, false, VESK_PNG, VESK_BGRA));
	// Also true, although the first task still holds the event and this path is dropped; the
	// return value can't tell the two apart.
	EXPECT_TRUE(L::ScreenShotToDisk(World, Second, true, VESK_PNG, VESK_BGRA));
	EXPECT_FALSE(FPaths::FileExists(First)) << "written when the engine delivers the frame, not before";
	Harness->Frame(0.1f);
	int32 Width = 0, Height = 0;
	// The clear colour lies in memory as 30, 20, 10, 255; taken as BGRA and read back as RGBA it
	// is 10, 20, 30, 255 again.
	EXPECT_EQ(ReadPng(First, Width, Height), Repeat({10, 20, 30, 255}, 12));
	EXPECT_EQ(Width, 4);
	EXPECT_EQ(Height, 3);
	EXPECT_FALSE(FPaths::FileExists(Second));
	EXPECT_FALSE(UGameViewportClient::OnScreenshotCaptured().IsBound()) << "the task let go of the event";

	// Taken again on a later frame; BGRA bytes read as RGBA swap red and blue.
	EXPECT_TRUE(L::ScreenShotToDisk(World, Second, false, VESK_PNG, VESK_RGBA));
	Harness->Frame(0.1f);
	// The same memory bytes taken as RGBA keep their order, so 30 is now red.
	EXPECT_EQ(ReadPng(Second, Width, Height), Repeat({30, 20, 10, 255}, 12));

	// Someone else listening: no request at all.
	const FDelegateHandle Other = UGameViewportClient::OnScreenshotCaptured().AddLambda([](int32, int32, const TArray<FColor>&) {});
	const FString Third = Dir + TEXT("Saved/Shots/third.png");
	EXPECT_TRUE(L::ScreenShotToDisk(World, Third, false, VESK_PNG, VESK_BGRA));
	// Start returns at the bound event before it reaches the request, so the other listener sees
	// no extra shot.
	EXPECT_FALSE(FScreenshotRequest::IsScreenshotRequested());
	Harness->Frame(0.1f);
	EXPECT_FALSE(FPaths::FileExists(Third));
	UGameViewportClient::OnScreenshotCaptured().Remove(Other);

	// A format without an image wrapper writes nothing, and the task still ends.
	EXPECT_TRUE(L::ScreenShotToDisk(World, Third, false, VESK_ICNS, VESK_BGRA));
	Harness->Frame(0.1f);
	EXPECT_FALSE(FPaths::FileExists(Third));
	// The callback returned early for want of a wrapper, but the handler that called it goes on to
	// unbind and free the task.
	EXPECT_FALSE(UGameViewportClient::OnScreenshotCaptured().IsBound());
}

TEST_F(VeskScreenshot, ViewportPixelsAndSizeOrNothingWithoutAWorld)
{
	TArray<FColor> Pixels;
	EXPECT_EQ(UVeskTextureHelperBPLibrary::ScreenShot(Harness->GetWorld(), Pixels), FVector2D(4, 3));
	ASSERT_EQ(Pixels.Num(), 12);
	for (const FColor& Pixel : Pixels)
	{
		EXPECT_TRUE(Pixel.R == 10 && Pixel.G == 20 && Pixel.B == 30 && Pixel.A == 255);
	}
	TArray<FColor> Untouched;
	// A marker pixel: if the call emptied or refilled the array without a world, the count or the
	// red value below would change.
	Untouched.Add(FColor(1, 2, 3, 4));
	EXPECT_EQ(UVeskTextureHelperBPLibrary::ScreenShot(nullptr, Untouched), FVector2D(0, 0));
	ASSERT_EQ(Untouched.Num(), 1);
	EXPECT_EQ(Untouched[0].R, 1);
}

TEST_F(VeskScreenshot, RenderTargetIsWrittenAsPngOfItsSize)
{
	UTextureRenderTarget2D* Target = NewObject<UTextureRenderTarget2D>();
	Target->InitAutoFormat(5, 2);
	Target->ClearColor = FLinearColor::Red;
	const FString File = Dir + TEXT("Saved/target.png");
	UVeskTextureHelperBPLibrary::CaptureScreenshot(Target, File);
	int32 Width = 0, Height = 0;
	// 5 by 2 is 10 pixels; full linear red stays 255 as a byte, with opaque alpha.
	EXPECT_EQ(ReadPng(File, Width, Height), Repeat({255, 0, 0, 255}, 10));
	EXPECT_EQ(Width, 5);
	EXPECT_EQ(Height, 2);
	const FString None = Dir + TEXT("Saved/none.png");
	UVeskTextureHelperBPLibrary::CaptureScreenshot(nullptr, None);
	EXPECT_FALSE(FPaths::FileExists(None));
}
