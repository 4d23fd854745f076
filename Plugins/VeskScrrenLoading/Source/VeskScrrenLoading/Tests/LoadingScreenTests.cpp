/*
 * Tests the loading screen through real map travel and through load percentages set by hand. A
 * handler on PostLoadMapWithWorld collects the widget of each load, and the tests then compare map
 * names, painted fills and the movie player's play count. One test also polls the widget from a
 * second thread during the load. The module under test is the one the module manager holds, so a
 * test that shuts it down starts it again.
 */
#include "VeskScrrenLoading.h"
#include "SScreenLoading.h"
#include "MoviePlayer.h"
#include "Engine/World.h"
#include "Modules/ModuleManager.h"
#include "UObject/AsyncLoading.h"
#include "UObject/CoreUObjectDelegates.h"
#include "VeskEngineProjectTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
	class LoadingScreenTest : public FVeskEngineProjectTest
	{
	protected:
		void Started() override
		{
			Module = FModuleManager::GetModulePtr<FVeskScrrenLoadingModule>(TEXT("VeskScrrenLoading"));
			ASSERT_NE(Module, nullptr);
		}
		void TearDown() override
		{
			// The watching lambda captures this fixture, so it must be gone before the fixture is.
			// In a test that never watched, the handle is unset and nothing is removed.
			FCoreUObjectDelegates::PostLoadMapWithWorld.Remove(Watch);
			FVeskEngineProjectTest::TearDown();
		}
		// The screen the module set up for each load (kept by the movie player after the load).
		void WatchScreens()
		{
			Watch = FCoreUObjectDelegates::PostLoadMapWithWorld.AddLambda(
				[this](UWorld*)
				{
					// The shared pointer keeps this widget alive after the next load has put
					// another one in the attributes.
					Screens.Add(StaticCastSharedPtr<SScreenLoading>(GetMoviePlayer()->VeskGetLoadingScreenAttributes().WidgetLoadingScreen));
				});
		}
		static TArray<float> Painted(const TSharedPtr<SScreenLoading>& Screen)
		{
			TArray<float> Values;
			TSharedPtr<SProgressBar> Bar = StaticCastSharedPtr<SProgressBar>(Screen->GetContent());
			for (const TOptional<float>& Value : Bar->VeskGetPaintedPercents())
			{
				// An unset fill is recorded as -1, which no expected value equals, so it can't
				// pass for an empty bar.
				Values.Add(Value.Get(-1.f));
			}
			return Values;
		}

		FVeskScrrenLoadingModule* Module = nullptr;
		FDelegateHandle Watch;
		TArray<TSharedPtr<SScreenLoading>> Screens;
	};
}

