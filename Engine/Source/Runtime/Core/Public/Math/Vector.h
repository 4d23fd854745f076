// Stand-in for the engine's 3-vector (FVector in double, FVector3f in float).
#pragma once

#include "HAL/Platform.h"

#include <cmath>
#include <type_traits>

// A value type of three components with arithmetic that returns new vectors, apart from += and the
// writable index, which change the vector in place. The precision is a template parameter, and the
// aliases at the end fix it to double or float.
template <typename T>
struct TVector
{
	T X = 0;
	T Y = 0;
	T Z = 0;

	constexpr TVector() = default;
	constexpr TVector(T InX, T InY, T InZ) : X(InX), Y(InY), Z(InZ) {}
	// Explicit, so a lone number is not silently turned into a vector with three equal components.
	constexpr explicit TVector(T InF) : X(InF), Y(InF), Z(InF) {}
	// Between precisions only on request, as the engine does.
	template <typename U>
		requires(!std::is_same_v<T, U>)
	constexpr explicit TVector(const TVector<U>& V) : X(T(V.X)), Y(T(V.Y)), Z(T(V.Z))
	{
	}

	static constexpr TVector ZeroVector() { return TVector(0, 0, 0); }
	static constexpr TVector OneVector() { return TVector(1, 1, 1); }

	constexpr TVector operator+(const TVector& V) const { return TVector(X + V.X, Y + V.Y, Z + V.Z); }
	constexpr TVector operator-(const TVector& V) const { return TVector(X - V.X, Y - V.Y, Z - V.Z); }
	constexpr TVector operator*(T Scale) const { return TVector(X * Scale, Y * Scale, Z * Scale); }
	// Multiplies component by component, as for a per-axis scale; it is not a dot or cross
	// product.
	constexpr TVector operator*(const TVector& V) const { return TVector(X * V.X, Y * V.Y, Z * V.Z); }
	constexpr TVector operator-() const { return TVector(-X, -Y, -Z); }
	TVector& operator+=(const TVector& V) { X += V.X; Y += V.Y; Z += V.Z; return *this; }
	constexpr bool operator==(const TVector& V) const { return X == V.X && Y == V.Y && Z == V.Z; }
	constexpr bool operator!=(const TVector& V) const { return !(*this == V); }

	// 0 is X, 1 is Y and every other index gives Z.
	T& operator[](int32 Index) { return Index == 0 ? X : (Index == 1 ? Y : Z); }
	T operator[](int32 Index) const { return Index == 0 ? X : (Index == 1 ? Y : Z); }

	// Order matters: X cross Y is (0, 0, 1), and swapping the arguments negates it.
	static constexpr TVector CrossProduct(const TVector& A, const TVector& B)
	{
		return TVector(A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X);
	}
	T Size() const { return std::sqrt(X * X + Y * Y + Z * Z); }
	constexpr T SizeSquared() const { return X * X + Y * Y + Z * Z; }
	// Each axis is tested on its own, so the distance between equal vectors may slightly exceed
	// Tolerance.
	bool Equals(const TVector& V, T Tolerance = T(1.e-4)) const
	{
		return std::abs(X - V.X) <= Tolerance && std::abs(Y - V.Y) <= Tolerance && std::abs(Z - V.Z) <= Tolerance;
	}
};

// T is deduced from both arguments, so the scalar must match the precision: 2.0 * FVector
// compiles, 2 * FVector does not.
template <typename T>
constexpr TVector<T> operator*(T Scale, const TVector<T>& V)
{
	return V * Scale;
}

using FVector = TVector<double>;
using FVector3d = TVector<double>;
using FVector3f = TVector<float>;
