/*
 * Ties a loading screen to the engine's map-load events while the module is running. PreLoadMap
 * leads to a new widget for the named map, which is set up on the movie player and then played, in
 * that order. The PreLoadMap handle doubles as the registered flag, so attaching and detaching
 * must keep it in step with the real bindings.
 */
#include "VeskScrrenLoading.h"
#include "SScreenLoading.h"
#include "MoviePlayer.h"
#include "Modules/ModuleManager.h"
#include "UObject/CoreUObjectDelegates.h"

void FVeskScrrenLoadingModule::StartupModule()
{
	RegisterLoadingScreen();
}

void FVeskScrrenLoadingModule::ShutdownModule()
{
	UnregisterLoadingScreen();
}

void FVeskScrrenLoadingModule::RegisterLoadingScreen()
{
	if (IsLoadingScreenRegistered())
	{
		return;
	}
	// AddRaw keeps a bare pointer to this module, so both bindings must be removed before the
	// module is destroyed.
	PreLoadMapHandle = FCoreUObjectDelegates::PreLoadMap.AddRaw(this, &FVeskScrrenLoadingModule::BeginLoadingScreen);
	PostLoadMapHandle = FCoreUObjectDelegates::PostLoadMapWithWorld.AddRaw(this, &FVeskScrrenLoadingModule::EndLoadingScreen);
}

void FVeskScrrenLoadingModule::UnregisterLoadingScreen()
{
	FCoreUObjectDelegates::PreLoadMap.Remove(PreLoadMapHandle);
	FCoreUObjectDelegates::PostLoadMapWithWorld.Remove(PostLoadMapHandle);
	// Remove leaves the handle's own value as it was; without the reset a later start-up would
	// think itself registered and attach nothing.
	PreLoadMapHandle.Reset();
	PostLoadMapHandle.Reset();
}

void FVeskScrrenLoadingModule::BeginLoadingScreen(const FString& MapName)
{
	FLoadingScreenAttributes LoadingScreen;
	LoadingScreen.WidgetLoadingScreen = SNew(SScreenLoading, MapName);
	LoadingScreen.MoviePaths.Empty();
	LoadingScreen.MinimumLoadingScreenDisplayTime = -1.0f;
	LoadingScreen.bAutoCompleteWhenLoadingCompletes = false;
	LoadingScreen.bMoviesAreSkippable = true;
	LoadingScreen.bWaitForManualStop = false;
	LoadingScreen.bAllowInEarlyStartup = false;
	LoadingScreen.bAllowEngineTick = false;
	LoadingScreen.PlaybackType = MT_LoadingLoop;
	GetMoviePlayer()->SetupLoadingScreen(LoadingScreen);
	GetMoviePlayer()->PlayMovie();
}

void FVeskScrrenLoadingModule::EndLoadingScreen(UWorld* World)
{
}

IMPLEMENT_MODULE(FVeskScrrenLoadingModule, VeskScrrenLoading)
