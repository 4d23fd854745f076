// Stand-in for the engine's FMath scalar helpers and its seedable random source.
#pragma once

#include "HAL/Platform.h"
#include <cmath>
#include <limits>
#include <type_traits>

// Stateless scalar helpers, called without an instance. The conversions to int32 first round in
// double and then pass through one shared saturating cast, so they agree on huge values and NaN.
// The random functions draw on a single source shared by the whole process, so seeding it affects
// every caller.
struct FMath
{
	// Equal values return A. Comparisons with NaN are false, so a NaN in A is returned while a NaN
	// in B is ignored.
	template <typename T>
	static constexpr T Min(const T A, const T B) { return B < A ? B : A; }
	template <typename T>
	static constexpr T Max(const T A, const T B) { return A < B ? B : A; }
	// Handles mixed argument types by converting both to their common type first. With int32 -1
	// and uint32 1 that type is unsigned, so -1 becomes 4294967295 and the result is 1.
	template <typename A, typename B>
		requires(!std::is_same_v<A, B> && std::is_arithmetic_v<A> && std::is_arithmetic_v<B>)
	static constexpr auto Min(const A X, const B Y) -> std::common_type_t<A, B>
	{
		using C = std::common_type_t<A, B>;
		return Min<C>(static_cast<C>(X), static_cast<C>(Y));
	}
	template <typename A, typename B>
		requires(!std::is_same_v<A, B> && std::is_arithmetic_v<A> && std::is_arithmetic_v<B>)
	static constexpr auto Max(const A X, const B Y) -> std::common_type_t<A, B>
	{
		using C = std::common_type_t<A, B>;
		return Max<C>(static_cast<C>(X), static_cast<C>(Y));
	}
	// The lower bound is tested first, so with bounds 10 and 0 an X of 5 gives 10, but an X of 20
	// gives 0. NaN passes through unchanged.
	template <typename T>
	static constexpr T Clamp(const T X, const T MinValue, const T MaxValue)
	{
		return X < MinValue ? MinValue : (MaxValue < X ? MaxValue : X);
	}
	// The constraint leaves calls with three equal types to the overload above, which this one
	// calls after converting.
	template <typename T, typename L, typename H>
		requires(std::is_arithmetic_v<T> && std::is_arithmetic_v<L> && std::is_arithmetic_v<H> && !(std::is_same_v<T, L> && std::is_same_v<T, H>))
	static constexpr auto Clamp(const T X, const L MinValue, const H MaxValue) -> std::common_type_t<T, L, H>
	{
		using C = std::common_type_t<T, L, H>;
		return Clamp<C>(static_cast<C>(X), static_cast<C>(MinValue), static_cast<C>(MaxValue));
	}
	template <typename T>
	static constexpr T Abs(const T A) { return A < T(0) ? -A : A; }
	template <typename T>
	static constexpr T Sign(const T A) { return A > T(0) ? T(1) : (A < T(0) ? T(-1) : T(0)); }

	// Rounding to int32 saturates (NaN gives 0) instead of overflowing.
	static int32 TruncToInt(double F) { return SaturateToInt32(std::trunc(F)); }
	// Rounds towards negative infinity: -1.5 gives -2, where TruncToInt gives -1.
	static int32 FloorToInt(double F) { return SaturateToInt32(std::floor(F)); }
	static int32 CeilToInt(double F) { return SaturateToInt32(std::ceil(F)); }
	// Halves round up, as the engine does (-1.5 gives -1).
	static int32 RoundToInt(double F) { return SaturateToInt32(std::floor(F + 0.5)); }

	static float Sqrt(float F) { return std::sqrt(F); }
	static double Sqrt(double F) { return std::sqrt(F); }
	static float Pow(float A, float B) { return std::pow(A, B); }
	static double Pow(double A, double B) { return std::pow(A, B); }
	// 0 when Y is (nearly) zero, rather than NaN.
	static float Fmod(float X, float Y) { return std::fabs(Y) <= 1.e-8f ? 0.f : std::fmod(X, Y); }
	static double Fmod(double X, double Y) { return std::fabs(Y) <= 1.e-8 ? 0.0 : std::fmod(X, Y); }

	// The tolerance is absolute and inclusive; it does not grow with the size of A and B. NaN is
	// never nearly equal to anything.
	static bool IsNearlyEqual(float A, float B, float Tolerance = UE_SMALL_NUMBER) { return std::fabs(A - B) <= Tolerance; }
	static bool IsNearlyEqual(double A, double B, double Tolerance = UE_SMALL_NUMBER) { return std::fabs(A - B) <= Tolerance; }
	static bool IsNearlyZero(float A, float Tolerance = UE_SMALL_NUMBER) { return std::fabs(A) <= Tolerance; }
	static bool IsNearlyZero(double A, double Tolerance = UE_SMALL_NUMBER) { return std::fabs(A) <= Tolerance; }

	template <typename T, typename U>
	static constexpr T Lerp(const T& A, const T& B, const U& Alpha)
	{
		// Alpha is not clamped, so 1.5 between 0 and 10 gives 15. With an integer T the cast drops
		// the fraction: halfway from 0 to 5 gives 2.
		return static_cast<T>(A + Alpha * (B - A));
	}
	// Meant for a non-negative dividend and a positive divisor: 10 by 4 is 13 / 4 = 3, and 8 by 4
	// is 11 / 4 = 2.
	template <typename T>
	static constexpr T DivideAndRoundUp(T Dividend, T Divisor) { return (Dividend + Divisor - 1) / Divisor; }
	// Value & (Value - 1) clears the lowest set bit, so 8 & 7 is 0 but 6 & 5 is 4. Zero and
	// negatives are ruled out first.
	template <typename T>
	static constexpr bool IsPowerOfTwo(T Value) { return Value > 0 && (Value & (Value - 1)) == 0; }

	// Process-wide random source; RandInit makes it repeatable.
	static void RandInit(int32 Seed);
	// Uniform in [0, 0x7fffffff].
	static int32 Rand();
	// Uniform in [0, 1).
	static float FRand();
	// Inclusive of both ends.
	static int32 RandRange(int32 Min, int32 Max);
	static int64 RandRange(int64 Min, int64 Max);
	static float RandRange(float Min, float Max) { return FRandRange(Min, Max); }
	static double RandRange(double Min, double Max);
	static float FRandRange(float Min, float Max);

private:
	static int32 SaturateToInt32(double F)
	{
		// NaN fails both range tests below and would reach the cast, which is undefined for it.
		if (std::isnan(F))
		{
			return 0;
		}
		if (F >= 2147483647.0)
		{
			return MAX_int32;
		}
		if (F <= -2147483648.0)
		{
			return MIN_int32;
		}
		// F is already whole and strictly inside the int32 range here, so the cast is exact.
		return static_cast<int32>(F);
	}
};
