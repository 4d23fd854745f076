/*
 * Checks the player's plain calculations without an engine or widgets: the texts for time, speed
 * and volume, playlist steps, and the lanes and speeds of the moving comments. Most tests run a
 * table of inputs and expected results, chosen around the limits where rounding, wrapping or a
 * refusal sets in.
 */
#include "TutoriaText.h"

#include <gtest/gtest.h>

using namespace VeskTutoria;

namespace
{
	// The last argument of FTimespan is in nanoseconds, so 900 ms becomes 900000000. Milli must
	// stay below 2148 or the int32 product overflows.
	FTimespan Hms(int32 H, int32 M, int32 S, int32 Milli = 0) { return FTimespan(0, H, M, S, Milli * 1000000); }
}

TEST(TutoriaText, TimeTextTakesHoursModulo24)
{
	EXPECT_EQ(FormatPlayTime(Hms(0, 0, 0), Hms(0, 0, 0)), TEXT("00:00:00/00:00:00"));
	EXPECT_EQ(FormatPlayTime(Hms(0, 1, 5, 900), Hms(0, 3, 0)), TEXT("00:01:05/00:03:00"));
	// One day and one hour shows as 01:00:00; the day is dropped.
	EXPECT_EQ(FormatPlayTime(Hms(1, 2, 3), FTimespan(1, 1, 0, 0)), TEXT("01:02:03/01:00:00"));
}

TEST(TutoriaText, SpeedItemsVolumeTextAndCounter)
{
	// The number in front counts and the rest is ignored, so "3.0 x" gives 3. Text without a
	// number gives 0.
	const struct
	{
		const TCHAR* Item;
		float Rate;
	} Speeds[] = {{TEXT("1.5x"), 1.5f}, {TEXT("2X"), 2.0f}, {TEXT("0.5"), 0.5f}, {TEXT("1.25xx"), 1.25f}, {TEXT("fast"), 0.f}, {TEXT(""), 0.f}, {TEXT("3.0 x"), 3.0f}};
	for (const auto& Case : Speeds)
	{
		EXPECT_FLOAT_EQ(ParsePlaySpeed(Case.Item), Case.Rate) << TCHAR_TO_UTF8(Case.Item);
	}
	// Tenths are cut, not rounded: 0.99 is 9.9 tenths and shows 09.
	const struct
	{
		float Volume;
		const TCHAR* Text;
	} Volumes[] = {{0.05f, TEXT("00")}, {0.5f, TEXT("05")}, {1.0f, TEXT("10")}, {0.f, TEXT("00")}, {0.99f, TEXT("09")}};
	for (const auto& Case : Volumes)
	{
		EXPECT_EQ(FormatVolume(Case.Volume), Case.Text) << Case.Volume;
	}
	EXPECT_EQ(CommentCounterText(0), TEXT("0/100"));
	// The counter shows lengths over the limit as they are.
	EXPECT_EQ(CommentCounterText(101), TEXT("101/100"));
}

TEST(TutoriaText, PlaylistIndexWrapsAndUrlsArePrefixes)
{
	// An empty list gives 0 both ways, even from index -1.
	const struct
	{
		int32 Index, Count, Next, Previous;
	} Cases[] = {{0, 3, 1, 2}, {2, 3, 0, 1}, {0, 1, 0, 0}, {0, 0, 0, 0}, {-1, 0, 0, 0}, {1, 2, 0, 0}};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(NextPlaylistIndex(Case.Index, Case.Count), Case.Next) << Case.Index << " of " << Case.Count;
		EXPECT_EQ(PreviousPlaylistIndex(Case.Index, Case.Count), Case.Previous) << Case.Index << " of " << Case.Count;
	}
	EXPECT_TRUE(IsNetworkUrl(TEXT("http://127.0.0.1/a.mkv")));
	EXPECT_TRUE(IsNetworkUrl(TEXT("HTTPS://host/a")));
	EXPECT_TRUE(IsNetworkUrl(TEXT("ftp://host/a")));
	// Only as a prefix: a local path that holds one is a path.
	EXPECT_FALSE(IsNetworkUrl(TEXT("/videos/http://a.mkv")));
	EXPECT_FALSE(IsNetworkUrl(TEXT("file:///tmp/a.mkv")));
}

