/*
 * Runs media players as a state machine on the game thread. Opening an entry starts an
 * FOpenRequest and enters Preparing; a later tick finds the request done, takes its results and
 * moves to Stopped, Playing or Error. While playing, each tick advances the clock by frame time
 * multiplied by the rate. Calls change state at once but only queue their events, which the tick
 * broadcasts at its end.
 */
#include "MediaPlayer.h"
#include "MediaContainer.h"
#include "MediaPrivate.h"
#include "Containers/Ticker.h"
#include "UObject/WeakObjectPtr.h"

#include <cmath>

DEFINE_LOG_CATEGORY(LogMediaAssets);

namespace
{
	// Every media player that is not a default object, ticked by one core ticker.
	TArray<TWeakObjectPtr<UMediaPlayer>>& LivePlayers()
	{
		// Weak pointers, so the list keeps no player alive; dead entries are dropped at the start
		// of each tick.
		static TArray<TWeakObjectPtr<UMediaPlayer>> Players;
		return Players;
	}

	void EnsureTicker()
	{
		static bool bAdded = false;
		if (bAdded)
		{
			return;
		}
		bAdded = true;
		FTSTicker::GetCoreTicker().AddTicker(FTickerDelegate::CreateLambda(
			[](float DeltaTime)
			{
				TArray<TWeakObjectPtr<UMediaPlayer>>& Players = LivePlayers();
				Players.RemoveAll([](const TWeakObjectPtr<UMediaPlayer>& Player) { return !Player.IsValid(); });
				// Iterates over a copy because an event handler may create a player, which appends
				// to the list. Get is checked for each entry since a handler may also have
				// destroyed one.
				for (const TWeakObjectPtr<UMediaPlayer>& Weak : TArray<TWeakObjectPtr<UMediaPlayer>>(Players))
				{
					if (UMediaPlayer* Player = Weak.Get())
					{
						Player->VeskTick(DeltaTime);
					}
				}
				return true;
			}));
	}

	FString SchemeOf(const FString& Url)
	{
		int32 Index = Url.Find(TEXT("://"), ESearchCase::CaseSensitive);
		return Index > 0 ? Url.Left(Index) : FString();
	}
}

UMediaPlayer::UMediaPlayer()
{
	if (!HasAnyFlags(RF_ClassDefaultObject))
	{
		EnsureTicker();
		LivePlayers().Add(this);
	}
}

bool UMediaPlayer::CanPlayUrl(const FString& InUrl) const
{
	return VeskMedia::IsInputProtocol(SchemeOf(InUrl));
}

// True means only that opening has begun; an unreadable URL shows up later as OnMediaOpenFailed.
bool UMediaPlayer::OpenUrl(const FString& InUrl)
{
	if (InUrl.IsEmpty())
	{
		return false;
	}
	UMediaPlaylist* Single = NewObject<UMediaPlaylist>(this);
	UStreamMediaSource* Source = NewObject<UStreamMediaSource>(Single);
	Source->StreamUrl = InUrl;
	Single->Add(Source);
	return OpenPlaylistIndex(Single, 0);
}

bool UMediaPlayer::OpenFile(const FString& FilePath)
{
	if (FilePath.IsEmpty())
	{
		return false;
	}
	UMediaPlaylist* Single = NewObject<UMediaPlaylist>(this);
	UFileMediaSource* Source = NewObject<UFileMediaSource>(Single);
	Source->SetFilePath(FilePath);
	Single->Add(Source);
	return OpenPlaylistIndex(Single, 0);
}

bool UMediaPlayer::OpenPlaylistIndex(UMediaPlaylist* InPlaylist, int32 Index)
{
	// Checked before the members change, so a bad index leaves the current playlist in place.
	if (!InPlaylist || !InPlaylist->Get(Index))
	{
		return false;
	}
	Playlist = InPlaylist;
	PlaylistIndex = Index;
	return OpenCurrentEntry();
}

bool UMediaPlayer::Next()
{
	// Wraps around: with three entries, index 2 goes to 0. The initial INDEX_NONE (-1) goes to 0
	// as well.
	return Playlist && Playlist->Num() > 0 && OpenPlaylistIndex(Playlist, (PlaylistIndex + 1) % Playlist->Num());
}

bool UMediaPlayer::Previous()
{
	// Num is added first because % keeps a negative sign in C++: from index 0 of three, (0 + 3 -
	// 1) % 3 is 2.
	return Playlist && Playlist->Num() > 0 && OpenPlaylistIndex(Playlist, (PlaylistIndex + Playlist->Num() - 1) % Playlist->Num());
}

bool UMediaPlayer::OpenCurrentEntry()
{
	UMediaSource* Source = Playlist ? Playlist->Get(PlaylistIndex) : nullptr;
	const FString SourceUrl = Source ? Source->GetUrl() : FString();
	if (SourceUrl.IsEmpty())
	{
		return false;
	}
	CancelOpen();
	// Replacing media that is open or still preparing counts as closing it; after Close or a
	// failed open there is nothing to report.
	if (State != EState::Closed && State != EState::Error)
	{
		Queue(EEvent::Closed);
	}
	Url = SourceUrl;
	Time = FTimespan::Zero();
	Duration = FTimespan::Zero();
	bSeekable = false;
	// New media plays at normal speed.
	Rate = 1.0f;
	State = EState::Preparing;
	OpenRequest = MakeShared<VeskMedia::FOpenRequest>(Url);
	return true;
}

void UMediaPlayer::VeskWaitUntilOpened()
{
	if (OpenRequest.IsValid())
	{
		// The request stays in place, so the next tick still sees it as done and runs FinishOpen.
		OpenRequest->Join();
	}
}

