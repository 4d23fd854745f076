// The overlay's lanes and the comments on screen: makes a node for a comment
// (one node per comment id at a time), then, once the node knows its size,
// gives it the topmost group of adjacent free lanes it needs (or a random
// group when none is free). Every node it made is tracked, in a lane or not,
// so pausing and clearing reach them all.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Templates/SubclassOf.h"
#include "UI/BulletChat/BulletChatData.h"

class UCanvasPanel;
class UBulletChatTrack;
class UUI_BulletChatNode;

UCLASS()
class UBulletChatTrackManager : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UBulletChatTrackManager, UObject)

public:
	// Whole lanes of the canvas's height, made once.
	void Init(UCanvasPanel* InCanvas, TSubclassOf<UUI_BulletChatNode> InNodeClass);
	void SpawnNode(const FBulletChatData& Data);
	// Puts Node into lanes Start .. Start + Count - 1; false when they do not all exist.
	bool PlaceNode(UUI_BulletChatNode* Node, int32 Start, int32 Count);
	void ClearNodes();
	void PauseNodes();
	void ResumeNodes();
	int32 GetTrackCount() const { return Tracks.Num(); }
	UBulletChatTrack* GetTrack(int32 Index) const { return Tracks.IsValidIndex(Index) ? Tracks[Index] : nullptr; }
	const TArray<int32>& GetShowingNodeIDs() const { return ShowingNodeIDs; }
	TArray<UUI_BulletChatNode*> GetNodes() const;
	bool IsPaused() const { return bPaused; }

	virtual void BeginDestroy() override;

private:
	UFUNCTION() void OnFinishSpawnNode(UUI_BulletChatNode* BulletChatNode);
	UFUNCTION() void OnNodeEnd(UUI_BulletChatNode* BulletChatNode);

	UCanvasPanel* Canvas = nullptr;
	TSubclassOf<UUI_BulletChatNode> NodeClass;
	int32 TrackCount = 0;
	bool bPaused = false;
	UPROPERTY() TArray<UBulletChatTrack*> Tracks;
	UPROPERTY() TArray<int32> ShowingNodeIDs;
	// Every live node this manager made, in a lane or not.
	UPROPERTY() TArray<UUI_BulletChatNode*> AllNodes;
};
