// The default network object of a main channel; programs derive their controllers from it.
#pragma once

#include "UObject/VeskNetworkObject.h"

UCLASS()
class VESKNETCHANNEL_API UVeskController : public UVeskNetworkObject
{
	GENERATED_BODY()
	VESK_CLASS(UVeskController, UVeskNetworkObject)

public:
	virtual void Init() override {}
	virtual void Tick(float DeltaTime) override {}
	virtual void RecvProtocol(uint32 ProtocolNumber) override { Super::RecvProtocol(ProtocolNumber); }
};

// Class providers nothing binds; consulted when a manage names no class.
DECLARE_DELEGATE_RetVal(UClass*, FVeskClassDelegate);
VESKNETCHANNEL_API FVeskClassDelegate& GetControllerClassDelegate();
VESKNETCHANNEL_API FVeskClassDelegate& GetPlayerClassDelegate();
