/*
 * Tests the binding between a Slate widget and its progress bar on its own, then a loading screen
 * through map loads in an engine harness. The fixture copies the test project to a temporary
 * folder and starts the harness there. The map test hooks PreLoadMap to set up and play a screen,
 * opens a level and runs a frame, then reads back the percentages the bar recorded and the thread
 * ids the getter noted.
 */
#include "MoviePlayer.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/Notifications/SProgressBar.h"
#include "EngineTestHarness.h"
#include "Engine/World.h"
#include "Kismet/GameplayStatics.h"
#include "UObject/AsyncLoading.h"
#include "UObject/CoreUObjectDelegates.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <stdlib.h>
#include <thread>

namespace
{
	// A loading screen that shows the load percentage of one map and notes
	// which thread painted it.
	class STestScreen : public SCompoundWidget
	{
	public:
		SLATE_BEGIN_ARGS(STestScreen)
		SLATE_END_ARGS()

		void Construct(const FArguments&, const FString& InMapName)
		{
			MapName = InMapName;
			ChildSlot[MakeBar(Bar)];
		}
		// Bound to the bar, so it runs on whichever thread paints; that is why it records the
		// thread id under a lock, in mutable members. The factor turns percent into a fraction: 50
		// becomes 0.5, and the -1 of a map that is not loading becomes -0.01.
		TOptional<float> GetPercent() const
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			Threads.Add(std::this_thread::get_id());
			return GetAsyncLoadPercentage(FName(*MapName)) * 0.01f;
		}
		// Hands out the same bar twice: through Out, where the tests read its recorded values, and
		// as the return value, which fills the child slot.
		TSharedRef<SProgressBar> MakeBar(TSharedPtr<SProgressBar>& Out)
		{
			TSharedRef<SProgressBar> Made = SNew(SProgressBar).Percent(this, &STestScreen::GetPercent);
			Out = Made;
			return Made;
		}

		FString MapName;
		TSharedPtr<SProgressBar> Bar;
		mutable std::mutex Mutex;
		mutable TArray<std::thread::id> Threads;
	};

	class MoviePlayerTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			char Template[] = "/tmp/vesk-movie-XXXXXX";
			// mkdtemp overwrites the X characters in place, so Template has to be a writable
			// array. The unique name keeps test runs out of one another's files.
			ASSERT_NE(mkdtemp(Template), nullptr);
			Root = Template;
			std::filesystem::copy(std::filesystem::path(VESK_TEST_SOURCE_DIR) / "Tests" / "Project", Root, std::filesystem::copy_options::recursive);
			Harness = MakeUnique<FVeskEngineTestHarness>(FString(UTF8_TO_TCHAR(Root.c_str())) + TEXT("/"));
			ASSERT_TRUE(Harness->Start());
		}
		void TearDown() override
		{
			// The lambda refers to a local array of the test body, which is gone by now, so it
			// must be removed before anything can load another map.
			FCoreUObjectDelegates::PreLoadMap.Remove(PreLoad);
			Harness->Stop();
			Harness.Reset();
			std::error_code Error;
			// The overload taking an error code does not throw, so a failed clean-up does not fail
			// the test.
			std::filesystem::remove_all(Root, Error);
		}

		std::filesystem::path Root;
		TUniquePtr<FVeskEngineTestHarness> Harness;
		FDelegateHandle PreLoad;
	};
}

