// One comment lane: the nodes placed in it, the newest last.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class UUI_BulletChatNode;

UCLASS()
class UBulletChatTrack : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UBulletChatTrack, UObject)

public:
	void AddNode(UUI_BulletChatNode* Node);
	// Free when empty, or when its last node lets Node follow (see VeskTutoria::IsLaneFreeBehind).
	bool CanAddNode(UUI_BulletChatNode* Node) const;
	const TArray<UUI_BulletChatNode*>& GetNodes() const { return Nodes; }

	void OnNodeEnd(UUI_BulletChatNode* Node);
	UFUNCTION() void OnTick() {}

	virtual void BeginDestroy() override;

private:
	friend class UBulletChatTrackManager;
	void ForgetNodes() { Nodes.Empty(); }

	UPROPERTY() TArray<UUI_BulletChatNode*> Nodes;
};
