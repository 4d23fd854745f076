/*
 * Holds a camera's view settings as public fields, read and written directly.
 */
#pragma once

#include "Components/SceneComponent.h"

UCLASS()
class UCameraComponent : public USceneComponent
{
	GENERATED_BODY()
	VESK_CLASS(UCameraComponent, USceneComponent)

public:
	float FieldOfView = 90.f;
	bool bUsePawnControlRotation = false;
};
