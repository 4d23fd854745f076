// The loading screen of map loads: while a map loads, the movie player shows
// an SScreenLoading whose bar follows the load of the map's package.
//
// The module attaches its handlers to the engine's map-load events when it
// starts (RegisterLoadingScreen) and detaches them when it shuts down, so no
// binding to an unloaded module is left behind.
#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"

class UWorld;

class FVeskScrrenLoadingModule : public IModuleInterface
{
public:
	virtual void StartupModule() override;
	virtual void ShutdownModule() override;

	// Attaches BeginLoadingScreen to PreLoadMap and EndLoadingScreen to
	// PostLoadMapWithWorld; a second call changes nothing.
	void RegisterLoadingScreen();
	void UnregisterLoadingScreen();
	bool IsLoadingScreenRegistered() const { return PreLoadMapHandle.IsValid(); }

	// Before the engine loads a map: a new loading screen for that map, shown.
	void BeginLoadingScreen(const FString& MapName);
	// After the map loaded; the movie player ends the screen itself.
	void EndLoadingScreen(UWorld* World);

private:
	FDelegateHandle PreLoadMapHandle;
	FDelegateHandle PostLoadMapHandle;
};
