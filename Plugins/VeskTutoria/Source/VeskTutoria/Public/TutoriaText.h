// The tutorial player's small rules, kept apart from the widgets so each can
// be checked on its own: the texts it shows, the speed and playlist
// arithmetic, and the comment lanes.
#pragma once

#include "CoreMinimal.h"
#include "Misc/Timespan.h"

namespace VeskTutoria
{
	// A comment lane is 15.12 units high.
	inline constexpr double LaneHeight = 15.12;
	inline constexpr double LaneHeightReciprocal = 0.06613756613756615;
	// Longest comment, in UTF-16 code units.
	inline constexpr int32 CommentLengthLimit = 100;

	// "hh:mm:ss/hh:mm:ss" of a play position and a duration, hours taken modulo 24.
	FString FormatPlayTime(const FTimespan& Time, const FTimespan& Duration);
	// A speed item ("1.5x", "2X", "0.5") to a rate: one trailing x removed,
	// then the leading number (0 when there is none).
	float ParsePlaySpeed(const FString& SelectedItem);
	// "%02d" of Volume x 10, truncated (1.0 gives "10", 0.5 gives "05").
	FString FormatVolume(float Volume);
	// Playlist stepping: wraps around; 0 for a playlist of one entry or none.
	int32 NextPlaylistIndex(int32 Index, int32 Count);
	int32 PreviousPlaylistIndex(int32 Index, int32 Count);
	// True for a text that starts with "http://", "https://" or "ftp://" (letter case ignored).
	bool IsNetworkUrl(const FString& Text);

	// Whole lanes that fit in a canvas height.
	int32 LaneCountForHeight(double Height);
	// Lanes a node of this height covers (the engine's CeilToInt).
	int32 LanesNeeded(double NodeHeight);

	// What a lane's last node tells about placing a new node behind it.
	struct FLaneTail
	{
		double ParentWidth = 0; // the canvas width the last node measured at its start
		double PositionX = 0;   // its left edge now
		double Width = 0;       // its width
		float Speed = 0;        // units per second
	};
	// The lane is free for a node of NewSpeed when its last node has fully
	// entered and either moves at least as fast or leaves the canvas before
	// the new node could reach it.
	bool IsLaneFreeBehind(const FLaneTail& Last, float NewSpeed);
	// The first start of Needed adjacent free lanes (LaneFree(i) for lane i),
	// from the top; else a random start from RandomFraction (0..1); INDEX_NONE
	// when there are no lanes.
	int32 ChooseLaneStart(int32 LaneCount, int32 Needed, TFunctionRef<bool(int32)> LaneFree, float RandomFraction);

	// A comment's speed from a random number: 100 to 140 units per second.
	float NodeSpeedFromRandom(int32 RandomValue);
	// Whole seconds of a play position (the comment table's key).
	FTimespan WholeSeconds(const FTimespan& Time);

	// The submission's time: "[d.]hh:mm:ss.mmm".
	FString SubmissionTime(const FTimespan& Time);
	// "n/100".
	FString CommentCounterText(int32 Length);

	// The C runtime's random numbers by default; tests may set a sequence.
	int32 Random();
	void SetRandomSourceForTesting(TFunction<int32()> Source);
}
