// Stand-in for the engine's rotator: pitch (about Y), yaw (about Z) and roll
// (about X) in degrees, in the engine's left-handed, Z-up frame.
#pragma once

#include "Math/Vector.h"

template <typename T>
struct TQuat;

template <typename T>
struct TRotator
{
	T Pitch = 0;
	T Yaw = 0;
	T Roll = 0;

	constexpr TRotator() = default;
	constexpr TRotator(T InPitch, T InYaw, T InRoll) : Pitch(InPitch), Yaw(InYaw), Roll(InRoll) {}

	// An Euler triple in the engine's order: X is the roll, Y the pitch, Z the yaw.
	static constexpr TRotator MakeFromEuler(const TVector<T>& Euler) { return TRotator(Euler.Y, Euler.Z, Euler.X); }
	constexpr TVector<T> Euler() const { return TVector<T>(Roll, Pitch, Yaw); }

	TQuat<T> Quaternion() const;

	constexpr bool operator==(const TRotator& R) const { return Pitch == R.Pitch && Yaw == R.Yaw && Roll == R.Roll; }
};

using FRotator = TRotator<double>;
using FRotator3f = TRotator<float>;

#include "Math/Quat.h"

template <typename T>
TQuat<T> TRotator<T>::Quaternion() const
{
	// Half angles of each axis, windings removed first so large angles keep precision.
	constexpr T HalfDegToRad = T(3.14159265358979323846) / T(360);
	const T P = std::fmod(Pitch, T(360)) * HalfDegToRad;
	const T Y = std::fmod(Yaw, T(360)) * HalfDegToRad;
	const T R = std::fmod(Roll, T(360)) * HalfDegToRad;
	const T SP = std::sin(P), CP = std::cos(P);
	const T SY = std::sin(Y), CY = std::cos(Y);
	const T SR = std::sin(R), CR = std::cos(R);
	return TQuat<T>(
		CR * SP * SY - SR * CP * CY,
		-CR * SP * CY - SR * CP * SY,
		CR * CP * SY - SR * SP * CY,
		CR * CP * CY + SR * SP * SY);
}

template <typename T>
TQuat<T> TQuat<T>::MakeFromEuler(const TVector<T>& Euler)
{
	return TRotator<T>::MakeFromEuler(Euler).Quaternion();
}
