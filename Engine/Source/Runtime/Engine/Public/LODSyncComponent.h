// Keeps the LODs of an actor's meshes together; there are no LODs here, so it
// only records the components it was given.
#pragma once

#include "Components/ActorComponent.h"

UCLASS()
class ULODSyncComponent : public UActorComponent
{
	GENERATED_BODY()
	VESK_CLASS(ULODSyncComponent, UActorComponent)

public:
	int32 NumLODs = -1;
	int32 ForcedLOD = -1;
	TArray<FName> ComponentsToSync;
};