TEST(TutoriaText, LanesFromHeightAndLanesANodeNeeds)
{
	// Only whole lanes of 15.12 count: 1080 / 15.12 is 71.4, so 71.
	const struct
	{
		double Height;
		int32 Lanes;
	} Heights[] = {{100, 6}, {1080, 71}, {15.11, 0}, {15.12, 1}, {0, 0}};
	for (const auto& Case : Heights)
	{
		EXPECT_EQ(LaneCountForHeight(Case.Height), Case.Lanes) << Case.Height;
	}
	// Here a part of a lane counts as a whole one, but an exact 30.24 must stay at 2.
	const struct
	{
		double Height;
		int32 Needed;
	} Nodes[] = {{15.12, 1}, {15.13, 2}, {30.24, 2}, {30.25, 3}, {14.4, 1}, {0, 0}};
	for (const auto& Case : Nodes)
	{
		EXPECT_EQ(LanesNeeded(Case.Height), Case.Needed) << Case.Height;
	}
}

TEST(TutoriaText, FreeLaneRuleAndLaneChoice)
{
	// The last node has come 50 in, is 40 wide and moves at 100 over an 800 canvas.
	FLaneTail Tail;
	Tail.ParentWidth = 800;
	Tail.PositionX = 750;
	Tail.Width = 40;
	Tail.Speed = 100;
	EXPECT_FALSE(IsLaneFreeBehind(Tail, 130.f)) << "catches up in 0.33 s, the last node leaves in 7.9 s";
	// At equal speed the gap of 10 never closes.
	EXPECT_TRUE(IsLaneFreeBehind(Tail, 100.f));
	Tail.PositionX = 770; // only 30 in: not wholly entered
	// Even a slower node is refused while the last one is still entering.
	EXPECT_FALSE(IsLaneFreeBehind(Tail, 90.f));

	const auto Busy = [](std::initializer_list<int32> Lanes) { return [Set = TArray<int32>(Lanes)](int32 Lane) { return !Set.Contains(Lane); }; };
	EXPECT_EQ(ChooseLaneStart(4, 2, Busy({}), 0.9f), 0);
	// Lane 1 blocks the pairs 0-1 and 1-2, leaving 2-3.
	EXPECT_EQ(ChooseLaneStart(4, 2, Busy({1}), 0.9f), 2);
	// Nothing free: a random start among 0 .. 2.
	EXPECT_EQ(ChooseLaneStart(4, 2, Busy({0, 1, 2}), 0.0f), 0);
	// Two lanes out of four leave three starts, and 0.99 * 3 is 2.97, cut to 2.
	EXPECT_EQ(ChooseLaneStart(4, 2, Busy({0, 1, 2}), 0.99f), 2);
	EXPECT_EQ(ChooseLaneStart(4, 1, Busy({0, 1, 2, 3}), 0.99f), 3);
	// Taller than every lane together: start 0, which placing refuses.
	EXPECT_EQ(ChooseLaneStart(2, 3, Busy({}), 0.5f), 0);
	// No lanes at all gives no start, unlike a node that is too tall.
	EXPECT_EQ(ChooseLaneStart(0, 1, Busy({}), 0.5f), INDEX_NONE);
}

TEST(TutoriaText, SpeedRangeWholeSecondsAndSubmissionTime)
{
	// The last two values lie outside 0 to 32767 and must still give a speed within the range.
	for (int32 Random : {0, 1, 16383, 32767, 32768, -1})
	{
		const float Speed = NodeSpeedFromRandom(Random);
		EXPECT_GE(Speed, 100.f);
		EXPECT_LE(Speed, 140.f);
	}
	EXPECT_FLOAT_EQ(NodeSpeedFromRandom(0), 100.f);
	EXPECT_NEAR(NodeSpeedFromRandom(32767), 140.f, 1e-3);
	EXPECT_EQ(WholeSeconds(Hms(0, 1, 5, 500)), Hms(0, 1, 5));
	// Milliseconds always take three digits; a day appears in front only when there is one.
	const struct
	{
		FTimespan Time;
		const TCHAR* Text;
	} Times[] = {{FTimespan::FromSeconds(65.25), TEXT("00:01:05.250")}, {Hms(0, 0, 0), TEXT("00:00:00.000")}, {FTimespan(1, 2, 3, 4, 5000000), TEXT("1.02:03:04.005")}};
	for (const auto& Case : Times)
	{
		EXPECT_EQ(SubmissionTime(Case.Time), Case.Text);
	}
}
