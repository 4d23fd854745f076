// Progress of packages being loaded. The engine loop loads a map's package
// step by step (the map file, then each asset it names) and reports how far
// it got here; any thread may read the percentage while it loads.
#pragma once

#include "CoreMinimal.h"
#include "UObject/NameTypes.h"

// 0 to 100 while the package of that name loads; -1 when no such package is
// being loaded (never started, or finished). Thread-safe.
float GetAsyncLoadPercentage(const FName& PackageName);

struct FVeskAsyncLoading
{
	// A package starts loading under one or more names (the name a load was
	// asked for and the package path it resolved to); 0 percent.
	static void BeginPackage(const TArray<FName>& Names);
	static void SetPercentage(const FName& Name, float Percent);
	// The package is loaded: its names read -1 from now on.
	static void EndPackage(const FName& Name);

	// Called by the loading (game) thread after every step of progress (and
	// at 100 before the package ends): the movie player has its loading
	// screen painted there. At most one observer; null to remove.
	using FProgressObserver = void (*)();
	static void SetProgressObserver(FProgressObserver Observer);
	static void NotifyProgress();
};
