/*
 * Starts the hot update from a map and holds the state that the plugin's parts share. When a level
 * script begins play, OnLevelScript reads its VersionControl entry, creates the object, keeps it
 * per world, announces it and runs the first check; world cleanup lets it go. The shared record,
 * hooks and delegate are function statics, built on first use and returned by reference, so
 * callers can read and replace them.
 */
#include "VeskHotUpdate.h"
#include "VersionControlObject.h"
#include "Settings/ObjectStorageSettings.h"
#include "Dom/JsonObject.h"
#include "Engine/World.h"
#include "HAL/PlatformMisc.h"
#include "Modules/ModuleManager.h"
#include "UObject/StrongObjectPtr.h"

#include <map>
#include <memory>

DEFINE_LOG_CATEGORY(LogVeskVersionControl);

IMPLEMENT_MODULE(FDefaultModuleImpl, VeskHotUpdate)

IMPLEMENT_VESK_CLASS(UVeskHotUpdateBPLibrary, "/Script/VeskHotUpdate") {}

FInstallationProgressRecord& InstallationProgressRecord()
{
	static FInstallationProgressRecord Record;
	return Record;
}

TFunction<void()>& FVeskHotUpdateHooks::ForcedExit()
{
	static TFunction<void()> Hook;
	return Hook;
}

FString& FVeskHotUpdateHooks::InstallerPathOverride()
{
	static FString Path;
	return Path;
}

void FVeskHotUpdateHooks::RequestForcedExit()
{
	// A hook returns to the caller, whereas RequestExit with true ends the process without a
	// normal shutdown.
	if (ForcedExit())
	{
		ForcedExit()();
		return;
	}
	FPlatformMisc::RequestExit(true, TEXT("VeskHotUpdate"));
}

FOnVersionControlCreated& FVeskHotUpdateLevelScript::OnCreated()
{
	static FOnVersionControlCreated Delegate;
	return Delegate;
}

namespace
{
	// The objects maps' level scripts made, kept as a level script's variable
	// would keep them: until their world is cleaned up.
	std::map<const UWorld*, std::unique_ptr<TStrongObjectPtr<UVersionControlObject>>>& LevelScriptObjects()
	{
		static std::map<const UWorld*, std::unique_ptr<TStrongObjectPtr<UVersionControlObject>>> Objects;
		return Objects;
	}

	void OnLevelScript(UWorld* World, const TSharedRef<FJsonObject>& LevelScript)
	{
		const TSharedPtr<FJsonObject>* Entry = nullptr;
		if (!World || !LevelScript->TryGetObjectField(TEXT("VersionControl"), Entry))
		{
			return;
		}
		if (!GetDefault<UObjectStorageSettingsRuntime>()->VersionConfig.bStartVersionDetection)
		{
			UE_LOG(LogVeskVersionControl, Display, TEXT("Version detection is off in the settings."));
			return;
		}
		// Stays in force when the entry has no Class string.
		FString ClassPath = TEXT("/Script/VeskHotUpdate.VersionControlObject");
		(*Entry)->TryGetStringField(TEXT("Class"), ClassPath);
		UClass* Class = LoadClass<UVersionControlObject>(nullptr, *ClassPath);
		UVersionControlObject* Object = UVersionControlObject::CreateObject(Class, World);
		if (!Object)
		{
			return;
		}
		// The strong pointer keeps the object from garbage collection. It is stored before the
		// broadcast and the check, and a second entry for the same world replaces the first.
		LevelScriptObjects()[World] = std::make_unique<TStrongObjectPtr<UVersionControlObject>>(Object);
		FVeskHotUpdateLevelScript::OnCreated().Broadcast(Object);
		Object->InitVersion();
	}

	struct FLevelScriptHooks
	{
		FLevelScriptHooks()
		{
			FWorldDelegates::OnLevelScriptBeginPlay.AddStatic(&OnLevelScript);
			FWorldDelegates::OnWorldCleanup.AddLambda([](UWorld* World, bool, bool) { LevelScriptObjects().erase(World); });
		}
	};
	const FLevelScriptHooks GLevelScriptHooks;
}
