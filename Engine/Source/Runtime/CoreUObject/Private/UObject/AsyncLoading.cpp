/*
 * Keeps a list of packages being loaded, each under a set of names and with a percentage, so that
 * other threads can poll it. BeginPackage adds an entry, SetPercentage updates it and EndPackage
 * drops it, all under one mutex. The progress observer sits apart in an atomic and is called
 * without that lock.
 */
#include "UObject/AsyncLoading.h"
#include "UObject/CoreUObjectDelegates.h"

#include <atomic>
#include <mutex>

FVeskPreLoadMapDelegate FCoreUObjectDelegates::PreLoadMap;
FVeskPostLoadMapDelegate FCoreUObjectDelegates::PostLoadMapWithWorld;

namespace
{
	struct FLoadingPackage
	{
		TArray<FName> Names;
		float Percent = 0.f;
	};

	// Read by painting threads, written by the game thread.
	std::mutex& LoadingMutex()
	{
		static std::mutex Mutex;
		return Mutex;
	}

	TArray<FLoadingPackage>& LoadingPackages()
	{
		static TArray<FLoadingPackage> Packages;
		return Packages;
	}

	// The caller must hold LoadingMutex for as long as it uses the result, since adding or
	// removing a package can move the entries.
	FLoadingPackage* FindPackage(const FName& Name)
	{
		for (FLoadingPackage& Package : LoadingPackages())
		{
			if (Package.Names.Contains(Name))
			{
				return &Package;
			}
		}
		return nullptr;
	}

	std::atomic<FVeskAsyncLoading::FProgressObserver> GProgressObserver{nullptr};
}

float GetAsyncLoadPercentage(const FName& PackageName)
{
	std::lock_guard<std::mutex> Lock(LoadingMutex());
	const FLoadingPackage* Package = FindPackage(PackageName);
	// -1 means no such package is listed; one that has just begun gives 0.
	return Package ? Package->Percent : -1.f;
}

void FVeskAsyncLoading::BeginPackage(const TArray<FName>& Names)
{
	std::lock_guard<std::mutex> Lock(LoadingMutex());
	FLoadingPackage Package;
	Package.Names = Names;
	LoadingPackages().Add(MoveTemp(Package));
}

void FVeskAsyncLoading::SetPercentage(const FName& Name, float Percent)
{
	std::lock_guard<std::mutex> Lock(LoadingMutex());
	if (FLoadingPackage* Package = FindPackage(Name))
	{
		Package->Percent = FMath::Clamp(Percent, 0.f, 100.f);
	}
}

void FVeskAsyncLoading::EndPackage(const FName& Name)
{
	std::lock_guard<std::mutex> Lock(LoadingMutex());
	LoadingPackages().RemoveAll([&Name](const FLoadingPackage& Package) { return Package.Names.Contains(Name); });
}

void FVeskAsyncLoading::SetProgressObserver(FProgressObserver Observer)
{
	GProgressObserver.store(Observer);
}

void FVeskAsyncLoading::NotifyProgress()
{
	// Loaded once into a local, so clearing the observer from another thread between test and call
	// cannot cause a call through null.
	if (FProgressObserver Observer = GProgressObserver.load())
	{
		Observer();
	}
}
