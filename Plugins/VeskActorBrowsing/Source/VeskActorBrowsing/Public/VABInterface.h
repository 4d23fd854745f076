// Receiver of a clicked preview actor. The object model has no interface
// classes, so UVABInterface only names the interface and a receiver is found
// by its native side, IVABInterface.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class AActor;

UINTERFACE()
class UVABInterface : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UVABInterface, UObject)
};

class IVABInterface
{
	GENERATED_BODY()

public:
	virtual ~IVABInterface() = default;
	virtual void StartRotate() {}
	virtual void SetRotateTarget(AActor* Target) {}

	// The native side of Object, or null when it does not implement it.
	static IVABInterface* FromObject(UObject* Object) { return dynamic_cast<IVABInterface*>(Object); }
};
