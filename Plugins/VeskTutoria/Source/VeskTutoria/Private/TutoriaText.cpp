/*
 * Holds the calculations behind the player and the bullet chat overlay, kept apart from the
 * widgets: text formatting and parsing, playlist stepping, and the choice of lanes and speeds. The
 * functions work on their arguments alone, except Random, which draws from a replaceable source.
 * For a new node, LanesNeeded gives the span and ChooseLaneStart the first lane, asking its
 * callback about each lane.
 */
#include "TutoriaText.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace VeskTutoria
{
	FString FormatPlayTime(const FTimespan& Time, const FTimespan& Duration)
	{
		auto Parts = [](const FTimespan& Span, int32& H, int32& M, int32& S)
		{
			const int64 Ticks = Span.GetTicks();
			S = int32((Ticks / ETimespan::TicksPerSecond) % 60);
			M = int32((Ticks / ETimespan::TicksPerMinute) % 60);
			// Whole days are dropped, so 25 hours show as 01:00:00.
			H = int32((Ticks / ETimespan::TicksPerHour) % 24);
		};
		int32 H1, M1, S1, H2, M2, S2;
		Parts(Time, H1, M1, S1);
		Parts(Duration, H2, M2, S2);
		return FString::Printf(TEXT("%02d:%02d:%02d/%02d:%02d:%02d"), H1, M1, S1, H2, M2, S2);
	}

	float ParsePlaySpeed(const FString& SelectedItem)
	{
		FString Number = SelectedItem;
		if (Number.EndsWith(TEXT("x"), ESearchCase::IgnoreCase))
		{
			Number = Number.LeftChop(1);
		}
		// The leading numeric part, as the C library reads it.
		const std::string Text = TCHAR_TO_UTF8(*Number);
		// "1.5x" gives 1.5; text without a leading number gives 0.
		return float(std::strtod(Text.c_str(), nullptr));
	}

	FString FormatVolume(float Volume)
	{
		// Tenths, truncated: 0.25 gives 02 and 1.0 gives 10.
		return FString::Printf(TEXT("%02d"), int32(Volume * 10.0));
	}

	int32 NextPlaylistIndex(int32 Index, int32 Count)
	{
		if (Count <= 1)
		{
			return 0;
		}
		return Index + 1 >= Count ? 0 : Index + 1;
	}

	int32 PreviousPlaylistIndex(int32 Index, int32 Count)
	{
		if (Count <= 1)
		{
			return 0;
		}
		return Index - 1 < 0 ? Count - 1 : Index - 1;
	}

	bool IsNetworkUrl(const FString& Text)
	{
		return Text.StartsWith(TEXT("https://"), ESearchCase::IgnoreCase) || Text.StartsWith(TEXT("http://"), ESearchCase::IgnoreCase) ||
			Text.StartsWith(TEXT("ftp://"), ESearchCase::IgnoreCase);
	}

	int32 LaneCountForHeight(double Height)
	{
		return int32(Height * LaneHeightReciprocal);
	}

	int32 LanesNeeded(double NodeHeight)
	{
		// The engine's CeilToInt: -((int64)round-half-even(-0.5 - 2x) >> 1).
		const double X = NodeHeight * LaneHeightReciprocal;
		const int64 I = int64(std::nearbyint(-0.5 - 2.0 * X));
		// The shift rounds down, which the minus sign turns into rounding up: X = 1.2 gives -2.9,
		// rounded to -3, shifted to -2, so 2 lanes. X = 1 gives -2.5, which half-even rounding
		// takes to -2, so exactly 1.
		return int32(-(I >> 1));
	}

	bool IsLaneFreeBehind(const FLaneTail& Last, float NewSpeed)
	{
		const float Entered = float(Last.ParentWidth - Last.PositionX);
		if (Entered <= Last.Width)
		{
			return false;
		}
		if (Last.Speed >= NewSpeed)
		{
			return true;
		}
		// Compares the time to close the gap with the time the last node needs to leave. With
		// parent width 1000, position 600, width 100 and speed 100, the gap is 300 and leaving
		// takes 7 seconds. A new speed of 150 closes it in 6, so the lane is refused; 140 needs
		// 7.5 and is accepted.
		const float CatchUp = float((Entered - Last.Width) / (NewSpeed - Last.Speed));
		const float Leave = float((Last.Width + Last.ParentWidth - Entered) / Last.Speed);
		return CatchUp > Leave;
	}

	int32 ChooseLaneStart(int32 LaneCount, int32 Needed, TFunctionRef<bool(int32)> LaneFree, float RandomFraction)
	{
		if (LaneCount < 1)
		{
			return INDEX_NONE;
		}
		if (Needed <= 0)
		{
			return 0;
		}
		for (int32 Start = 0; Start <= LaneCount - Needed; ++Start)
		{
			bool bFree = true;
			for (int32 Lane = Start; Lane < Start + Needed && bFree; ++Lane)
			{
				bFree = LaneFree(Lane);
			}
			if (bFree)
			{
				return Start;
			}
		}
		// No free run was found, so overlap is accepted at a random start. With 5 lanes and 2
		// needed there are 4 starts: a fraction of 0.5 picks 2, and 1.0 would give 4 without the
		// cap at 3.
		const int32 Starts = LaneCount - Needed + 1;
		return Starts <= 0 ? 0 : FMath::Min(int32(RandomFraction * float(Starts)), LaneCount - Needed);
	}

	float NodeSpeedFromRandom(int32 RandomValue)
	{
		// Spans 100 to about 140, as 32767 * 0.0012207404 is about 40.
		return 100.0f + float(RandomValue & 0x7FFF) * 0.0012207404f;
	}

	FTimespan WholeSeconds(const FTimespan& Time)
	{
		return FTimespan(Time.GetTicks() - Time.GetTicks() % ETimespan::TicksPerSecond);
	}

	FString SubmissionTime(const FTimespan& Time)
	{
		FString Text = Time.ToString();
		if (Text.StartsWith(TEXT("+")))
		{
			Text = Text.RightChop(1);
		}
		return Text;
	}

	FString CommentCounterText(int32 Length)
	{
		return FString::Printf(TEXT("%d/%d"), Length, CommentLengthLimit);
	}

	namespace
	{
		TFunction<int32()>& RandomSource()
		{
			static TFunction<int32()> Source;
			return Source;
		}
	}

	int32 Random()
	{
		// An empty source falls back to std::rand.
		return RandomSource() ? RandomSource()() : std::rand();
	}

	void SetRandomSourceForTesting(TFunction<int32()> Source)
	{
		RandomSource() = MoveTemp(Source);
	}
}
