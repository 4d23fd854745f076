/*
 * Defines the shared constants for attachment and input keys, the quaternion helpers and the
 * reflected layout of a few small structs. The two helpers depend only on their arguments and
 * assume a unit quaternion, since neither normalises its input. A key is identified by its name,
 * and that name is also how player input stores and looks it up.
 */
#include "Engine/EngineTypes.h"
#include "Engine/EngineLogs.h"
#include "Engine/DataTable.h"
#include "InputCoreTypes.h"
#include "Components/SceneComponent.h"

#include <cmath>

DEFINE_LOG_CATEGORY(LogEngine);
DEFINE_LOG_CATEGORY(LogVeskContent);

const FAttachmentTransformRules FAttachmentTransformRules::KeepRelativeTransform(EAttachmentRule::KeepRelative, false);
const FAttachmentTransformRules FAttachmentTransformRules::KeepWorldTransform(EAttachmentRule::KeepWorld, false);
const FAttachmentTransformRules FAttachmentTransformRules::SnapToTargetNotIncludingScale(EAttachmentRule::SnapToTarget, false);
const FAttachmentTransformRules FAttachmentTransformRules::SnapToTargetIncludingScale(EAttachmentRule::SnapToTarget, false);
const FDetachmentTransformRules FDetachmentTransformRules::KeepRelativeTransform(EAttachmentRule::KeepRelative, true);
const FDetachmentTransformRules FDetachmentTransformRules::KeepWorldTransform(EAttachmentRule::KeepWorld, true);

FRotator VeskQuatToRotator(const FQuat& Q)
{
	constexpr double RadToDeg = 180.0 / 3.14159265358979323846;
	// This is half the sine of the pitch, so it runs from -0.5 to 0.5 and nears either end as the
	// rotation points straight up or down.
	const double SingularityTest = Q.Z * Q.X - Q.W * Q.Y;
	const double YawY = 2.0 * (Q.W * Q.Z + Q.X * Q.Y);
	const double YawX = 1.0 - 2.0 * (Q.Y * Q.Y + Q.Z * Q.Z);
	// Twice this is 0.999999, a pitch of about 89.92 degrees. Beyond it yaw and roll turn about
	// nearly the same axis and can't be told apart.
	constexpr double Threshold = 0.4999995;
	auto NormalizeAxis = [](double Angle)
	{
		// Brings an angle into (-180, 180]: 270 becomes -90, and -190 becomes 170.
		Angle = std::fmod(Angle, 360.0);
		if (Angle < 0)
		{
			Angle += 360.0;
		}
		return Angle > 180.0 ? Angle - 360.0 : Angle;
	};
	FRotator Result;
	if (SingularityTest < -Threshold)
	{
		Result.Pitch = -90.0;
		Result.Yaw = std::atan2(YawY, YawX) * RadToDeg;
		// Roll is worked out from the yaw just chosen, so the pair still describes one rotation at
		// the pole.
		Result.Roll = NormalizeAxis(-Result.Yaw - 2.0 * std::atan2(Q.X, Q.W) * RadToDeg);
	}
	else if (SingularityTest > Threshold)
	{
		Result.Pitch = 90.0;
		Result.Yaw = std::atan2(YawY, YawX) * RadToDeg;
		Result.Roll = NormalizeAxis(Result.Yaw - 2.0 * std::atan2(Q.X, Q.W) * RadToDeg);
	}
	else
	{
		Result.Pitch = std::asin(2.0 * SingularityTest) * RadToDeg;
		Result.Yaw = std::atan2(YawY, YawX) * RadToDeg;
		Result.Roll = std::atan2(-2.0 * (Q.W * Q.X + Q.Y * Q.Z), 1.0 - 2.0 * (Q.X * Q.X + Q.Y * Q.Y)) * RadToDeg;
	}
	return Result;
}

FVector VeskRotateVector(const FQuat& Q, const FVector& V)
{
	const FVector QV(Q.X, Q.Y, Q.Z);
	// Doubling the cross product once saves building a matrix. For 90 degrees about Z and V =
	// (1,0,0), T is (0,1.414,0), T * W is (0,1,0) and the last term is (-1,0,0), which sums to
	// (0,1,0).
	const FVector T = FVector::CrossProduct(QV, V) * 2.0;
	return V + T * Q.W + FVector::CrossProduct(QV, T);
}

// ---------------------------------------------------------------------------

const FKey EKeys::Invalid;
const FKey EKeys::LeftMouseButton(TEXT("LeftMouseButton"));
const FKey EKeys::RightMouseButton(TEXT("RightMouseButton"));
const FKey EKeys::MiddleMouseButton(TEXT("MiddleMouseButton"));
const FKey EKeys::MouseX(TEXT("MouseX"));
const FKey EKeys::MouseY(TEXT("MouseY"));
const FKey EKeys::MouseWheelAxis(TEXT("MouseWheelAxis"));
const FKey EKeys::MouseScrollUp(TEXT("MouseScrollUp"));
const FKey EKeys::MouseScrollDown(TEXT("MouseScrollDown"));
const FKey EKeys::Enter(TEXT("Enter"));
const FKey EKeys::Escape(TEXT("Escape"));
const FKey EKeys::SpaceBar(TEXT("SpaceBar"));
const FKey EKeys::LeftShift(TEXT("LeftShift"));
const FKey EKeys::LeftControl(TEXT("LeftControl"));
const FKey EKeys::LeftAlt(TEXT("LeftAlt"));

// Decides how UPlayerInput feeds an axis mapping: these keys supply accumulated movement, while
// other keys count as held or not held. The scroll up and down keys are buttons, so they are
// absent here.
bool FKey::IsAxis1D() const
{
	return *this == EKeys::MouseX || *this == EKeys::MouseY || *this == EKeys::MouseWheelAxis;
}

IMPLEMENT_VESK_STRUCT(FKey, "/Script/InputCore")
{
	VESK_PROPERTY(KeyName);
}

IMPLEMENT_VESK_STRUCT(FTableRowBase, "/Script/Engine") {}

IMPLEMENT_VESK_STRUCT(FFilePath, "/Script/Engine")
{
	VESK_PROPERTY(FilePath);
}
