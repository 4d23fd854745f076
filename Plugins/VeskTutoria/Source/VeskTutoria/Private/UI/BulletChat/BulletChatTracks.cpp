/*
 * Places bullet chat nodes in the horizontal lanes of a canvas and tracks them until they end.
 * SpawnNode creates a node at the right edge, and OnFinishSpawnNode later picks its lanes from its
 * size and speed. A tall node is listed in several lanes, and its end event removes it from those
 * lanes and from the manager's own lists. The pause flag is kept, so nodes spawned during a pause
 * stand still too.
 */
#include "UI/BulletChat/BulletChatTrack.h"
#include "UI/BulletChat/BulletChatTrackManager.h"
#include "UI/BulletChat/UI_BulletChatNode.h"
#include "TutoriaText.h"
#include "Components/CanvasPanel.h"
#include "Components/CanvasPanelSlot.h"

// ---- One lane

void UBulletChatTrack::AddNode(UUI_BulletChatNode* Node)
{
	Nodes.Add(Node);
	Node->OnNodeEnd.AddUObject(this, &UBulletChatTrack::OnNodeEnd);
}

bool UBulletChatTrack::CanAddNode(UUI_BulletChatNode* Node) const
{
	if (Nodes.IsEmpty())
	{
		return true;
	}
	// Only the node added last is compared, as it is the one a new node would run into first.
	const UUI_BulletChatNode* Last = Nodes.Last();
	VeskTutoria::FLaneTail Tail;
	Tail.ParentWidth = Last->GetParentSize().X;
	Tail.PositionX = Last->GetPosition().X;
	Tail.Width = Last->GetNodeSize().X;
	Tail.Speed = Last->GetSpeed();
	return VeskTutoria::IsLaneFreeBehind(Tail, Node->GetSpeed());
}

void UBulletChatTrack::OnNodeEnd(UUI_BulletChatNode* Node)
{
	Nodes.Remove(Node);
}

void UBulletChatTrack::BeginDestroy()
{
	Nodes.Empty();
	Super::BeginDestroy();
}

// ---- The lanes of the overlay

void UBulletChatTrackManager::Init(UCanvasPanel* InCanvas, TSubclassOf<UUI_BulletChatNode> InNodeClass)
{
	Canvas = InCanvas;
	NodeClass = InNodeClass;
	// The canvas must already have been laid out: a cached height of zero gives no lanes, and
	// nodes are then never placed.
	TrackCount = VeskTutoria::LaneCountForHeight(Canvas->GetCachedGeometry().GetLocalSize().Y);
	for (int32 Index = 0; Index < TrackCount; ++Index)
	{
		Tracks.Add(NewObject<UBulletChatTrack>(this));
	}
}

void UBulletChatTrackManager::SpawnNode(const FBulletChatData& Data)
{
	UClass* Class = NodeClass.Get();
	if (!Class || !Class->IsChildOf(UUI_BulletChatNode::StaticClass()) || !Canvas)
	{
		return;
	}
	// An id is refused only while its node is showing; OnNodeEnd frees it again.
	if (ShowingNodeIDs.Contains(Data.id))
	{
		return;
	}
	UUI_BulletChatNode* Node = CreateWidget<UUI_BulletChatNode>(Canvas, Class);
	if (!Node)
	{
		return;
	}
	Node->SetBulletChatData(Data);
	Canvas->AddChild(Node);
	Node->SetPosition(FVector2D(Canvas->GetCachedGeometry().GetLocalSize().X, 0));
	ShowingNodeIDs.Add(Data.id);
	AllNodes.Add(Node);
	Node->OnFinishSpawn.BindUObject(this, &UBulletChatTrackManager::OnFinishSpawnNode);
	Node->OnNodeEnd.AddUObject(this, &UBulletChatTrackManager::OnNodeEnd);
	// A node made while paused waits with the others.
	if (bPaused)
	{
		Node->Pause();
	}
}

