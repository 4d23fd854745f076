// Stand-in for the engine's game framework (the Engine module): worlds,
// actors and components, the game instance and game mode, player input,
// timers, tickable objects, engine subsystems, save games, data registries
// and content assets loaded from Content/ JSON. Nothing renders; components
// record what they were told.
//
// This header holds the small enums and records the framework passes around.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

UENUM()
enum class ESpawnActorCollisionHandlingMethod : uint8
{
	Undefined,
	AlwaysSpawn,
	AdjustIfPossibleButAlwaysSpawn,
	AdjustIfPossibleButDontSpawnIfColliding,
	DontSpawnIfColliding,
};

enum class ETeleportType : uint8
{
	None,
	TeleportPhysics,
	ResetPhysics,
};

namespace EEndPlayReason
{
	enum Type : int32
	{
		Destroyed,
		LevelTransition,
		EndPlayInEditor,
		RemovedFromWorld,
		Quit,
	};
}

namespace ECollisionEnabled
{
	enum Type : int32
	{
		NoCollision,
		QueryOnly,
		PhysicsOnly,
		QueryAndPhysics,
	};
}

enum ECanBeCharacterBase : int32
{
	ECB_No,
	ECB_Yes,
	ECB_Owner,
};

// Sweeps do not happen: nothing collides. Kept for the signatures that take one.
struct FHitResult
{
	bool bBlockingHit = false;
};

enum class EAttachmentRule : uint8
{
	KeepRelative,
	KeepWorld,
	SnapToTarget,
};

struct FAttachmentTransformRules
{
	EAttachmentRule LocationRule = EAttachmentRule::KeepRelative;
	EAttachmentRule RotationRule = EAttachmentRule::KeepRelative;
	EAttachmentRule ScaleRule = EAttachmentRule::KeepRelative;
	bool bWeldSimulatedBodies = false;

	FAttachmentTransformRules() = default;
	FAttachmentTransformRules(EAttachmentRule InRule, bool bInWeldSimulatedBodies)
		: LocationRule(InRule), RotationRule(InRule), ScaleRule(InRule), bWeldSimulatedBodies(bInWeldSimulatedBodies)
	{
	}
	static const FAttachmentTransformRules KeepRelativeTransform;
	static const FAttachmentTransformRules KeepWorldTransform;
	static const FAttachmentTransformRules SnapToTargetNotIncludingScale;
	static const FAttachmentTransformRules SnapToTargetIncludingScale;
};

// Rotator of a unit quaternion, in the engine's conventions (degrees; pitch
// about Y, yaw about Z, roll about X).
FRotator VeskQuatToRotator(const FQuat& Q);
// Q applied to V.
FVector VeskRotateVector(const FQuat& Q, const FVector& V);

// A file path picked in the editor's details panel.
USTRUCT(BlueprintType)
struct FFilePath
{
	GENERATED_BODY()
	VESK_STRUCT(FFilePath)

	UPROPERTY(EditAnywhere) FString FilePath;
};
