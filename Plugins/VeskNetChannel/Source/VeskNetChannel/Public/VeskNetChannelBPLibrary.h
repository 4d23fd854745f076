// The module's blueprint function library.
#pragma once

#include "UObject/Object.h"
#include "UObject/ObjectMacros.h"

// A reflected function library holding one static sample function, which ignores its argument and
// returns -1 for every call.
UCLASS()
class VESKNETCHANNEL_API UVeskNetChannelBPLibrary : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UVeskNetChannelBPLibrary, UObject)

public:
	UFUNCTION()
	static float VeskNetChannelSampleFunction(float Param) { return -1.0f; }
};
