// Nothing moves by physics; the movement component records its settings.
#pragma once

#include "Components/ActorComponent.h"

UENUM()
enum EMovementMode : int32
{
	MOVE_None,
	MOVE_Walking,
	MOVE_NavWalking,
	MOVE_Falling,
	MOVE_Swimming,
	MOVE_Flying,
	MOVE_Custom,
};

UCLASS()
class UCharacterMovementComponent : public UActorComponent
{
	GENERATED_BODY()
	VESK_CLASS(UCharacterMovementComponent, UActorComponent)

public:
	float GravityScale = 1.f;
	float MaxWalkSpeed = 600.f;
	EMovementMode MovementMode = MOVE_Walking;
};