TEST_F(LoadingScreenTest, AttachedAtStartUpItsBarFollowsARealMapLoadReadFromOtherThreads)
{
	EXPECT_TRUE(Module->IsLoadingScreenRegistered());
	WatchScreens();
	// A second reader besides the movie player's thread, polling the screen while the map loads.
	std::atomic<bool> bStop{false};
	TArray<float> Read;
	std::thread Reader(
		[&]
		{
			// The cap bounds the array if the load is slow; the reader then ends before bStop is
			// set.
			while (!bStop.load() && Read.Num() < 100000)
			{
				const TSharedPtr<SScreenLoading> Screen = StaticCastSharedPtr<SScreenLoading>(GetMoviePlayer()->VeskGetLoadingScreenAttributes().WidgetLoadingScreen);
				// Until the load has set up its own screen, the player may hold none or one for
				// another map; those are not read.
				if (Screen.IsValid() && Screen->GetMapName() == TEXT("Hall"))
				{
					Read.Add(Screen->GetLoadPercent().GetValue());
				}
				std::this_thread::yield();
			}
		});
	Travel(TEXT("Hall"));
	bStop.store(true);
	// Only the reader thread touches Read until this join; the checks below rely on it having
	// ended.
	Reader.join();

	ASSERT_EQ(Screens.Num(), 1);
	EXPECT_EQ(Screens[0]->GetMapName(), TEXT("Hall"));
	const FLoadingScreenAttributes Attributes = GetMoviePlayer()->VeskGetLoadingScreenAttributes();
	EXPECT_TRUE(Attributes.MoviePaths.IsEmpty());
	EXPECT_EQ(Attributes.MinimumLoadingScreenDisplayTime, -1.0f);
	EXPECT_FALSE(Attributes.bAutoCompleteWhenLoadingCompletes);
	EXPECT_TRUE(Attributes.bMoviesAreSkippable);
	EXPECT_FALSE(Attributes.bWaitForManualStop);
	EXPECT_FALSE(Attributes.bAllowInEarlyStartup);
	EXPECT_FALSE(Attributes.bAllowEngineTick);
	EXPECT_EQ(Attributes.PlaybackType, MT_LoadingLoop);
	EXPECT_FALSE(GetMoviePlayer()->IsMovieCurrentlyPlaying());

	// Painted on the movie player's thread: from nothing up to the whole map, never negative.
	const TArray<float> Values = Painted(Screens[0]);
	ASSERT_EQ(Values.Num(), 4);
	EXPECT_EQ(Values[0], 0.f);
	EXPECT_NEAR(Values[1], 1.f / 3.f, 1e-6);
	EXPECT_NEAR(Values[2], 2.f / 3.f, 1e-6);
	EXPECT_EQ(Values[3], 1.f);
	// Read may be empty if the thread got no turn during the load, so its count is not tested,
	// only its range.
	for (float Value : Read)
	{
		ASSERT_GE(Value, 0.f);
		ASSERT_LE(Value, 1.f);
	}
	// Once loaded the bar reads an empty fill, not the engine's -1.
	EXPECT_EQ(Screens[0]->GetLoadPercent().GetValue(), 0.f);
}

TEST_F(LoadingScreenTest, PercentIsTheLoadFractionClampedToZeroToOne)
{
	TSharedRef<SScreenLoading> Screen = SNew(SScreenLoading, FString(TEXT("Half")));
	// No package of this name is loading yet: the engine's -1 becomes -0.01 and is clamped to 0.
	EXPECT_EQ(Screen->GetLoadPercent().GetValue(), 0.f);
	FVeskAsyncLoading::BeginPackage({FName(TEXT("Half"))});
	const struct
	{
		float Engine;
		float Shown;
	} Cases[] = {{0.f, 0.f}, {50.f, 0.5f}, {100.f, 1.f}};
	for (const auto& Case : Cases)
	{
		FVeskAsyncLoading::SetPercentage(FName(TEXT("Half")), Case.Engine);
		EXPECT_FLOAT_EQ(Screen->GetLoadPercent().GetValue(), Case.Shown) << Case.Engine;
	}
	FVeskAsyncLoading::EndPackage(FName(TEXT("Half")));
	EXPECT_EQ(Screen->GetLoadPercent().GetValue(), 0.f);
}

TEST_F(LoadingScreenTest, EachLoadMakesItsOwnScreenAndShutDownDetachesTheHandlers)
{
	WatchScreens();
	Travel(TEXT("Hall"));
	Travel(TEXT("Entry"));
	ASSERT_EQ(Screens.Num(), 2);
	// Both pointers are still held, so the second widget can't have reused the first one's address
	// and a difference means two objects.
	EXPECT_NE(Screens[0], Screens[1]);
	EXPECT_EQ(Screens[1]->GetMapName(), TEXT("Entry"));

	Module->RegisterLoadingScreen(); // a second call adds nothing
	int32 Played = GetMoviePlayer()->VeskGetNumMoviesPlayed();
	Travel(TEXT("Hall"));
	// One more movie for one load shows a single binding; a doubled handler would have given
	// Played + 2.
	EXPECT_EQ(GetMoviePlayer()->VeskGetNumMoviesPlayed(), Played + 1);

	Module->ShutdownModule();
	EXPECT_FALSE(Module->IsLoadingScreenRegistered());
	Played = GetMoviePlayer()->VeskGetNumMoviesPlayed();
	Travel(TEXT("Entry"));
	EXPECT_EQ(GetMoviePlayer()->VeskGetNumMoviesPlayed(), Played) << "no screen after shut-down";
	// Starting again works because shut-down reset the handles, and it leaves the module
	// registered as the test found it.
	Module->StartupModule();
	EXPECT_TRUE(Module->IsLoadingScreenRegistered());
}
