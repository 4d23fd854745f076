/*
 * Keeps the list of known modules and the project name. RegisterModule records only a factory; the
 * module object is made and started the first time LoadModule is asked for it. ShutdownAllModules
 * stops and deletes the objects but keeps the entries, so a module can be loaded again afterwards.
 */
#include "Modules/ModuleManager.h"
#include "Misc/App.h"
#include "Misc/AssertionMacros.h"

#include <mutex>

namespace
{
	std::mutex& ModuleMutex()
	{
		// Built on first use, so registration works from static constructors in other source
		// files, whatever order they run in.
		static std::mutex Mutex;
		return Mutex;
	}

	FString& ProjectNameStorage()
	{
		// Allocated and not freed, so the name can still be read while static objects are
		// destroyed at exit.
		static FString* Name = new FString();
		return *Name;
	}
}

const TCHAR* FApp::GetProjectName()
{
	return *ProjectNameStorage();
}

void FApp::SetProjectName(const TCHAR* InProjectName)
{
	ProjectNameStorage() = InProjectName ? FString(InProjectName) : FString();
}

bool FApp::HasProjectName()
{
	return !ProjectNameStorage().IsEmpty();
}

FModuleManager& FModuleManager::Get()
{
	static FModuleManager* Manager = new FModuleManager();
	return *Manager;
}

void FModuleManager::RegisterModule(const TCHAR* ModuleName, FFactory Factory, bool bPrimaryGame, const TCHAR* ProjectName)
{
	std::lock_guard Lock(ModuleMutex());
	FModuleManager& Manager = Get();
	// The first registration of a name keeps its factory; later ones are ignored. The project name
	// below is set even then, so the last primary game wins.
	if (!Manager.Find(FName(ModuleName)))
	{
		Manager.Entries.Add(FEntry{FName(ModuleName), Factory, nullptr, false});
	}
	if (bPrimaryGame && ProjectName)
	{
		FApp::SetProjectName(ProjectName);
	}
}

FModuleManager::FEntry* FModuleManager::Find(FName ModuleName)
{
	for (FEntry& Entry : Entries)
	{
		if (Entry.Name == ModuleName)
		{
			return &Entry;
		}
	}
	return nullptr;
}

const FModuleManager::FEntry* FModuleManager::Find(FName ModuleName) const
{
	// The cast is sound because the other Find changes nothing, and the result is const again.
	return const_cast<FModuleManager*>(this)->Find(ModuleName);
}

bool FModuleManager::IsModuleLoaded(FName ModuleName) const
{
	const FEntry* Entry = Find(ModuleName);
	return Entry && Entry->Instance;
}

bool FModuleManager::ModuleExists(const TCHAR* ModuleName) const
{
	return Find(FName(ModuleName)) != nullptr;
}

IModuleInterface* FModuleManager::LoadModule(FName ModuleName)
{
	FEntry* Entry = Find(ModuleName);
	if (!Entry)
	{
		return nullptr;
	}
	if (!Entry->Instance)
	{
		Entry->Instance = Entry->Factory();
	}
	if (!Entry->bStarted)
	{
		// Set before the call, so a module that asks for itself during startup gets its instance
		// back instead of starting twice.
		Entry->bStarted = true;
		Entry->Instance->StartupModule();
	}
	return Entry->Instance;
}

IModuleInterface* FModuleManager::GetModule(FName ModuleName)
{
	FEntry* Entry = Find(ModuleName);
	// Null both for an unknown name and for a module not loaded yet; this never creates one.
	return Entry ? Entry->Instance : nullptr;
}

void FModuleManager::StartupAllModules()
{
	for (int32 Index = 0; Index < Entries.Num(); ++Index)
	{
		LoadModule(Entries[Index].Name);
	}
}

void FModuleManager::ShutdownAllModules()
{
	// Goes backwards through the registration order, so modules registered later stop before the
	// earlier ones they may use.
	for (int32 Index = Entries.Num() - 1; Index >= 0; --Index)
	{
		FEntry& Entry = Entries[Index];
		if (Entry.Instance)
		{
			if (Entry.bStarted)
			{
				Entry.Instance->ShutdownModule();
			}
			delete Entry.Instance;
			Entry.Instance = nullptr;
			Entry.bStarted = false;
		}
	}
}
