// The compact per-peer state of a connection: the ids of messages finished
// lately and the maps of messages open, which hold no storage while empty.
#include "Connetion/VeskConnetion.h"
#include "VeskLeanMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	FGuid Id(uint32 N)
	{
		// Ids in an order unlike their numbers, so sorting is exercised.
		return FGuid(N * 2654435761u, N, ~N, N ^ 0x5a5a5a5au);
	}
}

TEST(VeskFinishedIds, RemembersRefreshesMakesRoomAndForgets)
{
	// Each step: remember (Id, Now) with a limit of 3, then the ids expected kept and their times.
	struct FStep
	{
		uint32 Remember;
		double Now;
		std::vector<std::pair<uint32, double>> Kept;
	};
	const std::vector<FStep> Steps = {
		{5, 1.0, {{5, 1.0}}},
		{2, 2.0, {{5, 1.0}, {2, 2.0}}},
		{9, 3.0, {{5, 1.0}, {2, 2.0}, {9, 3.0}}},
		// Seen again: its time moves on, nothing makes room.
		{5, 4.0, {{5, 4.0}, {2, 2.0}, {9, 3.0}}},
		// Full: the one seen longest ago (2, not 5 which came first) makes room.
		{7, 5.0, {{5, 4.0}, {9, 3.0}, {7, 5.0}}},
		{1, 6.0, {{5, 4.0}, {7, 5.0}, {1, 6.0}}},
	};
	FVeskFinishedIds Ids;
	for (size_t i = 0; i < Steps.size(); ++i)
	{
		const FStep& Step = Steps[i];
		Ids.Remember(Id(Step.Remember), Step.Now, 3);
		SCOPED_TRACE("step " + std::to_string(i));
		ASSERT_EQ(Ids.Num(), (int32)Step.Kept.size());
		for (const auto& [N, Seen] : Step.Kept)
		{
			const double* Found = Ids.Find(Id(N));
			ASSERT_NE(Found, nullptr) << N;
			EXPECT_EQ(*Found, Seen) << N;
		}
	}
	EXPECT_FALSE(Ids.Contains(Id(2)));
	EXPECT_FALSE(Ids.Contains(Id(3)));

	// A time written through Find counts for forgetting.
	*Ids.Find(Id(5)) = 10.0;
	Ids.ForgetBefore(6.0);
	EXPECT_EQ(Ids.Num(), 2);
	EXPECT_TRUE(Ids.Contains(Id(5)));
	EXPECT_TRUE(Ids.Contains(Id(1)));
	Ids.ForgetBefore(11.0);
	EXPECT_EQ(Ids.Num(), 0);
	EXPECT_FALSE(Ids.Contains(Id(5)));
}

TEST(VeskFinishedIds, ManyIdsAreAllFoundAndTheLimitHolds)
{
	FVeskFinishedIds Ids;
	constexpr int32 Limit = 4096;
	for (uint32 N = 0; N < 5000; ++N)
	{
		Ids.Remember(Id(N), (double)N, Limit);
	}
	EXPECT_EQ(Ids.Num(), Limit);
	// The first 904 made room, oldest first.
	for (uint32 N : {0u, 903u})
	{
		EXPECT_FALSE(Ids.Contains(Id(N))) << N;
	}
	for (uint32 N : {904u, 2500u, 4999u})
	{
		ASSERT_TRUE(Ids.Contains(Id(N))) << N;
		EXPECT_EQ(*Ids.Find(Id(N)), (double)N);
	}
}

TEST(VeskLeanMap, BehavesAsAMapThroughEmptyingAndRefilling)
{
	TVeskLeanMap<FGuid, int32> Map;
	EXPECT_TRUE(Map.IsEmpty());
	EXPECT_EQ(Map.Find(Id(1)), nullptr);
	EXPECT_EQ(Map.Remove(Id(1)), 0);
	int32 Visited = 0;
	for (auto& Pair : Map)
	{
		Visited += Pair.Value;
	}
	EXPECT_EQ(Visited, 0);

	for (uint32 N = 1; N <= 3; ++N)
	{
		Map.Add(Id(N)) = (int32)N;
	}
	EXPECT_EQ(Map.Num(), 3);
	EXPECT_TRUE(Map.Contains(Id(2)));
	// Insertion order, as a TMap.
	std::vector<int32> Order;
	for (const auto& Pair : static_cast<const TVeskLeanMap<FGuid, int32>&>(Map))
	{
		Order.push_back(Pair.Value);
	}
	EXPECT_EQ(Order, (std::vector<int32>{1, 2, 3}));

	EXPECT_EQ(Map.Remove(Id(2)), 1);
	for (auto It = Map.CreateIterator(); It; ++It)
	{
		It.RemoveCurrent();
	}
	EXPECT_TRUE(Map.IsEmpty());
	Map.Release();
	// Made again by the next Add.
	Map.Add(Id(4)) = 4;
	ASSERT_NE(Map.Find(Id(4)), nullptr);
	EXPECT_EQ(*Map.Find(Id(4)), 4);
	Map.Empty();
	EXPECT_FALSE(Map.Contains(Id(4)));
}
