/*
 * Adds no members to AActor; it is a common base for other classes.
 */
#pragma once

#include "GameFramework/Actor.h"

UCLASS()
class AInfo : public AActor
{
	GENERATED_BODY()
	VESK_CLASS(AInfo, AActor)
};
