/*
 * Holds the settings of an arm component: its length, two offsets and switches for rotation,
 * collision and lag. It declares no method that applies them.
 */
#pragma once

#include "Components/SceneComponent.h"

UCLASS()
class USpringArmComponent : public USceneComponent
{
	GENERATED_BODY()
	VESK_CLASS(USpringArmComponent, USceneComponent)

public:
	float TargetArmLength = 300.f;
	FVector SocketOffset = FVector::ZeroVector();
	FVector TargetOffset = FVector::ZeroVector();
	bool bUsePawnControlRotation = false;
	bool bDoCollisionTest = true;
	bool bEnableCameraLag = false;
	static const FName SocketName;
};
