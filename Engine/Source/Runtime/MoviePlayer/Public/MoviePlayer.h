// Stand-in for the engine's movie player as far as loading screens use it.
// No movie is decoded: a loading screen is its widget. While it plays, the
// movie player's own loading thread paints the widget (SWidget::VeskPaint)
// once when it starts and once after every step of progress of a package
// being loaded (UObject/AsyncLoading.h); the loading game thread waits for
// each of those paints, so the screen follows the load step by step. The
// screen stops when the map has loaded (PostLoadMapWithWorld), or by WaitForMovieToFinish.
#pragma once

#include "CoreMinimal.h"
#include "Widgets/SWidget.h"

enum EMoviePlaybackType
{
	MT_Normal = 0,
	MT_Looped = 1,
	MT_LoadingLoop = 2,
	MT_MAX = 3,
};

struct FLoadingScreenAttributes
{
	TSharedPtr<SWidget> WidgetLoadingScreen;
	TArray<FString> MoviePaths;
	float MinimumLoadingScreenDisplayTime = -1.0f;
	bool bAutoCompleteWhenLoadingCompletes = true;
	bool bMoviesAreSkippable = true;
	bool bWaitForManualStop = false;
	bool bAllowInEarlyStartup = false;
	bool bAllowEngineTick = false;
	EMoviePlaybackType PlaybackType = MT_Normal;

	// Something to show: a widget or a movie.
	bool IsValid() const { return WidgetLoadingScreen.IsValid() || MoviePaths.Num() > 0; }
};

class IGameMoviePlayer
{
public:
	virtual ~IGameMoviePlayer() = default;

	// The screen the next PlayMovie shows (replaces an earlier one).
	virtual void SetupLoadingScreen(const FLoadingScreenAttributes& InLoadingScreenAttributes) = 0;
	// Starts showing it; false when nothing is set up or it already plays.
	virtual bool PlayMovie() = 0;
	// Stops the screen and waits until its thread has ended.
	virtual void WaitForMovieToFinish(bool bEnterLoadingLoop = false) = 0;
	virtual bool IsMovieCurrentlyPlaying() const = 0;

	// Stand-in internals: the attributes last set up (kept after the screen
	// stopped), and how many screens have played since start.
	virtual FLoadingScreenAttributes VeskGetLoadingScreenAttributes() const = 0;
	virtual int32 VeskGetNumMoviesPlayed() const = 0;
};

IGameMoviePlayer* GetMoviePlayer();
