// Base of every component: owned by an actor (its outer), ticked after it.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/WeakObjectPtr.h"
#include "Engine/EngineBaseTypes.h"
#include "Engine/EngineTypes.h"

class AActor;
class UWorld;

UCLASS()
class UActorComponent : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UActorComponent, UObject)

public:
	UActorComponent();

	FActorComponentTickFunction PrimaryComponentTick;

	// The actor whose component this is (the first actor among the outers).
	AActor* GetOwner() const;
	template <typename T>
	T* GetOwner() const
	{
		return Cast<T>(GetOwner());
	}
	virtual UWorld* GetWorld() const override;

	// Adds a component made after its actor was spawned to the actor.
	void RegisterComponent();
	void UnregisterComponent();
	// Registers a component that belongs to no actor (one a widget made) with a world.
	void RegisterComponentWithWorld(UWorld* InWorld);
	bool IsRegistered() const { return bRegistered; }
	void DestroyComponent(bool bPromoteChildren = false);

	virtual void BeginPlay();
	virtual void TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction);
	virtual void EndPlay(const EEndPlayReason::Type EndPlayReason);
	virtual void OnRegister() {}
	virtual void OnUnregister() {}
	virtual void InitializeComponent() {}

	bool HasBegunPlay() const { return bHasBegunPlay; }
	bool IsComponentTickEnabled() const { return PrimaryComponentTick.IsTickFunctionEnabled(); }
	void Activate(bool bReset = false) { bIsActive = true; }
	bool IsActive() const { return bIsActive; }

	// Engine-loop entry points.
	void VeskDispatchBeginPlay();
	void VeskDispatchEndPlay(EEndPlayReason::Type Reason);

protected:
	bool bAutoActivate = true;
	bool bIsActive = true;

private:
	friend class AActor;
	bool bRegistered = false;
	bool bHasBegunPlay = false;
	TWeakObjectPtr<UWorld> RegisteredWorld;
};

