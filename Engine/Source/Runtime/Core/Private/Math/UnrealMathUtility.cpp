/*
 * Draws random numbers from one Mersenne Twister engine that all threads share behind a mutex. It
 * is seeded from random_device on first use, and RandInit restarts it at a chosen seed.
 */
#include "Math/UnrealMathUtility.h"

#include <mutex>
#include <random>

namespace
{
	struct FRandomSource
	{
		std::mutex Mutex;
		std::mt19937 Engine{std::random_device{}()};
	};

	FRandomSource& Source()
	{
		static FRandomSource Instance;
		return Instance;
	}

	template <typename Distribution>
	auto Draw(Distribution Dist)
	{
		FRandomSource& S = Source();
		// Drawing changes the engine's state, so the lock covers the whole draw.
		std::lock_guard Lock(S.Mutex);
		return Dist(S.Engine);
	}
}

void FMath::RandInit(int32 Seed)
{
	FRandomSource& S = Source();
	std::lock_guard Lock(S.Mutex);
	S.Engine.seed(static_cast<uint32>(Seed));
}

int32 FMath::Rand()
{
	return Draw(std::uniform_int_distribution<int32>(0, MAX_int32));
}

float FMath::FRand()
{
	// Built from 24 random bits so the result is never rounded up to 1.
	return static_cast<float>(Draw(std::uniform_int_distribution<uint32>(0, (1u << 24) - 1))) / static_cast<float>(1u << 24);
}

int32 FMath::RandRange(int32 Min, int32 Max)
{
	// The distribution requires Min <= Max, so an empty or reversed range returns Min. Otherwise
	// both ends can be drawn.
	if (Max <= Min)
	{
		return Min;
	}
	return Draw(std::uniform_int_distribution<int32>(Min, Max));
}

int64 FMath::RandRange(int64 Min, int64 Max)
{
	if (Max <= Min)
	{
		return Min;
	}
	return Draw(std::uniform_int_distribution<int64>(Min, Max));
}

double FMath::RandRange(double Min, double Max)
{
	// The fraction comes from FRand, so even a double range has at most 2^24 distinct results.
	return Min + (Max - Min) * static_cast<double>(FRand());
}

float FMath::FRandRange(float Min, float Max)
{
	return Min + (Max - Min) * FRand();
}
