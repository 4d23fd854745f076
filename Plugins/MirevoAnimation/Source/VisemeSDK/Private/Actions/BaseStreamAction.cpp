/*
 * Wraps one ATL stream in an async node. Activate creates the stream action, subscribes to its
 * delegates and hands it to the world's latent action manager; the handlers then pass its events
 * on to Started, Chunk and Completed. A static flag shared by all nodes lets one stream run at a
 * time. StreamAction is a raw pointer, valid until HandleDeleted clears it.
 */
#include "BaseStreamAction.h"

#include "ATLActions.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "UObject/Package.h"

bool UBaseStreamAction::bStreamActionRunning = false;

UBaseStreamAction* UBaseStreamAction::ATLStream(FVisemeSDKATLInput Input)
{
	UBaseStreamAction* Node = NewObject<UBaseStreamAction>(GetTransientPackage());
	checkf(Node != nullptr, TEXT("Node != nullptr"));
	Node->Input = MoveTemp(Input);
	return Node;
}

void UBaseStreamAction::Activate()
{
	if (bStreamActionRunning)
	{
		FFrame::KismetExecutionMessage(TEXT("Async action is already running"), ELogVerbosity::Warning);
		Refuse(TEXT("Async action is already running"));
		return;
	}
	if (StreamAction)
	{
		Refuse(TEXT("This node's stream is already running"));
		return;
	}
	FFrame::KismetExecutionMessage(TEXT("UBaseStreamAction Activate!"), ELogVerbosity::Log);
	// The node lives in the transient package: its world is the game's.
	UWorld* World = GEngine ? GEngine->VeskGetCurrentWorld() : nullptr;
	if (!IsValid(World))
	{
		Refuse(TEXT("World is not valid!"));
		return;
	}
	StreamAction = new FATLStreamAction(Input);
	StreamAction->OnChunkReceived.AddUObject(this, &UBaseStreamAction::HandleChunk);
	StreamAction->OnCompleted.AddUObject(this, &UBaseStreamAction::HandleCompleted);
	StreamAction->OnRequestStarted.AddUObject(this, &UBaseStreamAction::HandleStarted);
	StreamAction->OnDeleted.AddUObject(this, &UBaseStreamAction::HandleDeleted);
	bStreamActionRunning = true;
	bOwnsRunningFlag = true;
	RegisterWithGameInstance(this);
	// Registered under this node: if the node goes, the stream is cancelled;
	// the action ends itself in the update that completed it.
	World->GetLatentActionManager().AddNewAction(this, -1, StreamAction);
}

void UBaseStreamAction::Refuse(const FString& Reason)
{
	// Both outputs fire, so a graph that listens to just one of them still learns of the refusal
	// and its reason.
	Started.Broadcast(nullptr, nullptr, false, Reason);
	Completed.Broadcast(nullptr, nullptr, false, Reason);
}

void UBaseStreamAction::HandleStarted(FBasePendingAction* Action, UATLStreamBuffer* Buffer, bool bStarted)
{
	Started.Broadcast(nullptr, Buffer, bStarted, static_cast<FATLStreamAction*>(Action)->Error);
}

void UBaseStreamAction::HandleChunk(FBasePendingAction* Action, FVisemeSDKATLResponse* Response)
{
	checkf(Action != nullptr, TEXT("CurrentAction != nullptr"));
	FATLStreamAction* Stream = static_cast<FATLStreamAction*>(Action);
	// A chunk that gave no animation says so, with its error.
	Chunk.Broadcast(Stream->Animation, nullptr, IsValid(Stream->Animation), Stream->Error);
}

void UBaseStreamAction::HandleCompleted(FBasePendingAction* Action)
{
	checkf(Action != nullptr, TEXT("CurrentAction != nullptr"));
	FATLStreamAction* Stream = static_cast<FATLStreamAction*>(Action);
	// The shared flag is freed before the broadcast, so a listener of Completed can activate
	// another node at once. This same node would still be refused, as StreamAction is cleared only
	// in HandleDeleted.
	EndRunning();
	Completed.Broadcast(Stream->Animation, nullptr, Stream->Error.IsEmpty(), Stream->Error);
	SetReadyToDestroy();
}

void UBaseStreamAction::HandleDeleted(FBasePendingAction* Action)
{
	// OnDeleted comes from the base destructor, when the derived part of the action is already
	// destroyed, so the pointer is compared here and never cast.
	if (Action == StreamAction)
	{
		StreamAction = nullptr;
		EndRunning();
	}
}

void UBaseStreamAction::EndRunning()
{
	// Only the node that raised the shared flag lowers it; otherwise a refused node would release
	// another node's stream when destroyed. Completion, deletion and BeginDestroy may all come
	// through here, and repeats do nothing.
	if (bOwnsRunningFlag)
	{
		bOwnsRunningFlag = false;
		bStreamActionRunning = false;
	}
}

void UBaseStreamAction::BeginDestroy()
{
	Super::BeginDestroy();
	if (StreamAction)
	{
		StreamAction->OnChunkReceived.Clear();
		StreamAction->NotifyObjectDestroyed();
	}
	EndRunning();
}

IMPLEMENT_VESK_CLASS(UBaseStreamAction, "/Script/VisemeSDK") {}
