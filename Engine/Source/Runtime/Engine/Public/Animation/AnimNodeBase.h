// Stand-in for the engine's animation graph nodes: pose links between nodes,
// the contexts that carry one update or evaluation through the graph, and the
// pose an evaluation produces (bones, curves by skeleton curve id, attributes).
//
// A graph is content (docs/Content.md): an anim Blueprint's "AnimGraph" with a
// "Root" node builds the registered node structs below it, and the anim
// instance initializes it once, then updates and evaluates it every frame.
#pragma once

#include "Animation/SmartName.h"
#include "Math/Transform.h"
#include "UObject/Object.h"

class FJsonObject;
class UAnimSequenceBase;
class USkeleton;
struct FVeskField;

#define DECLARE_SCOPE_HIERARCHICAL_COUNTER_ANIMNODE(FunctionName)

// What the nodes of one anim instance share: its skeleton and the instance.
class FAnimInstanceProxy
{
public:
	FAnimInstanceProxy() = default;
	FAnimInstanceProxy(UObject* InAnimInstance, USkeleton* InSkeleton) : AnimInstance(InAnimInstance), Skeleton(InSkeleton) {}

	USkeleton* GetSkeleton() const { return Skeleton; }
	UObject* GetAnimInstanceObject() const { return AnimInstance; }

	// A sequence player tells which sequence it sampled at what time this
	// frame; the first one told is what the instance reports as playing.
	void VeskNotePlaying(const UAnimSequenceBase* Sequence, float Time);
	void VeskResetPlaying()
	{
		PlayingSequence = nullptr;
		PlayTime = 0.f;
	}
	const UAnimSequenceBase* VeskGetPlaying() const { return PlayingSequence; }
	float VeskGetPlayTime() const { return PlayTime; }

private:
	UObject* AnimInstance = nullptr;
	USkeleton* Skeleton = nullptr;
	const UAnimSequenceBase* PlayingSequence = nullptr;
	float PlayTime = 0.f;
};

// The curve values of a pose, by the skeleton's curve id. Each id of the
// skeleton's curve container has a slot (unless disabled); a slot's value is
// 0 and not valid until set.
class FBlendedCurve
{
public:
	// One slot per curve name of Skeleton's curve container.
	void InitFrom(const USkeleton* Skeleton);
	// Slots for ids 0 .. NumUIDs-1.
	void VeskInitSlots(int32 NumUIDs);
	// Removes the slot of Uid (a curve this pose does not evaluate).
	void VeskDisableSlot(SmartName::UID_Type Uid);

	bool IsEnabled(SmartName::UID_Type Uid) const { return Uid < Slots.Num() && Slots[Uid] != ESlot::None; }
	bool IsValid(SmartName::UID_Type Uid) const { return IsEnabled(Uid) && Slots[Uid] == ESlot::Valid; }
	// 0 when the curve has no slot or was not set.
	float Get(SmartName::UID_Type Uid) const { return IsValid(Uid) ? Values[Uid] : 0.f; }
	// Sets the value and marks it valid; nothing happens without a slot.
	void Set(SmartName::UID_Type Uid, float Value);
	void CopyFrom(const FBlendedCurve& Other);

private:
	enum class ESlot : uint8
	{
		None,
		Unset,
		Valid,
	};
	TArray<ESlot> Slots;
	TArray<float> Values;
};

// Bone transforms of a pose, one per bone of the skeleton, local space.
struct FCompactPose
{
	TArray<FTransform> Bones;
	void ResetToRefPose(const USkeleton* Skeleton);
	void CopyBonesFrom(const FCompactPose& Other) { Bones = Other.Bones; }
};

// Named float attributes a pose carries besides bones and curves.
struct FStackCustomAttributes
{
	TMap<FName, float> Values;
	void CopyFrom(const FStackCustomAttributes& Other) { Values = Other.Values; }
};

struct FAnimationBaseContext
{
	FAnimationBaseContext() = default;
	explicit FAnimationBaseContext(FAnimInstanceProxy* InProxy) : AnimInstanceProxy(InProxy) {}
	FAnimInstanceProxy* AnimInstanceProxy = nullptr;
};

struct FAnimationInitializeContext : FAnimationBaseContext
{
	using FAnimationBaseContext::FAnimationBaseContext;
};

struct FAnimationCacheBonesContext : FAnimationBaseContext
{
	using FAnimationBaseContext::FAnimationBaseContext;
};

struct FAnimationUpdateContext : FAnimationBaseContext
{
	FAnimationUpdateContext(FAnimInstanceProxy* InProxy, float InDeltaTime) : FAnimationBaseContext(InProxy), DeltaTime(InDeltaTime) {}
	float GetDeltaTime() const { return DeltaTime; }

private:
	float DeltaTime = 0.f;
};

