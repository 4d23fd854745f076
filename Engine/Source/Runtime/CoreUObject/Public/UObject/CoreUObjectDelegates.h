// Engine-wide events of the object system that other modules listen to.
// The engine loop raises the map-load pair around every map it loads, on the
// game thread: PreLoadMap with the map name the load was asked for (as given
// to OpenLevel or the default-map setting), PostLoadMapWithWorld with the
// new world once its actors have begun play.
#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"

class UWorld;

DECLARE_MULTICAST_DELEGATE_OneParam(FVeskPreLoadMapDelegate, const FString&);
DECLARE_MULTICAST_DELEGATE_OneParam(FVeskPostLoadMapDelegate, UWorld*);

struct FCoreUObjectDelegates
{
	static FVeskPreLoadMapDelegate PreLoadMap;
	static FVeskPostLoadMapDelegate PostLoadMapWithWorld;
};
