// Subsystems: one object per registered subclass, made and initialized with
// their owner (the engine, a game instance) and deinitialized before it ends.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class USubsystem;

class FSubsystemCollectionBase
{
public:
	// Makes (once) and initializes the subsystem of SubsystemClass before the
	// caller goes on; the result is that subsystem.
	USubsystem* InitializeDependency(TSubclassOf<USubsystem> SubsystemClass);
	template <typename T>
	T* InitializeDependency()
	{
		return static_cast<T*>(InitializeDependency(T::StaticClass()));
	}

	// Owner side.
	void Initialize(UObject* InOuter, UClass* InBaseType);
	void Deinitialize();
	USubsystem* GetSubsystemInternal(UClass* SubsystemClass) const;
	void AddReferencedObjects(TArray<UObject*>& OutObjects) const;

private:
	UObject* Outer = nullptr;
	UClass* BaseType = nullptr;
	TArray<USubsystem*> Subsystems;
	TArray<UClass*> Initializing;
};

UCLASS(Abstract)
class USubsystem : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(USubsystem, UObject)

public:
	virtual bool ShouldCreateSubsystem(UObject* Outer) const { return true; }
	virtual void Initialize(FSubsystemCollectionBase& Collection) {}
	virtual void Deinitialize() {}
};

UCLASS(Abstract)
class UDynamicSubsystem : public USubsystem
{
	GENERATED_BODY()
	VESK_CLASS(UDynamicSubsystem, USubsystem)
};
