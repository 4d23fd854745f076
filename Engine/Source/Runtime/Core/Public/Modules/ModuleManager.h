// Stand-in for the engine's module manager. Every module is linked in
// statically and registers itself by name from a static initialiser
// (IMPLEMENT_MODULE and friends); the host starts them all (StartupModule,
// in registration order) before the game instance is made and shuts them
// down in reverse order at exit. The primary game module also names the
// project (FApp::GetProjectName()).
//
// A registration in a static library is only linked when something else in
// its object file is referenced; keep IMPLEMENT_* in a .cpp the program
// uses, or link the library whole.
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Modules/ModuleInterface.h"
#include "UObject/NameTypes.h"

class FDefaultModuleImpl : public IModuleInterface
{
};

class FDefaultGameModuleImpl : public FDefaultModuleImpl
{
public:
	virtual bool IsGameModule() const override { return true; }
};

class FModuleManager
{
public:
	using FFactory = IModuleInterface* (*)();

	static FModuleManager& Get();

	// From IMPLEMENT_*: safe in static initialisers.
	static void RegisterModule(const TCHAR* ModuleName, FFactory Factory, bool bPrimaryGame, const TCHAR* ProjectName);

	// Registered and made (LoadModule makes it on first use).
	bool IsModuleLoaded(FName ModuleName) const;
	bool ModuleExists(const TCHAR* ModuleName) const;
	IModuleInterface* LoadModule(FName ModuleName);
	IModuleInterface* GetModule(FName ModuleName);
	template <typename T>
	T& LoadModuleChecked(FName ModuleName)
	{
		IModuleInterface* Module = LoadModule(ModuleName);
		check(Module != nullptr);
		return static_cast<T&>(*Module);
	}
	template <typename T>
	static T* GetModulePtr(FName ModuleName)
	{
		return static_cast<T*>(Get().GetModule(ModuleName));
	}

	// Host side: make and start every registered module once; shut them down
	// (reverse order) and forget the instances.
	void StartupAllModules();
	void ShutdownAllModules();

private:
	struct FEntry
	{
		FName Name;
		FFactory Factory = nullptr;
		IModuleInterface* Instance = nullptr;
		bool bStarted = false;
	};
	FEntry* Find(FName ModuleName);
	const FEntry* Find(FName ModuleName) const;
	TArray<FEntry> Entries;
};

struct FVeskModuleRegistrar
{
	FVeskModuleRegistrar(const TCHAR* ModuleName, FModuleManager::FFactory Factory, bool bPrimaryGame = false, const TCHAR* ProjectName = nullptr)
	{
		FModuleManager::RegisterModule(ModuleName, Factory, bPrimaryGame, ProjectName);
	}
};

#define IMPLEMENT_MODULE(ModuleImplClass, ModuleName) \
	static FVeskModuleRegistrar VeskModuleRegistrar_##ModuleName(TEXT(#ModuleName), []() -> IModuleInterface* { return new ModuleImplClass(); });
#define IMPLEMENT_GAME_MODULE(ModuleImplClass, ModuleName) IMPLEMENT_MODULE(ModuleImplClass, ModuleName)
#define IMPLEMENT_PRIMARY_GAME_MODULE(ModuleImplClass, ModuleName, GameName) \
	static FVeskModuleRegistrar VeskModuleRegistrar_##ModuleName(TEXT(#ModuleName), []() -> IModuleInterface* { return new ModuleImplClass(); }, true, TEXT(GameName));