void UBulletChatTrackManager::OnFinishSpawnNode(UUI_BulletChatNode* Node)
{
	// Lanes are chosen here and not in SpawnNode because the count depends on the node's height.
	const int32 Needed = VeskTutoria::LanesNeeded(Node->GetNodeSize().Y);
	if (Tracks.Num() < 1)
	{
		return;
	}
	// The factor is about 1 / 32767, so the fraction can reach 1.0; ChooseLaneStart caps the
	// resulting start.
	const float Fraction = float(VeskTutoria::Random() & 0x7FFF) * 3.0518509e-05f;
	const int32 Start = VeskTutoria::ChooseLaneStart(
		Tracks.Num(), Needed, [this, Node](int32 Lane) { return Tracks[Lane]->CanAddNode(Node); }, Fraction);
	PlaceNode(Node, Start, Needed);
}

bool UBulletChatTrackManager::PlaceNode(UUI_BulletChatNode* Node, int32 Start, int32 Count)
{
	// Reached by a node that needs more lanes than exist: the chosen start is then 0, and the node
	// joins no lane and keeps the position from SpawnNode.
	if (Tracks.Num() < Start + Count)
	{
		return false;
	}
	for (int32 Lane = Start; Lane < Start + Count; ++Lane)
	{
		Tracks[Lane]->AddNode(Node);
	}
	// Starts just outside the right edge, level with the top of its first lane.
	Node->SetPosition(FVector2D(Node->GetParentSize().X, Start * VeskTutoria::LaneHeight));
	if (bPaused)
	{
		Node->Pause();
	}
	return true;
}

void UBulletChatTrackManager::OnNodeEnd(UUI_BulletChatNode* Node)
{
	const int32 Id = Node->GetBulletChatData().id;
	ShowingNodeIDs.RemoveAll([Id](int32 Showing) { return Showing == Id; });
	AllNodes.Remove(Node);
}

TArray<UUI_BulletChatNode*> UBulletChatTrackManager::GetNodes() const
{
	// Callers loop over this copy, so AllNodes may change while they pause or remove nodes.
	TArray<UUI_BulletChatNode*> Live;
	for (UUI_BulletChatNode* Node : AllNodes)
	{
		if (IsValid(Node))
		{
			Live.Add(Node);
		}
	}
	return Live;
}

void UBulletChatTrackManager::ClearNodes()
{
	for (UUI_BulletChatNode* Node : GetNodes())
	{
		Node->RemoveFromParent();
	}
	// Lanes keep their own lists, and a stale last node would go on blocking new ones.
	for (UBulletChatTrack* Track : Tracks)
	{
		Track->ForgetNodes();
	}
	AllNodes.Empty();
	ShowingNodeIDs.Empty();
}

void UBulletChatTrackManager::PauseNodes()
{
	for (UUI_BulletChatNode* Node : GetNodes())
	{
		Node->Pause();
	}
	bPaused = true;
}

void UBulletChatTrackManager::ResumeNodes()
{
	for (UUI_BulletChatNode* Node : GetNodes())
	{
		Node->Resume();
	}
	bPaused = false;
}

void UBulletChatTrackManager::BeginDestroy()
{
	for (UBulletChatTrack* Track : Tracks)
	{
		if (Track)
		{
			Track->ConditionalBeginDestroy();
		}
	}
	Tracks.Empty();
	// UObject requires the call to the base version, so it comes after the own cleanup and must
	// not be skipped.
	Super::BeginDestroy();
}

IMPLEMENT_VESK_CLASS(UBulletChatTrack, "/Script/VeskTutoria")
{
	VESK_PROPERTY(Nodes);
	VESK_FUNCTION(OnTick);
}

IMPLEMENT_VESK_CLASS(UBulletChatTrackManager, "/Script/VeskTutoria")
{
	VESK_PROPERTY(Tracks);
	VESK_PROPERTY(ShowingNodeIDs);
	VESK_PROPERTY(AllNodes);
}
