// The game-framework component manager of the modular gameplay framework:
// one per game instance (a game-instance subsystem). Actors that want to be
// extended at run time register as receivers; requests made for a receiver
// class add components to every receiver of that class (now and later), and
// extension handlers for a class hear what happens to its receivers:
// NAME_ExtensionAdded for each existing receiver when the handler is added,
// NAME_ReceiverAdded and NAME_ReceiverRemoved as receivers come and go, and
// every extension event sent for one of them ("GameActorReady", ...).
//
// The static entry points find the manager of the actor's game instance and
// do nothing for a null actor or an actor whose world has no game instance;
// with the game-world flag they also do nothing outside game worlds (editor
// and preview worlds). Removal has no such flag.
#pragma once

#include "CoreMinimal.h"
#include "Subsystems/GameInstanceSubsystem.h"
#include "Templates/SubclassOf.h"
#include "UObject/WeakObjectPtr.h"

class AActor;
class UActorComponent;
class UGameFrameworkComponentManager;

DECLARE_DELEGATE_TwoParams(FVeskExtensionHandlerDelegate, AActor*, FName);

// Keeps a request alive; the request ends (its components leave the
// receivers, its handler is dropped) when the last handle goes.
struct FComponentRequestHandle
{
	~FComponentRequestHandle();
	bool IsValid() const { return Manager.IsValid(); }

private:
	friend class UGameFrameworkComponentManager;
	TWeakObjectPtr<UGameFrameworkComponentManager> Manager;
	uint64 RequestId = 0;
};

UCLASS()
class UGameFrameworkComponentManager : public UGameInstanceSubsystem
{
	GENERATED_BODY()
	VESK_CLASS(UGameFrameworkComponentManager, UGameInstanceSubsystem)

public:
	using FExtensionHandlerDelegate = FVeskExtensionHandlerDelegate;

	static const FName NAME_ReceiverAdded;
	static const FName NAME_ReceiverRemoved;
	static const FName NAME_ExtensionAdded;
	static const FName NAME_ExtensionRemoved;
	static const FName NAME_GameActorReady;

	static void AddGameFrameworkComponentReceiver(AActor* Receiver, bool bAddOnlyInGameWorlds = true);
	static void RemoveGameFrameworkComponentReceiver(AActor* Receiver);
	static void SendGameFrameworkComponentExtensionEvent(AActor* Receiver, const FName& EventName, bool bOnlyInGameWorlds = true);
	// The manager of the actor's game instance; null as the entry points say.
	static UGameFrameworkComponentManager* GetForActor(const AActor* Actor, bool bOnlyGameWorlds = true);

	void AddReceiver(AActor* Receiver);
	void RemoveReceiver(AActor* Receiver);
	void SendExtensionEvent(AActor* Receiver, FName EventName);
	bool IsReceiver(const AActor* Actor) const;
	TArray<AActor*> GetReceivers() const;

	// A component of ComponentClass on every receiver of ReceiverClass (or a subclass).
	TSharedPtr<FComponentRequestHandle> AddComponentRequest(TSubclassOf<AActor> ReceiverClass, TSubclassOf<UActorComponent> ComponentClass);
	TSharedPtr<FComponentRequestHandle> AddExtensionHandler(TSubclassOf<AActor> ReceiverClass, FExtensionHandlerDelegate Handler);

	virtual void Deinitialize() override;

private:
	friend struct FComponentRequestHandle;

	struct FRequest
	{
		uint64 Id = 0;
		UClass* ReceiverClass = nullptr;
		UClass* ComponentClass = nullptr;
		FExtensionHandlerDelegate Handler;
		// Components this request added, by receiver.
		TArray<TPair<TWeakObjectPtr<AActor>, TWeakObjectPtr<UActorComponent>>> Added;
	};

	void RemoveRequest(uint64 RequestId);
	void AddRequestedComponent(FRequest& Request, AActor* Receiver);
	void NotifyHandlers(AActor* Receiver, FName EventName);
	TSharedPtr<FComponentRequestHandle> MakeHandle(uint64 RequestId);

	TArray<TWeakObjectPtr<AActor>> Receivers;
	TArray<FRequest> Requests;
	uint64 NextRequestId = 1;
};
