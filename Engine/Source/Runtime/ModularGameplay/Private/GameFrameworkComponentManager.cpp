/*
 * Matches receiver actors with requests from both sides: a new receiver is checked against every
 * stored request, and a new request against every live receiver. A request carries either a
 * component class or a handler, and the handle given to the caller ends it when destroyed. The
 * static entry points find the manager through the actor's world and forward to the member
 * functions. Receivers and added components are held weakly, so the manager does not keep them
 * alive and has to skip those that are gone.
 */
#include "Components/GameFrameworkComponentManager.h"
#include "Components/ActorComponent.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"

const FName UGameFrameworkComponentManager::NAME_ReceiverAdded(TEXT("ReceiverAdded"));
const FName UGameFrameworkComponentManager::NAME_ReceiverRemoved(TEXT("ReceiverRemoved"));
const FName UGameFrameworkComponentManager::NAME_ExtensionAdded(TEXT("ExtensionAdded"));
const FName UGameFrameworkComponentManager::NAME_ExtensionRemoved(TEXT("ExtensionRemoved"));
const FName UGameFrameworkComponentManager::NAME_GameActorReady(TEXT("GameActorReady"));

// A handle may outlive the manager, in which case there is nothing left to undo.
FComponentRequestHandle::~FComponentRequestHandle()
{
	if (UGameFrameworkComponentManager* Owner = Manager.Get())
	{
		Owner->RemoveRequest(RequestId);
	}
}

UGameFrameworkComponentManager* UGameFrameworkComponentManager::GetForActor(const AActor* Actor, bool bOnlyGameWorlds)
{
	UWorld* World = Actor ? Actor->GetWorld() : nullptr;
	if (!World || (bOnlyGameWorlds && !World->IsGameWorld()))
	{
		return nullptr;
	}
	return UGameInstance::GetSubsystem<UGameFrameworkComponentManager>(World->GetGameInstance());
}

void UGameFrameworkComponentManager::AddGameFrameworkComponentReceiver(AActor* Receiver, bool bAddOnlyInGameWorlds)
{
	if (UGameFrameworkComponentManager* Manager = GetForActor(Receiver, bAddOnlyInGameWorlds))
	{
		Manager->AddReceiver(Receiver);
	}
}

void UGameFrameworkComponentManager::RemoveGameFrameworkComponentReceiver(AActor* Receiver)
{
	// The world check is switched off so that an actor registered with the flag off can also be
	// removed.
	if (UGameFrameworkComponentManager* Manager = GetForActor(Receiver, false))
	{
		Manager->RemoveReceiver(Receiver);
	}
}

void UGameFrameworkComponentManager::SendGameFrameworkComponentExtensionEvent(AActor* Receiver, const FName& EventName, bool bOnlyInGameWorlds)
{
	if (UGameFrameworkComponentManager* Manager = GetForActor(Receiver, bOnlyInGameWorlds))
	{
		Manager->SendExtensionEvent(Receiver, EventName);
	}
}

bool UGameFrameworkComponentManager::IsReceiver(const AActor* Actor) const
{
	for (const TWeakObjectPtr<AActor>& Receiver : Receivers)
	{
		// A stale weak pointer also yields null, so without the test on Actor a null argument
		// would match a dead entry.
		if (Actor && Receiver.Get() == Actor)
		{
			return true;
		}
	}
	return false;
}

TArray<AActor*> UGameFrameworkComponentManager::GetReceivers() const
{
	TArray<AActor*> Result;
	for (const TWeakObjectPtr<AActor>& Receiver : Receivers)
	{
		if (AActor* Actor = Receiver.Get())
		{
			Result.Add(Actor);
		}
	}
	return Result;
}

// Repeated calls for the same actor are ignored; otherwise it would get each requested component
// twice.
void UGameFrameworkComponentManager::AddReceiver(AActor* Receiver)
{
	if (!Receiver || IsReceiver(Receiver))
	{
		return;
	}
	// Destroyed actors may never have been removed explicitly, so their entries are cleared out
	// here.
	Receivers.RemoveAll([](const TWeakObjectPtr<AActor>& Weak) { return !Weak.IsValid(); });
	Receivers.Add(Receiver);
	for (FRequest& Request : Requests)
	{
		// Handler requests have no component class and are passed over. Components are added
		// before the handlers are told, so a handler that hears of the new receiver finds them in
		// place.
		if (Request.ComponentClass && Receiver->IsA(Request.ReceiverClass))
		{
			AddRequestedComponent(Request, Receiver);
		}
	}
	NotifyHandlers(Receiver, NAME_ReceiverAdded);
}

void UGameFrameworkComponentManager::RemoveReceiver(AActor* Receiver)
{
	if (!IsReceiver(Receiver))
	{
		return;
	}
	// The reverse of adding: handlers hear of the removal while the actor still has its components
	// and still counts as a receiver.
	NotifyHandlers(Receiver, NAME_ReceiverRemoved);
	for (FRequest& Request : Requests)
	{
		// Walks backwards because RemoveAt shifts the later entries down; going forwards would
		// skip one after each removal.
		for (int32 i = Request.Added.Num() - 1; i >= 0; --i)
		{
			if (Request.Added[i].Key.Get() == Receiver)
			{
				if (UActorComponent* Component = Request.Added[i].Value.Get())
				{
					Component->DestroyComponent();
				}
				Request.Added.RemoveAt(i);
			}
		}
	}
	Receivers.RemoveAll([Receiver](const TWeakObjectPtr<AActor>& Weak) { return !Weak.IsValid() || Weak.Get() == Receiver; });
}

