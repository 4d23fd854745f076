/*
 * An actor with one visibility flag, on by default; nothing here draws.
 */
#pragma once

#include "GameFramework/Actor.h"

class APlayerController;

UCLASS()
class AHUD : public AActor
{
	GENERATED_BODY()
	VESK_CLASS(AHUD, AActor)

public:
	AHUD();
	bool bShowHUD = true;
};
