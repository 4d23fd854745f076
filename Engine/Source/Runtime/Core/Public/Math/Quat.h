// Stand-in for the engine's quaternion (FQuat in double, FQuat4f in float):
// X, Y, Z, W with the engine's product order (A * B applies B first).
#pragma once

#include "Math/Vector.h"

#include <cmath>
#include <type_traits>

template <typename T>
struct TRotator;

template <typename T>
struct TQuat
{
	T X = 0;
	T Y = 0;
	T Z = 0;
	T W = 1;

	constexpr TQuat() = default;
	constexpr TQuat(T InX, T InY, T InZ, T InW) : X(InX), Y(InY), Z(InZ), W(InW) {}
	template <typename U>
		requires(!std::is_same_v<T, U>)
	constexpr explicit TQuat(const TQuat<U>& Q) : X(T(Q.X)), Y(T(Q.Y)), Z(T(Q.Z)), W(T(Q.W))
	{
	}

	static constexpr TQuat Identity() { return TQuat(0, 0, 0, 1); }

	// Euler triple in degrees: X roll, Y pitch, Z yaw.
	static TQuat MakeFromEuler(const TVector<T>& Euler);

	constexpr TQuat operator*(const TQuat& B) const
	{
		return TQuat(
			W * B.X + X * B.W + Y * B.Z - Z * B.Y,
			W * B.Y - X * B.Z + Y * B.W + Z * B.X,
			W * B.Z + X * B.Y - Y * B.X + Z * B.W,
			W * B.W - X * B.X - Y * B.Y - Z * B.Z);
	}
	constexpr TQuat operator*(T Scale) const { return TQuat(X * Scale, Y * Scale, Z * Scale, W * Scale); }
	constexpr TQuat operator+(const TQuat& Q) const { return TQuat(X + Q.X, Y + Q.Y, Z + Q.Z, W + Q.W); }
	constexpr bool operator==(const TQuat& Q) const { return X == Q.X && Y == Q.Y && Z == Q.Z && W == Q.W; }

	constexpr T SizeSquared() const { return X * X + Y * Y + Z * Z + W * W; }
	T Size() const { return std::sqrt(SizeSquared()); }

	// A (nearly) zero quaternion becomes the identity.
	void Normalize(T Tolerance = T(1.e-8))
	{
		const T SquareSum = SizeSquared();
		if (SquareSum >= Tolerance)
		{
			const T Scale = T(1) / std::sqrt(SquareSum);
			X *= Scale;
			Y *= Scale;
			Z *= Scale;
			W *= Scale;
		}
		else
		{
			*this = Identity();
		}
	}
	TQuat GetNormalized(T Tolerance = T(1.e-8)) const
	{
		TQuat Result(*this);
		Result.Normalize(Tolerance);
		return Result;
	}

	// Rotates a vector by this (unit) quaternion.
	TVector<T> RotateVector(const TVector<T>& V) const
	{
		const TVector<T> Q(X, Y, Z);
		const TVector<T> Tv = TVector<T>::CrossProduct(Q, V) * T(2);
		return V + Tv * W + TVector<T>::CrossProduct(Q, Tv);
	}

	// Spherical blend along the shorter arc, not normalized.
	static TQuat Slerp_NotNormalized(const TQuat& Quat1, const TQuat& Quat2, T Slerp)
	{
		const T RawCosom = Quat1.X * Quat2.X + Quat1.Y * Quat2.Y + Quat1.Z * Quat2.Z + Quat1.W * Quat2.W;
		const T Cosom = RawCosom >= 0 ? RawCosom : -RawCosom;
		T Scale0;
		T Scale1;
		if (Cosom < T(0.9999))
		{
			const T Omega = std::acos(Cosom);
			const T InvSin = T(1) / std::sin(Omega);
			Scale0 = std::sin((T(1) - Slerp) * Omega) * InvSin;
			Scale1 = std::sin(Slerp * Omega) * InvSin;
		}
		else
		{
			// Nearly the same rotation: a straight blend is exact enough and avoids 0/0.
			Scale0 = T(1) - Slerp;
			Scale1 = Slerp;
		}
		Scale1 = RawCosom >= 0 ? Scale1 : -Scale1;
		return TQuat(
			Scale0 * Quat1.X + Scale1 * Quat2.X,
			Scale0 * Quat1.Y + Scale1 * Quat2.Y,
			Scale0 * Quat1.Z + Scale1 * Quat2.Z,
			Scale0 * Quat1.W + Scale1 * Quat2.W);
	}
	static TQuat Slerp(const TQuat& Quat1, const TQuat& Quat2, T Alpha)
	{
		return Slerp_NotNormalized(Quat1, Quat2, Alpha).GetNormalized();
	}

	bool Equals(const TQuat& Q, T Tolerance = T(1.e-4)) const
	{
		return (std::abs(X - Q.X) <= Tolerance && std::abs(Y - Q.Y) <= Tolerance && std::abs(Z - Q.Z) <= Tolerance && std::abs(W - Q.W) <= Tolerance)
			|| (std::abs(X + Q.X) <= Tolerance && std::abs(Y + Q.Y) <= Tolerance && std::abs(Z + Q.Z) <= Tolerance && std::abs(W + Q.W) <= Tolerance);
	}
};

using FQuat = TQuat<double>;
using FQuat4d = TQuat<double>;
using FQuat4f = TQuat<float>;

#include "Math/Rotator.h"