void UMediaPlayer::CancelOpen()
{
	if (OpenRequest.IsValid())
	{
		// The flag must be set before the join, which blocks the game thread until the worker
		// ends.
		OpenRequest->Cancel();
		OpenRequest->Join();
		OpenRequest.Reset();
	}
}

void UMediaPlayer::FinishOpen()
{
	// Moved out of the member so that the next tick does not finish the same open again.
	TSharedPtr<VeskMedia::FOpenRequest> Request = MoveTemp(OpenRequest);
	Request->Join();
	if (!Request->bOpened)
	{
		UE_LOG(LogMediaAssets, Warning, TEXT("Cannot open %s: %s"), *Url, UTF8_TO_TCHAR(Request->Error.c_str()));
		State = EState::Error;
		Queue(EEvent::OpenFailed);
		return;
	}
	Duration = FTimespan(Request->DurationTicks);
	bSeekable = Request->bSeekable;
	State = EState::Stopped;
	Queue(EEvent::Opened);
	if (PlayOnOpen)
	{
		SetPlaying(true);
	}
}

void UMediaPlayer::Close()
{
	CancelOpen();
	if (State == EState::Closed)
	{
		return;
	}
	State = EState::Closed;
	Url.Empty();
	Time = FTimespan::Zero();
	Duration = FTimespan::Zero();
	bSeekable = false;
	Queue(EEvent::Closed);
}

void UMediaPlayer::SetPlaying(bool bPlaying)
{
	const EState NewState = bPlaying ? EState::Playing : EState::Paused;
	// Without this check, repeated calls would queue duplicate events. Readiness is left to the
	// callers to check.
	if (State == NewState)
	{
		return;
	}
	State = NewState;
	Queue(bPlaying ? EEvent::Resumed : EEvent::Suspended);
}

bool UMediaPlayer::Play()
{
	if (!IsReady())
	{
		return false;
	}
	// Playing again from the end restarts at 0.
	if (Time >= Duration && Duration > FTimespan::Zero())
	{
		Time = FTimespan::Zero();
	}
	SetPlaying(true);
	return true;
}

bool UMediaPlayer::SetRate(float InRate)
{
	// NaN needs its own test because it compares false with both limits.
	if (!IsReady() || InRate < 0.0f || InRate > MaxRate || std::isnan(InRate))
	{
		return false;
	}
	if (InRate == 0.0f)
	{
		// Stopped media stays stopped. Rate is kept, so a later Play resumes at the old speed.
		if (State == EState::Playing)
		{
			SetPlaying(false);
		}
		return true;
	}
	Rate = InRate;
	return Play();
}

bool UMediaPlayer::Seek(const FTimespan& InTime)
{
	if (!SupportsSeeking())
	{
		return false;
	}
	// With 10 s of media, 12 s becomes 10 s and a negative time 0. The play state does not change.
	Time = FTimespan(FMath::Clamp(InTime.GetTicks(), int64(0), Duration.GetTicks()));
	Queue(EEvent::SeekCompleted);
	return true;
}

bool UMediaPlayer::SetNativeVolume(float Volume)
{
	NativeVolume = FMath::Clamp(Volume, 0.0f, 1.0f);
	return true;
}

void UMediaPlayer::VeskTick(float DeltaTime)
{
	// Comes before the clock, so media that starts through PlayOnOpen already advances in this
	// tick.
	if (OpenRequest.IsValid() && OpenRequest->IsDone())
	{
		FinishOpen();
	}
	if (State == EState::Playing && DeltaTime > 0.f)
	{
		Time += FTimespan::FromSeconds(double(DeltaTime) * double(Rate));
		if (Time >= Duration)
		{
			if (bLoop && Duration > FTimespan::Zero())
			{
				// At 9.9 of 10 s, a 0.1 s frame at rate 4 reaches 10.3 and wraps to 0.3, keeping
				// the overshoot. The test for a positive duration also prevents a modulo by zero.
				Time = FTimespan(Time.GetTicks() % Duration.GetTicks());
			}
			else
			{
				Time = Duration;
				State = EState::Stopped;
				Queue(EEvent::EndReached);
			}
		}
	}
	RaiseEvents();
}

void UMediaPlayer::RaiseEvents()
{
	// A handler may cause further events: they wait for the next tick.
	const TArray<EEvent> Events = MoveTemp(PendingEvents);
	// Emptied before any handler runs, because handlers add to this array through Queue.
	PendingEvents.Reset();
	for (EEvent Event : Events)
	{
		switch (Event)
		{
		case EEvent::Opened: OnMediaOpened.Broadcast(Url); break;
		case EEvent::OpenFailed: OnMediaOpenFailed.Broadcast(Url); break;
		case EEvent::Resumed: OnPlaybackResumed.Broadcast(); break;
		case EEvent::Suspended: OnPlaybackSuspended.Broadcast(); break;
		case EEvent::SeekCompleted: OnSeekCompleted.Broadcast(); break;
		case EEvent::EndReached: OnEndReached.Broadcast(); break;
		case EEvent::Closed: OnMediaClosed.Broadcast(); break;
		}
	}
}

void UMediaPlayer::BeginDestroy()
{
	CancelOpen();
	Super::BeginDestroy();
}

IMPLEMENT_VESK_CLASS(UMediaPlayer, "/Script/MediaAssets")
{
	VESK_PROPERTY(PlayOnOpen);
	VESK_PROPERTY(bLoop);
	VESK_PROPERTY(Playlist);
	VESK_PROPERTY(PlaylistIndex);
}
