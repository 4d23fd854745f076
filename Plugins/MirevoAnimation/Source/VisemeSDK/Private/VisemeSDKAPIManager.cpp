/*
 * Runs queued latent actions one at a time, and holds the requests manager and the chat state.
 * QueueAction stores an action with its target and id; Tick hands the next one to the world's
 * latent action manager when none is running, and learns of its end through the completed and
 * deleted events. Initialize has to come first, since it creates the queue that QueueAction
 * requires.
 */
#include "VisemeSDKAPIManager.h"

#include "BasePendingAction.h"
#include "Engine/Engine.h"
#include "Engine/World.h"
#include "Misc/FileHelper.h"
#include "VisemeSDKRequestsManager.h"
#include "VisemeSDKResponse.h"

namespace
{
	// A rejected file's text is logged only this far.
	constexpr int32 MaxLoggedFileCharacters = 256;

	FString Excerpt(const FString& Text)
	{
		// A text of 300 characters comes out as its first 256 followed by three dots.
		return Text.Len() <= MaxLoggedFileCharacters ? Text : Text.Left(MaxLoggedFileCharacters) + TEXT("...");
	}
}

void UVisemeSDKAPIManager::Initialize(FSubsystemCollectionBase& Collection)
{
	Super::Initialize(Collection);
	RequestManager = MakeShared<FVisemeSDKRequestsManager>();
	check(RequestManager.IsValid());
	RequestManager->StartThread();
	RunningAction = FQueuedAction();
	// Entries hold raw pointers that the queue does not delete, so anything left from an earlier
	// initialisation is freed before the queue is replaced.
	DrainQueue();
	// Spsc allows one producer and one consumer thread, so actions must not be queued from several
	// threads at once.
	ActionQueue.Reset(new TQueue<FQueuedAction, EQueueMode::Spsc>());
	ChatIdSource.seed(std::random_device{}());
}

void UVisemeSDKAPIManager::Deinitialize()
{
	// The running action belongs to its world's latent action manager; the
	// waiting ones are ours to free.
	RunningAction = FQueuedAction();
	DrainQueue();
	Super::Deinitialize();
}

void UVisemeSDKAPIManager::DrainQueue()
{
	if (!ActionQueue)
	{
		return;
	}
	FQueuedAction Entry;
	while (ActionQueue->Dequeue(Entry))
	{
		delete Entry.Action;
	}
}

TStatId UVisemeSDKAPIManager::GetStatId() const
{
	RETURN_QUICK_DECLARE_CYCLE_STAT(UVisemeSDKAPIManager, STATGROUP_Tickables);
}

void UVisemeSDKAPIManager::QueueAction(const FLatentActionInfo& LatentInfo, FBasePendingAction* Action)
{
	check(ActionQueue);
	// Target and id are stored beside the pointer so Tick can judge the running action without
	// touching it.
	ActionQueue->Enqueue(FQueuedAction{LatentInfo.CallbackTarget, LatentInfo.UUID, Action});
}

// Takes at most one entry per call; an entry that is thrown away uses up the tick too.
void UVisemeSDKAPIManager::Tick(float DeltaTime)
{
	if (!ActionQueue)
	{
		return;
	}
	// One action at a time. The running action is never dereferenced here:
	// its latent action manager may have deleted it with its target.
	if (RunningAction.Action && RunningAction.UUID != -1 && IsValid(RunningAction.CallbackTarget.Get()))
	{
		return;
	}
	FQueuedAction Entry;
	if (!ActionQueue->Dequeue(Entry))
	{
		return;
	}
	RunningAction = FQueuedAction();
	UObject* Target = Entry.CallbackTarget.Get();
	if (!Entry.Action || Entry.UUID == -1 || !IsValid(Target))
	{
		// Nobody waits for this one any more.
		delete Entry.Action;
		return;
	}
	FBasePendingAction* Action = Entry.Action;
	UWorld* World = Target->GetWorld();
	if (!IsValid(World))
	{
		// The caller still hears of it: outputs written, node output fired.
		Action->FailUnsent(TEXT("World is not valid!"));
		Action->OnCompleted.Broadcast(Action);
		TriggerLatentOutput(Action->LatentInfo);
		delete Action;
		return;
	}
	// Recorded and subscribed before the hand-over, so an end reported early still finds its entry
	// and clears it.
	RunningAction = Entry;
	Action->OnCompleted.AddUObject(this, &UVisemeSDKAPIManager::HandleRunningActionCompleted);
	Action->OnDeleted.AddUObject(this, &UVisemeSDKAPIManager::HandleRunningActionDeleted);
	World->GetLatentActionManager().AddNewAction(Target, Entry.UUID, Action);
}