// One evaluation's output. Made from a proxy it holds the reference pose
// with every curve slot unset.
class FPoseContext : public FAnimationBaseContext
{
public:
	explicit FPoseContext(FAnimInstanceProxy* InProxy, bool bInExpectsAdditivePose = false);
	// A fresh context of the same kind as SourceContext (same proxy and
	// additive setting); nothing of its pose is copied.
	FPoseContext(const FPoseContext& SourceContext, bool bInOverrideExpectsAdditivePose = false);
	FPoseContext& operator=(const FPoseContext&) = delete;

	void ResetToRefPose();

	FCompactPose Pose;
	FBlendedCurve Curve;
	FStackCustomAttributes CustomAttributes;

private:
	bool bExpectsAdditivePose = false;
};

// Copies bound values of the anim instance into a node's fields (a pin of the
// graph bound to an instance property); the graph gives each node its own.
class FExposedValueHandler
{
public:
	void Execute(const FAnimationBaseContext& Context) const;
	// Copies the instance field SourceName into the node field DestName of
	// Node; false when either is missing or their kinds differ.
	bool VeskAddCopy(const UStruct* InstanceClass, FName SourceName, const UStruct* NodeStruct, FName DestName, void* Node);

private:
	struct FCopy
	{
		const FVeskField* Source = nullptr;
		const UStruct* SourceOwner = nullptr;
		const FVeskField* Dest = nullptr;
		void* DestValue = nullptr;
	};
	TArray<FCopy> Copies;
};

struct FAnimNode_Base
{
	VESK_STRUCT(FAnimNode_Base)

	FAnimNode_Base() = default;
	virtual ~FAnimNode_Base() = default;

	virtual void Initialize_AnyThread(const FAnimationInitializeContext& Context) {}
	virtual void CacheBones_AnyThread(const FAnimationCacheBonesContext& Context) {}
	virtual void Update_AnyThread(const FAnimationUpdateContext& Context) {}
	virtual void Evaluate_AnyThread(FPoseContext& Output) { Output.ResetToRefPose(); }

	// The handler of this node's bound pins (an empty one when none is bound).
	const FExposedValueHandler& GetEvaluateGraphExposedInputs() const;
	void VeskSetExposedInputs(const FExposedValueHandler* Handler) { ExposedInputs = Handler; }

private:
	const FExposedValueHandler* ExposedInputs = nullptr;
};

// The link from a node to the node that makes one of its input poses. An
// unlinked pose is the reference pose without curves.
USTRUCT()
struct FPoseLink
{
	VESK_STRUCT(FPoseLink)

	void Initialize(const FAnimationInitializeContext& Context);
	void CacheBones(const FAnimationCacheBonesContext& Context);
	void Update(const FAnimationUpdateContext& Context);
	void Evaluate(FPoseContext& Output);

	void SetLinkNode(FAnimNode_Base* NewLinkNode) { LinkedNode = NewLinkNode; }

	int32 LinkID = INDEX_NONE;

private:
	FAnimNode_Base* LinkedNode = nullptr;
};

// Plays a sequence: time starts at 0 when the sequence changes, advances by
// each update's DeltaTime and holds at the end; the pose is the reference
// pose with the sequence's curves at that time. While bPlay is false (or no
// sequence is set) it gives the reference pose and its time starts over.
USTRUCT()
struct FAnimNode_SequencePlayer : public FAnimNode_Base
{
	VESK_STRUCT(FAnimNode_SequencePlayer, FAnimNode_Base)

	virtual void Update_AnyThread(const FAnimationUpdateContext& Context) override;
	virtual void Evaluate_AnyThread(FPoseContext& Output) override;

	UPROPERTY(EditAnywhere) UAnimSequenceBase* Sequence = nullptr;
	UPROPERTY(EditAnywhere) bool bPlay = true;

private:
	TWeakObjectPtr<UObject> PlayedSequence;
	float InternalTimeAccumulator = 0.f;
};

// Nodes built from a graph's JSON, owned together; the root's pose is the
// instance's output.
class FVeskAnimGraph
{
public:
	FVeskAnimGraph() = default;
	~FVeskAnimGraph();
	FVeskAnimGraph(const FVeskAnimGraph&) = delete;
	FVeskAnimGraph& operator=(const FVeskAnimGraph&) = delete;

	// Builds the nodes of a node object (its struct in "Node", its field
	// values by name, pose links as nested node objects, "Bind": {"Field":
	// "InstanceProperty"}) for an instance of InstanceClass; null with a
	// reason when a node is unknown or a binding does not fit.
	static TUniquePtr<FVeskAnimGraph> Build(const FJsonObject& RootNode, const UStruct* InstanceClass, FString& OutError);

	FAnimNode_Base* GetRoot() const { return Root; }

private:
	FAnimNode_Base* BuildNode(const FJsonObject& Json, const UStruct* InstanceClass, int32 Depth, FString& OutError);

	struct FNode
	{
		const UScriptStruct* Struct = nullptr;
		void* Memory = nullptr;
	};
	TArray<FNode> Nodes;
	TArray<TUniquePtr<FExposedValueHandler>> Handlers;
	FAnimNode_Base* Root = nullptr;
};
