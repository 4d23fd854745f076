// The Blueprint asynchronous node of a streamed lip-sync request: Started
// when the request went out (or could not), Chunk per received animation,
// Completed once at the end. One stream runs at a time in the process.
#pragma once

#include "Kismet/BlueprintAsyncActionBase.h"
#include "VisemeSDKTypes.h"

class FATLStreamAction;
class FBasePendingAction;
class FVisemeSDKATLResponse;

UCLASS()
class UBaseStreamAction : public UBlueprintAsyncActionBase
{
	GENERATED_BODY()
	VESK_CLASS(UBaseStreamAction, UBlueprintAsyncActionBase)

public:
	UPROPERTY(BlueprintAssignable) FBaseStreamActionOutputPin Chunk;
	UPROPERTY(BlueprintAssignable) FBaseStreamActionOutputPin Completed;
	UPROPERTY(BlueprintAssignable) FBaseStreamActionOutputPin Started;

	UFUNCTION(BlueprintCallable, meta = (BlueprintInternalUseOnly = "true"))
	static UBaseStreamAction* ATLStream(FVisemeSDKATLInput Input);

	// Starts the stream in the game's world. Refused, with Started and
	// Completed fired once each with bSuccess false and the reason, while
	// another node's stream runs or when there is no world.
	virtual void Activate() override;
	virtual void BeginDestroy() override;

	static bool VeskIsStreamActionRunning() { return bStreamActionRunning; }
	FATLStreamAction* VeskGetStreamAction() const { return StreamAction; }

private:
	void Refuse(const FString& Reason);
	void HandleStarted(FBasePendingAction* Action, UATLStreamBuffer* Buffer, bool bStarted);
	void HandleChunk(FBasePendingAction* Action, FVisemeSDKATLResponse* Response);
	void HandleCompleted(FBasePendingAction* Action);
	void HandleDeleted(FBasePendingAction* Action);
	void EndRunning();

	FVisemeSDKATLInput Input;
	FATLStreamAction* StreamAction = nullptr;
	// This node is the one whose stream runs.
	bool bOwnsRunningFlag = false;
	static bool bStreamActionRunning;
};
