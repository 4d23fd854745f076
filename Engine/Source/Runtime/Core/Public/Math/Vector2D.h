// Stand-in for the engine's 2-vector (screen positions, mouse movement).
#pragma once

#include "HAL/Platform.h"

#include <cmath>

// A pair of doubles with component-wise arithmetic that returns new values and leaves the operands
// alone. It starts at zero, and unlike the 3-vector it has no float variant.
struct FVector2D
{
	double X = 0;
	double Y = 0;

	constexpr FVector2D() = default;
	constexpr FVector2D(double InX, double InY) : X(InX), Y(InY) {}

	static constexpr FVector2D ZeroVector() { return FVector2D(0, 0); }

	constexpr FVector2D operator+(const FVector2D& V) const { return FVector2D(X + V.X, Y + V.Y); }
	constexpr FVector2D operator-(const FVector2D& V) const { return FVector2D(X - V.X, Y - V.Y); }
	constexpr FVector2D operator*(double Scale) const { return FVector2D(X * Scale, Y * Scale); }
	// Exact comparison with no tolerance, so results of different calculations may differ by
	// rounding.
	constexpr bool operator==(const FVector2D& V) const { return X == V.X && Y == V.Y; }
	constexpr bool operator!=(const FVector2D& V) const { return !(*this == V); }
	double Size() const { return std::sqrt(X * X + Y * Y); }
};