TEST(Slate, SNewConstructsWithArgumentsAndAttributesReadTheirWidgetWhileItLives)
{
	TSharedPtr<STestScreen> Screen = SNew(STestScreen, FString(TEXT("Nowhere")));
	ASSERT_TRUE(Screen->Bar.IsValid());
	EXPECT_EQ(Screen->GetContent(), StaticCastSharedPtr<SWidget>(Screen->Bar));
	EXPECT_EQ(Screen->Bar->GetStyleName(), FName(TEXT("ProgressBar")));
	Screen->VeskPaint();
	// Not loading: the engine's -1 percent.
	ASSERT_EQ(Screen->Bar->VeskGetPaintedPercents().Num(), 1);
	EXPECT_FLOAT_EQ(Screen->Bar->VeskGetPaintedPercents()[0].GetValue(), -0.01f);

	// The binding holds its widget weakly: once gone, the bar reads no value.
	TSharedPtr<SProgressBar> Bar = Screen->Bar;
	// The local Bar keeps the progress bar alive while the screen goes away, so only the target of
	// the binding disappears.
	Screen->Bar.Reset();
	Screen.Reset();
	Bar->VeskPaint();
	EXPECT_FALSE(Bar->VeskGetPaintedPercents().Last().IsSet());
}

TEST_F(MoviePlayerTest, ALoadingScreenIsPaintedOnItsOwnThreadAtEveryStepOfAMapLoad)
{
	TArray<TSharedPtr<STestScreen>> Screens;
	PreLoad = FCoreUObjectDelegates::PreLoadMap.AddLambda(
		[&Screens](const FString& MapName)
		{
			TSharedPtr<STestScreen> Screen = SNew(STestScreen, MapName);
			Screens.Add(Screen);
			FLoadingScreenAttributes Attributes;
			Attributes.WidgetLoadingScreen = Screen;
			Attributes.bAutoCompleteWhenLoadingCompletes = false;
			Attributes.PlaybackType = MT_LoadingLoop;
			GetMoviePlayer()->SetupLoadingScreen(Attributes);
			EXPECT_TRUE(GetMoviePlayer()->PlayMovie());
			EXPECT_FALSE(GetMoviePlayer()->PlayMovie()) << "already playing";
		});
	// The player is shared by the whole process, so the count is compared with its earlier value
	// and not with zero.
	const int32 PlayedBefore = GetMoviePlayer()->VeskGetNumMoviesPlayed();

	UGameplayStatics::OpenLevel(Harness->GetWorld(), TEXT("Hall"));
	Harness->Frame(0.1f);
	ASSERT_EQ(Harness->GetWorld()->GetMapName(), TEXT("Hall"));
	ASSERT_EQ(Screens.Num(), 1);
	// Stopped once the map had loaded.
	EXPECT_FALSE(GetMoviePlayer()->IsMovieCurrentlyPlaying());
	EXPECT_EQ(GetMoviePlayer()->VeskGetNumMoviesPlayed(), PlayedBefore + 1);
	EXPECT_EQ(GetMoviePlayer()->VeskGetLoadingScreenAttributes().WidgetLoadingScreen, StaticCastSharedPtr<SWidget>(Screens[0]));

	// When it starts, then after the map file, the game mode and the two actor classes.
	TArray<float> Painted;
	for (const TOptional<float>& Value : Screens[0]->Bar->VeskGetPaintedPercents())
	{
		// The fallback for an unset value matches none of the expected numbers, so a lost binding
		// shows up as a failure.
		Painted.Add(Value.Get(-99.f));
	}
	// Four steps make 25 percent apiece. The first paint comes before the load reports any
	// progress, hence -1 times 0.01.
	EXPECT_EQ(Painted, (TArray<float>{-0.01f, 0.25f, 0.5f, 0.75f, 1.f}));
	for (const std::thread::id& Thread : Screens[0]->Threads)
	{
		EXPECT_NE(Thread, std::this_thread::get_id());
	}

	// A second load makes a second screen with its own map name.
	UGameplayStatics::OpenLevel(Harness->GetWorld(), TEXT("Entry"));
	Harness->Frame(0.1f);
	ASSERT_EQ(Screens.Num(), 2);
	EXPECT_EQ(Screens[1]->MapName, TEXT("Entry"));
	EXPECT_NE(Screens[0], Screens[1]);
	EXPECT_FALSE(GetMoviePlayer()->IsMovieCurrentlyPlaying());
}
