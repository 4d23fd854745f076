#pragma once

#include "Subsystems/Subsystem.h"

class UGameInstance;

// Made with each game instance (before its Init) for every non-abstract
// registered subclass.
UCLASS(Abstract)
class UGameInstanceSubsystem : public USubsystem
{
	GENERATED_BODY()
	VESK_CLASS(UGameInstanceSubsystem, USubsystem)

public:
	UGameInstance* GetGameInstance() const;
	virtual UWorld* GetWorld() const override;
};
