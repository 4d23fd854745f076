// The vendor module's Blueprint face: an engine subsystem that owns the
// requests manager, runs the queued actions of its latent request functions
// strictly one at a time in call order, keeps the chat state and loads an
// animation sequence straight from a lip-sync JSON file.
#pragma once

#include "AnimSequenceFactory.h"
#include "Containers/Queue.h"
#include "CoreMinimal.h"
#include "Engine/LatentActionManager.h"
#include "Subsystems/EngineSubsystem.h"
#include "Tickable.h"
#include "VisemeSDKTypes.h"

#include <random>

class FBasePendingAction;
class FVisemeSDKRequestsManager;

// One latent call waiting for its turn. The action belongs to the entry
// until it enters the world's latent action manager. The target is held
// weakly, so a target collected while its call waits is seen as gone.
struct FQueuedAction
{
	TWeakObjectPtr<UObject> CallbackTarget;
	int32 UUID = -1;
	FBasePendingAction* Action = nullptr;
};

UCLASS()
class UVisemeSDKAPIManager : public UEngineSubsystem, public FTickableGameObject
{
	GENERATED_BODY()
	VESK_CLASS(UVisemeSDKAPIManager, UEngineSubsystem)

public:
	// For Blueprint binding; nothing in the module broadcasts it.
	UPROPERTY(BlueprintAssignable) FOnRequestCompleted OnRequestCompleted;

	virtual void Initialize(FSubsystemCollectionBase& Collection) override;
	virtual void Deinitialize() override;
	virtual void Tick(float DeltaTime) override;
	virtual TStatId GetStatId() const override;
	virtual bool IsTickableInEditor() const override { return false; }

	// Latent request functions: the outputs are written when the call's action
	// completed, then the node's output fires. A call that cannot start (no
	// world, no token, invalid input) writes bSuccess false and Error and
	// fires the output at once.
	UFUNCTION(BlueprintCallable, meta = (Latent, LatentInfo = "LatentInfo", WorldContext = "WorldContextObject"))
	void ATLAudioToLipsync(const FVisemeSDKATLInput& ATLInput, bool& bSuccess, FVisemeSDKATLOutput& ATLOutput, FString& Error, FLatentActionInfo LatentInfo, UObject* WorldContextObject);
	UFUNCTION(BlueprintCallable, meta = (Latent, LatentInfo = "LatentInfo", WorldContext = "WorldContextObject"))
	void ATLStreamAudioToLipsync(const FVisemeSDKATLInput& ATLInput, bool& bSuccess, FVisemeSDKATLOutput& ATLOutput, FString& Error, FLatentActionInfo LatentInfo, UObject* WorldContextObject);
	UFUNCTION(BlueprintCallable, meta = (Latent, LatentInfo = "LatentInfo", WorldContext = "WorldContextObject"))
	void ChatBot(const FVisemeSDKChatInput& ChatInput, bool& bSuccess, FVisemeSDKChatOutput& ChatOutput, FString& Error, FLatentActionInfo LatentInfo, UObject* WorldContextObject);
	UFUNCTION(BlueprintCallable, meta = (Latent, LatentInfo = "LatentInfo", WorldContext = "WorldContextObject"))
	void Combo(const FVisemeSDKComboInput& ComboInput, bool& bSuccess, FVisemeSDKComboOutput& ComboOutput, FString& Error, FLatentActionInfo LatentInfo, UObject* WorldContextObject);
	UFUNCTION(BlueprintCallable, meta = (Latent, LatentInfo = "LatentInfo", WorldContext = "WorldContextObject"))
	void TTSTextToSpeech(const FVisemeSDKTTSInput& TTSInput, bool& bSuccess, FVisemeSDKTTSOutput& TTSOutput, FString& Error, FLatentActionInfo LatentInfo, UObject* WorldContextObject);

	UFUNCTION(BlueprintCallable)
	void LoadAnimationFromFile(FString AnimationJsonFilename, USkeleton* Skeleton, uint8 InterpolationMode, UAnimSequence*& OutAnimSequence, bool& bSuccess, FString& Error, const FATLMappingsInfo& Mappings);
	// Starts a new conversation: a new chat id, an empty history.
	UFUNCTION(BlueprintCallable) void ResetChat();
	UFUNCTION(BlueprintPure) static UVisemeSDKAPIManager* GetVisemeSDKAPIManager();

	// For the actions.
	TSharedPtr<FVisemeSDKRequestsManager> GetRequestsManager() const;
	void AddChatHistory(const FString& Text) { ChatHistory.Add(Text); }
	int32 GetChatID() const { return ChatID; }
	const TArray<FString>& GetChatHistory() const { return ChatHistory; }

	// Appends Action for the node of LatentInfo; the queue owns it from now on.
	void QueueAction(const FLatentActionInfo& LatentInfo, FBasePendingAction* Action);
	// Fires the node's output now (Linkage -1, a gone target or a missing
	// function fire nothing).
	static void TriggerLatentOutput(const FLatentActionInfo& LatentInfo);

	bool VeskHasRunningAction() const { return RunningAction.Action != nullptr; }
	// Seeds the chat id source (tests).
	void VeskSeedChatIds(uint32 Seed) { ChatIdSource.seed(Seed); }

private:
	void HandleRunningActionCompleted(FBasePendingAction* Action);
	void HandleRunningActionDeleted(FBasePendingAction* Action);
	void DrainQueue();

	FQueuedAction RunningAction;
	TSharedPtr<FVisemeSDKRequestsManager> RequestManager;
	int32 ChatID = -1;
	TArray<FString> ChatHistory;
	TUniquePtr<TQueue<FQueuedAction, EQueueMode::Spsc>> ActionQueue;
	std::mt19937 ChatIdSource;
};