void UGameFrameworkComponentManager::SendExtensionEvent(AActor* Receiver, FName EventName)
{
	if (Receiver)
	{
		NotifyHandlers(Receiver, EventName);
	}
}

void UGameFrameworkComponentManager::NotifyHandlers(AActor* Receiver, FName EventName)
{
	// A handler may add or remove requests: call on a copy.
	TArray<FExtensionHandlerDelegate> Handlers;
	for (const FRequest& Request : Requests)
	{
		if (Request.Handler.IsBound() && Receiver->IsA(Request.ReceiverClass))
		{
			Handlers.Add(Request.Handler);
		}
	}
	// Since these are copies, a handler whose request is removed by an earlier one in this round
	// still gets the event.
	for (const FExtensionHandlerDelegate& Handler : Handlers)
	{
		Handler.ExecuteIfBound(Receiver, EventName);
	}
}

void UGameFrameworkComponentManager::AddRequestedComponent(FRequest& Request, AActor* Receiver)
{
	UActorComponent* Component = NewObject<UActorComponent>(Receiver, Request.ComponentClass);
	Component->RegisterComponent();
	// An actor already in play has had its begin play, so the late component is given its own
	// here.
	if (Receiver->HasActorBegunPlay())
	{
		Component->VeskDispatchBeginPlay();
	}
	Request.Added.Add(TPair<TWeakObjectPtr<AActor>, TWeakObjectPtr<UActorComponent>>(Receiver, Component));
}

// The manager keeps no reference to the handle. A caller that discards it ends the request at
// once.
TSharedPtr<FComponentRequestHandle> UGameFrameworkComponentManager::MakeHandle(uint64 RequestId)
{
	TSharedPtr<FComponentRequestHandle> Handle = MakeShared<FComponentRequestHandle>();
	Handle->Manager = this;
	Handle->RequestId = RequestId;
	return Handle;
}

TSharedPtr<FComponentRequestHandle> UGameFrameworkComponentManager::AddComponentRequest(TSubclassOf<AActor> ReceiverClass, TSubclassOf<UActorComponent> ComponentClass)
{
	if (!ReceiverClass.Get() || !ComponentClass.Get())
	{
		return nullptr;
	}
	FRequest Request;
	Request.Id = NextRequestId++;
	Request.ReceiverClass = ReceiverClass.Get();
	Request.ComponentClass = ComponentClass.Get();
	Requests.Add(MoveTemp(Request));
	// Taken from the array because the local Request has been moved from; the components added
	// below must be recorded in the stored entry.
	FRequest& Added = Requests.Last();
	for (AActor* Receiver : GetReceivers())
	{
		if (Receiver->IsA(Added.ReceiverClass))
		{
			AddRequestedComponent(Added, Receiver);
		}
	}
	return MakeHandle(Added.Id);
}

TSharedPtr<FComponentRequestHandle> UGameFrameworkComponentManager::AddExtensionHandler(TSubclassOf<AActor> ReceiverClass, FExtensionHandlerDelegate Handler)
{
	if (!ReceiverClass.Get() || !Handler.IsBound())
	{
		return nullptr;
	}
	FRequest Request;
	Request.Id = NextRequestId++;
	Request.ReceiverClass = ReceiverClass.Get();
	Request.Handler = Handler;
	Requests.Add(MoveTemp(Request));
	// The handler called below may add or remove requests and so move the array, so the id is
	// copied first.
	const uint64 Id = Requests.Last().Id;
	for (AActor* Receiver : GetReceivers())
	{
		if (Receiver->IsA(ReceiverClass.Get()))
		{
			// Only the new handler is called; the ones already registered hear nothing of it.
			Handler.ExecuteIfBound(Receiver, NAME_ExtensionAdded);
		}
	}
	return MakeHandle(Id);
}

void UGameFrameworkComponentManager::RemoveRequest(uint64 RequestId)
{
	const int32 Index = Requests.IndexOfByPredicate([RequestId](const FRequest& Request) { return Request.Id == RequestId; });
	if (Index == INDEX_NONE)
	{
		return;
	}
	// The request leaves the list before any component is destroyed or handler called, so code
	// that calls back into the manager no longer finds it.
	FRequest Request = MoveTemp(Requests[Index]);
	Requests.RemoveAt(Index);
	for (const auto& Pair : Request.Added)
	{
		if (UActorComponent* Component = Pair.Value.Get())
		{
			Component->DestroyComponent();
		}
	}
	if (Request.Handler.IsBound())
	{
		for (AActor* Receiver : GetReceivers())
		{
			if (Receiver->IsA(Request.ReceiverClass))
			{
				Request.Handler.ExecuteIfBound(Receiver, NAME_ExtensionRemoved);
			}
		}
	}
}

// Drops everything without destroying components or calling handlers. Handles released later find
// no request with their id, and RemoveRequest returns early.
void UGameFrameworkComponentManager::Deinitialize()
{
	Requests.Empty();
	Receivers.Empty();
	Super::Deinitialize();
}

IMPLEMENT_VESK_CLASS(UGameFrameworkComponentManager, "/Script/ModularGameplay") {}
