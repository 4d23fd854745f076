// Stand-in for the engine's transform: rotation, translation and 3-D scale.
#pragma once

#include "Math/Quat.h"
#include "Math/Rotator.h"
#include "Math/Vector.h"

// Keeps a rotation, a translation and a per-axis scale side by side and hands each back as it was
// stored. It neither combines transforms nor applies them to points; a default one is the
// identity.
template <typename T>
struct TTransform
{
	constexpr TTransform() = default;
	constexpr TTransform(const TQuat<T>& InRotation, const TVector<T>& InTranslation, const TVector<T>& InScale3D = TVector<T>(1, 1, 1))
		: Rotation(InRotation), Translation(InTranslation), Scale3D(InScale3D)
	{
	}

	static constexpr TTransform Identity() { return TTransform(); }

	// The getters return references into this transform, so a later setter changes what a held
	// reference shows.
	const TQuat<T>& GetRotation() const { return Rotation; }
	const TVector<T>& GetTranslation() const { return Translation; }
	const TVector<T>& GetLocation() const { return Translation; }
	const TVector<T>& GetScale3D() const { return Scale3D; }
	// Stored without normalizing; TQuat::RotateVector expects a unit quaternion.
	void SetRotation(const TQuat<T>& InRotation) { Rotation = InRotation; }
	void SetTranslation(const TVector<T>& InTranslation) { Translation = InTranslation; }
	void SetLocation(const TVector<T>& InTranslation) { Translation = InTranslation; }
	void SetScale3D(const TVector<T>& InScale3D) { Scale3D = InScale3D; }

private:
	TQuat<T> Rotation = TQuat<T>::Identity();
	TVector<T> Translation = TVector<T>(0, 0, 0);
	// Needs its own initializer, since a default TVector is zero.
	TVector<T> Scale3D = TVector<T>(1, 1, 1);
};

using FTransform = TTransform<double>;
using FTransform3f = TTransform<float>;