void UVisemeSDKAPIManager::HandleRunningActionCompleted(FBasePendingAction* Action)
{
	// Both events can come for one action, and a late one must not clear the entry of the action
	// that followed.
	if (RunningAction.Action == Action)
	{
		RunningAction = FQueuedAction();
	}
}

void UVisemeSDKAPIManager::HandleRunningActionDeleted(FBasePendingAction* Action)
{
	// Deleted before it completed (its world went away, or it was aborted).
	HandleRunningActionCompleted(Action);
}

// Fires the node's output directly, for an action that never reached a latent action manager. It
// does nothing when the output is unlinked, the target is invalid or the function is missing.
void UVisemeSDKAPIManager::TriggerLatentOutput(const FLatentActionInfo& LatentInfo)
{
	if (LatentInfo.Linkage == -1 || !IsValid(LatentInfo.CallbackTarget) || !LatentInfo.CallbackTarget->FindFunction(LatentInfo.ExecutionFunction))
	{
		return;
	}
	FLatentResponse Response(0.f);
	Response.TriggerLink(LatentInfo.ExecutionFunction, LatentInfo.Linkage, LatentInfo.CallbackTarget);
	Response.VeskFireLinks();
}

TSharedPtr<FVisemeSDKRequestsManager> UVisemeSDKAPIManager::GetRequestsManager() const
{
	checkf(RequestManager.IsValid(), TEXT("RequestManager.IsValid()"));
	return RequestManager;
}

// Gives null while there is no engine, so callers have to check.
UVisemeSDKAPIManager* UVisemeSDKAPIManager::GetVisemeSDKAPIManager()
{
	return GEngine ? GEngine->GetEngineSubsystem<UVisemeSDKAPIManager>() : nullptr;
}

// Changes the id and drops the history together, so old turns do not end up under the new id.
void UVisemeSDKAPIManager::ResetChat()
{
	// Non-negative: -1 stays the "no conversation yet" value.
	std::uniform_int_distribution<int32> Ids(0, MAX_int32);
	ChatID = Ids(ChatIdSource);
	ChatHistory.Empty();
}

// Puts a saved reply through the same parser as a network reply, then builds the sequence from it.
// Failures before the factory call set Error and leave OutAnimSequence as the caller passed it.
void UVisemeSDKAPIManager::LoadAnimationFromFile(FString AnimationJsonFilename, USkeleton* Skeleton, uint8 InterpolationMode, UAnimSequence*& OutAnimSequence, bool& bSuccess, FString& Error,
	const FATLMappingsInfo& Mappings)
{
	if (!IsValid(Skeleton))
	{
		Error = TEXT("Provide valid skeleton!");
		UE_LOG(LogVisemeSDKAPIManager, Warning, TEXT("%s"), *Error);
		bSuccess = false;
		return;
	}
	FString Text;
	if (!FFileHelper::LoadFileToString(Text, *AnimationJsonFilename))
	{
		Error = FString::Printf(TEXT("File %s does not exist: %s"), *AnimationJsonFilename, TEXT("it cannot be read"));
		UE_LOG(LogVisemeSDKAPIManager, Warning, TEXT("%s"), *Error);
		bSuccess = false;
		return;
	}
	FVisemeSDKATLResponse Response;
	Response.ParseContentString(MoveTemp(Text));
	if (Response.bSuccess)
	{
		OutAnimSequence = FAnimSequenceFactory::CreateAnimSequence(Skeleton, InterpolationMode, Mappings, &Response, Error, nullptr, FString());
		bSuccess = IsValid(OutAnimSequence);
		return;
	}
	Error = Response.Error;
	// Only the log line is shortened; the caller gets the whole error.
	UE_LOG(LogVisemeSDKAPIManager, Warning, TEXT("%s"), *Excerpt(Error));
	bSuccess = false;
}

IMPLEMENT_VESK_CLASS(UVisemeSDKAPIManager, "/Script/VisemeSDK")
{
	VESK_FUNCTION(ResetChat);
}
