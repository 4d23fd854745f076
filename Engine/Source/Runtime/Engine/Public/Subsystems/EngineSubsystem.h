#pragma once

#include "Subsystems/Subsystem.h"

// Made with GEngine for every non-abstract registered subclass.
UCLASS(Abstract)
class UEngineSubsystem : public UDynamicSubsystem
{
	GENERATED_BODY()
	VESK_CLASS(UEngineSubsystem, UDynamicSubsystem)
};
