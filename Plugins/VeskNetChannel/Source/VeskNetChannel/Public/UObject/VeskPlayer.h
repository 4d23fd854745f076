// A network object kind that behaves as the base; neither program makes one.
#pragma once

#include "UObject/VeskNetworkObject.h"

UCLASS()
class VESKNETCHANNEL_API UVeskPlayer : public UVeskNetworkObject
{
	GENERATED_BODY()
	VESK_CLASS(UVeskPlayer, UVeskNetworkObject)
};
