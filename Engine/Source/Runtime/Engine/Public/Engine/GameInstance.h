// One game instance lives for the whole run: made by the engine loop from
// the project's GameInstanceClass before the first map loads, kept across
// level changes, shut down at exit.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Subsystems/GameInstanceSubsystem.h"

class UWorld;
class UEngine;
class APlayerController;

UCLASS()
class UGameInstance : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UGameInstance, UObject)

public:
	virtual void Init();
	virtual void Shutdown();
	virtual void OnStart() {}
	// The current world (none before the first map and after shutdown).
	virtual UWorld* GetWorld() const override;
	APlayerController* GetFirstLocalPlayerController(const UWorld* World = nullptr) const;

	template <typename T>
	T* GetSubsystem() const
	{
		return static_cast<T*>(SubsystemCollection.GetSubsystemInternal(T::StaticClass()));
	}
	template <typename T>
	static T* GetSubsystem(const UGameInstance* GameInstance)
	{
		return GameInstance ? GameInstance->GetSubsystem<T>() : nullptr;
	}
	static void AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector);

	// Engine-loop entry points.
	void VeskInitSubsystems();
	void VeskSetWorld(UWorld* InWorld) { CurrentWorld = InWorld; }

private:
	FSubsystemCollectionBase SubsystemCollection;
	UWorld* CurrentWorld = nullptr;
	bool bSubsystemsDeinitialized = false;
};
