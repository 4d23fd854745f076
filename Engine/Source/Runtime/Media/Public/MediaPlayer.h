// Stand-in for the engine's media player. It opens real media files and URLs
// through a real container library (libavformat): opening reads the
// container on a worker thread (the player is preparing meanwhile) for the
// media's duration and whether it can seek. Nothing is decoded or drawn: a
// playback clock runs at the set rate on frame time.
//
// Media players tick once per frame on the game thread (the core ticker),
// and every event is raised there, in the order the engine raises them:
//   open:   OnMediaOpened(Url), then, with PlayOnOpen, OnPlaybackResumed;
//           a media that cannot be opened raises OnMediaOpenFailed(Url);
//   Pause (or rate 0): OnPlaybackSuspended; Play (or a rate above 0): OnPlaybackResumed;
//   Seek:   OnSeekCompleted;
//   end:    the clock reaches the duration: the player stops there and
//           raises OnEndReached (with Loop: starts again from 0 instead);
//   Close:  OnMediaClosed.
// Events caused by a call are raised at the next tick, not inside the call.
//
// OpenUrl, OpenFile and OpenSource replace the playlist by one of a single
// entry; OpenPlaylistIndex opens an entry of a given playlist. Close ends the
// media and keeps the playlist and its index, so a caller can go on to
// another entry. Playback rates: 0 (paused) or from above 0 up to 4; newly
// opened media starts at 1.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/ScriptDelegates.h"
#include "Misc/Timespan.h"
#include "MediaPlaylist.h"

DECLARE_DYNAMIC_MULTICAST_DELEGATE(FOnMediaPlayerMediaEvent);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FOnMediaPlayerMediaOpened, FString, OpenedUrl);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FOnMediaPlayerMediaOpenFailed, FString, FailedUrl);

namespace VeskMedia
{
	struct FOpenRequest;
}

UCLASS()
class UMediaPlayer : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UMediaPlayer, UObject)

public:
	UMediaPlayer();

	static constexpr float MaxRate = 4.0f;

	// True when a URL of this scheme can be opened ("file://", "http://", ...:
	// the input protocols the container library has); false without a scheme.
	bool CanPlayUrl(const FString& Url) const;

	bool OpenUrl(const FString& Url);
	// A path relative to the project's content folder, or absolute.
	bool OpenFile(const FString& FilePath);
	// False (nothing opened) for a null playlist or an index outside it.
	bool OpenPlaylistIndex(UMediaPlaylist* InPlaylist, int32 Index);
	bool Next();
	bool Previous();
	void Close();

	bool Play();
	bool Pause() { return SetRate(0.0f); }
	bool Rewind() { return Seek(FTimespan::Zero()); }
	// Only on ready media that can seek; the time is clamped to the media.
	bool Seek(const FTimespan& Time);
	// 0 pauses; refused outside 0..MaxRate or without ready media.
	bool SetRate(float Rate);
	float GetRate() const { return State == EState::Playing ? Rate : 0.0f; }
	// 0 to 1, recorded (nothing is heard).
	bool SetNativeVolume(float Volume);
	float VeskGetNativeVolume() const { return NativeVolume; }

	FString GetUrl() const { return Url; }
	FTimespan GetTime() const { return Time; }
	FTimespan GetDuration() const { return Duration; }
	// How much of the media before the play position is buffered: all of it,
	// as the container is read whole or on demand.
	FTimespan GetCacheBehind() const { return Time; }
	UMediaPlaylist* GetPlaylist() const { return Playlist; }
	int32 GetPlaylistIndex() const { return PlaylistIndex; }
	bool SupportsSeeking() const { return IsReady() && bSeekable; }

	bool IsPreparing() const { return State == EState::Preparing; }
	bool IsReady() const { return State == EState::Stopped || State == EState::Playing || State == EState::Paused; }
	bool IsPlaying() const { return State == EState::Playing; }
	bool IsPaused() const { return State == EState::Paused; }
	bool IsClosed() const { return State == EState::Closed; }
	bool HasError() const { return State == EState::Error; }

	UPROPERTY() bool PlayOnOpen = true;
	UPROPERTY() bool bLoop = false;
	UPROPERTY() UMediaPlaylist* Playlist = nullptr;
	UPROPERTY() int32 PlaylistIndex = INDEX_NONE;

	FOnMediaPlayerMediaEvent OnEndReached;
	FOnMediaPlayerMediaEvent OnMediaClosed;
	FOnMediaPlayerMediaOpened OnMediaOpened;
	FOnMediaPlayerMediaOpenFailed OnMediaOpenFailed;
	FOnMediaPlayerMediaEvent OnPlaybackResumed;
	FOnMediaPlayerMediaEvent OnPlaybackSuspended;
	FOnMediaPlayerMediaEvent OnSeekCompleted;

	// Advances the clock and raises what is due; the core ticker calls it once per frame.
	void VeskTick(float DeltaTime);
	// Blocks until the container being opened has been read (tests and
	// tools); the next tick then finishes the open.
	void VeskWaitUntilOpened();

	virtual void BeginDestroy() override;

private:
	enum class EState : uint8
	{
		Closed,
		Preparing,
		Stopped,
		Playing,
		Paused,
		Error,
	};
	enum class EEvent : uint8
	{
		Opened,
		OpenFailed,
		Resumed,
		Suspended,
		SeekCompleted,
		EndReached,
		Closed,
	};

	bool OpenCurrentEntry();
	void CancelOpen();
	void FinishOpen();
	void SetPlaying(bool bPlaying);
	void Queue(EEvent Event) { PendingEvents.Add(Event); }
	void RaiseEvents();

	EState State = EState::Closed;
	FString Url;
	FTimespan Time;
	FTimespan Duration;
	float Rate = 1.0f;
	float NativeVolume = 1.0f;
	bool bSeekable = false;
	TSharedPtr<VeskMedia::FOpenRequest> OpenRequest;
	TArray<EEvent> PendingEvents;
};
