// Actors live in a world, which made them (UWorld::SpawnActor) and ticks
// them. Its components are the UActorComponents made with the actor as outer
// (CreateDefaultSubobject in the constructor) or registered later; the root
// component's transform is the actor's.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Engine/EngineBaseTypes.h"
#include "Engine/EngineTypes.h"
#include "Components/SceneComponent.h"
#include "InputCoreTypes.h"

class UWorld;
class APawn;
class APlayerController;
class UInputComponent;
class UPrimitiveComponent;
class FTimerManager;
class UGameInstance;
class AActor;

UCLASS()
class AActor : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(AActor, UObject)

public:
	AActor();

	FActorTickFunction PrimaryActorTick;
	UPROPERTY() UInputComponent* InputComponent = nullptr;
	TArray<FName> Tags;

	virtual UWorld* GetWorld() const override;
	UGameInstance* GetGameInstance() const;

	// Lifecycle, called by the world: PreInitializeComponents before the
	// components are registered and initialized, PostInitializeComponents after spawning,
	// BeginPlay once the world has begun play, Tick each frame while ticking
	// is enabled (components tick right after their actor), EndPlay when the
	// actor is destroyed or its world torn down.
	virtual void PreInitializeComponents() {}
	virtual void PostInitializeComponents() {}
	virtual void OnConstruction(const FTransform& Transform) {}
	virtual void BeginPlay();
	virtual void Tick(float DeltaSeconds);
	virtual void EndPlay(const EEndPlayReason::Type EndPlayReason);
	// The per-frame entry the world calls; the default calls Tick.
	virtual void TickActor(float DeltaTime, ELevelTick TickType, FActorTickFunction& ThisTickFunction);
	virtual void Destroyed() {}

	// Ends play and removes the actor from its world; the object is freed by
	// the next garbage collection. True when the actor is (being) destroyed.
	bool Destroy(bool bNetForce = false, bool bShouldModifyLevel = true);
	bool IsActorBeingDestroyed() const { return bActorIsBeingDestroyed; }
	bool HasActorBegunPlay() const { return bActorHasBegunPlay; }

	void SetActorTickEnabled(bool bEnabled) { PrimaryActorTick.SetTickFunctionEnable(bEnabled); }

	// Transform of the root component; zero/identity without one.
	FVector GetActorLocation() const;
	FRotator GetActorRotation() const;
	bool SetActorLocation(const FVector& NewLocation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	bool SetActorRotation(FRotator NewRotation, ETeleportType Teleport = ETeleportType::None);

	USceneComponent* GetRootComponent() const { return RootComponent; }

	// Components in the order they were made or registered.
	const TArray<UActorComponent*>& GetComponents() const { return OwnedComponents; }
	template <typename T>
	void GetComponents(TArray<T*>& OutComponents) const
	{
		OutComponents.Reset();
		for (UActorComponent* Component : OwnedComponents)
		{
			if (T* Typed = Cast<T>(Component))
			{
				OutComponents.Add(Typed);
			}
		}
	}
	UActorComponent* FindComponentByClass(const TSubclassOf<UActorComponent> ComponentClass) const;
	template <typename T>
	T* FindComponentByClass() const
	{
		return static_cast<T*>(FindComponentByClass(T::StaticClass()));
	}
	void AddOwnedComponent(UActorComponent* Component);
	void RemoveOwnedComponent(UActorComponent* Component);

	AActor* GetOwner() const { return Owner; }
	template <typename T>
	T* GetOwner() const
	{
		return Cast<T>(Owner);
	}
	void SetOwner(AActor* NewOwner) { Owner = NewOwner; }
	void SetInstigator(APawn* InInstigator) { Instigator = InInstigator; }

	// Input of this actor through a player controller (APlayerController overrides).
	virtual void EnableInput(APlayerController* PlayerController);
	virtual void DisableInput(APlayerController* PlayerController);

	// Engine-loop entry points.
	void VeskDispatchBeginPlay();
	void VeskDispatchEndPlay(EEndPlayReason::Type Reason);
	void VeskTickActorAndComponents(float DeltaSeconds);
	void VeskGatherConstructedComponents();
	void VeskSetWorld(UWorld* InWorld) { OwningWorld = InWorld; }
	void VeskSetCreationTime(double InTime) { CreationTime = InTime; }

protected:
	UPROPERTY() USceneComponent* RootComponent = nullptr;

private:
	UPROPERTY() TArray<UActorComponent*> OwnedComponents;
	UPROPERTY() AActor* Owner = nullptr;
	UPROPERTY() APawn* Instigator = nullptr;
	UWorld* OwningWorld = nullptr;
	double CreationTime = 0;
	bool bActorHasBegunPlay = false;
	bool bActorIsBeingDestroyed = false;
};
