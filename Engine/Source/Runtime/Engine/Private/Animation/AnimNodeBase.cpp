/*
 * Builds a tree of animation nodes from JSON and runs it to produce a pose plus curve values.
 * Build allocates each node from its reflected struct, fills its properties, connects child links
 * and records which instance properties feed its pins. At run time Update and Evaluate pass from
 * node to node through FPoseLink. The sequence player copies its bound pins and moves its clock in
 * Update, then samples at that clock in Evaluate, so Update has to come first for a sequence to
 * show. The graph owns node memory and pin handlers, while nodes and links hold plain pointers
 * into it.
 */
#include "Animation/AnimNodeBase.h"
#include "Animation/AnimSequence.h"
#include "Animation/Skeleton.h"
#include "Content/VeskContent.h"
#include "Dom/JsonObject.h"
#include "UObject/Class.h"

#include <new>

IMPLEMENT_VESK_STRUCT(FAnimNode_Base, "/Script/Engine") {}
IMPLEMENT_VESK_STRUCT(FPoseLink, "/Script/Engine") {}
IMPLEMENT_VESK_STRUCT(FAnimNode_SequencePlayer, "/Script/Engine")
{
	VESK_PROPERTY(Sequence);
	VESK_PROPERTY(bPlay);
}

void FAnimInstanceProxy::VeskNotePlaying(const UAnimSequenceBase* Sequence, float Time)
{
	// The first report wins while PlayingSequence is set, so with several players in one graph the
	// one evaluated first supplies both the sequence and its time.
	if (!PlayingSequence)
	{
		PlayingSequence = Sequence;
		PlayTime = Time;
	}
}

// ---------------------------------------------------------------------------
// Curves and poses

void FBlendedCurve::InitFrom(const USkeleton* Skeleton)
{
	// A missing skeleton, or one without a curve container, gives zero slots rather than an error.
	const FSmartNameMapping* Names = Skeleton ? Skeleton->GetSmartNameContainer(USkeleton::AnimCurveMappingName) : nullptr;
	VeskInitSlots(Names ? Names->GetNumNames() : 0);
}

void FBlendedCurve::VeskInitSlots(int32 NumUIDs)
{
	// Both arrays get the same length because one UID indexes the two of them; a bounds check on
	// Slots therefore covers Values too.
	Slots.Init(ESlot::Unset, NumUIDs);
	Values.Init(0.f, NumUIDs);
}

void FBlendedCurve::VeskDisableSlot(SmartName::UID_Type Uid)
{
	if (Uid < Slots.Num())
	{
		// The value is zeroed along with the state so that no earlier number stays behind in a
		// disabled slot.
		Slots[Uid] = ESlot::None;
		Values[Uid] = 0.f;
	}
}

void FBlendedCurve::Set(SmartName::UID_Type Uid, float Value)
{
	// A UID that IsEnabled rejects is dropped silently, leaving state and value as they were.
	if (IsEnabled(Uid))
	{
		Slots[Uid] = ESlot::Valid;
		Values[Uid] = Value;
	}
}

void FBlendedCurve::CopyFrom(const FBlendedCurve& Other)
{
	Slots = Other.Slots;
	Values = Other.Values;
}

void FCompactPose::ResetToRefPose(const USkeleton* Skeleton)
{
	if (Skeleton)
	{
		Bones = Skeleton->GetReferenceSkeleton().GetRefBonePose();
	}
	else
	{
		Bones.Reset();
	}
}

FPoseContext::FPoseContext(FAnimInstanceProxy* InProxy, bool bInExpectsAdditivePose)
	: FAnimationBaseContext(InProxy), bExpectsAdditivePose(bInExpectsAdditivePose)
{
	ResetToRefPose();
}

// Takes only the proxy and the additive flag from the source; the new context starts at the
// reference pose, not at the source's bones or curves. The flags are or-ed, so passing false
// cannot switch off a source that already expects an additive pose.
FPoseContext::FPoseContext(const FPoseContext& SourceContext, bool bInOverrideExpectsAdditivePose)
	: FPoseContext(SourceContext.AnimInstanceProxy, SourceContext.bExpectsAdditivePose || bInOverrideExpectsAdditivePose)
{
}

void FPoseContext::ResetToRefPose()
{
	// Without a proxy the skeleton is null, which leaves an empty bone list and no curve slots.
	const USkeleton* Skeleton = AnimInstanceProxy ? AnimInstanceProxy->GetSkeleton() : nullptr;
	Pose.ResetToRefPose(Skeleton);
	Curve.InitFrom(Skeleton);
	CustomAttributes.Values.Empty();
}

// ---------------------------------------------------------------------------
// Bound pins

void FExposedValueHandler::Execute(const FAnimationBaseContext& Context) const
{
	UObject* Instance = Context.AnimInstanceProxy ? Context.AnimInstanceProxy->GetAnimInstanceObject() : nullptr;
	if (!Instance)
	{
		return;
	}
	for (const FCopy& Copy : Copies)
	{
		// Each source field was looked up on SourceOwner, so its location is meaningful only in
		// instances of that class or a subclass; for others the pin keeps its present value.
		if (Instance->GetClass()->IsChildOf(Copy.SourceOwner))
		{
			Copy.Dest->Type->Copy(Copy.DestValue, Copy.SourceOwner->ContainerPtrToValuePtr(*Copy.Source, Instance));
		}
	}
}

// Resolves both names once, so Execute can copy without lookups. The stored DestValue points
// straight into Node, which must therefore stay at the same address for as long as this handler is
// used.
bool FExposedValueHandler::VeskAddCopy(const UStruct* InstanceClass, FName SourceName, const UStruct* NodeStruct, FName DestName, void* Node)
{
	const FVeskField* Source = InstanceClass ? InstanceClass->FindFieldByName(SourceName) : nullptr;
	const FVeskField* Dest = NodeStruct ? NodeStruct->FindFieldByName(DestName) : nullptr;
	// The copy is made with the destination type's function, so kind and size must agree or it
	// would misread the source. A type without a copy function cannot be bound.
	if (!Source || !Dest || Source->Type->Kind != Dest->Type->Kind || Source->Type->Size != Dest->Type->Size || !Dest->Type->Copy)
	{
		return false;
	}
	// Object pointers only fit when the pin's class takes the property's.
	if (Dest->Type->ClassGetter && !(Source->Type->ClassGetter && Source->Type->ClassGetter()->IsChildOf(Dest->Type->ClassGetter())))
	{
		return false;
	}
	// Two structs of equal size can still differ in layout, so they must be the very same struct
	// type.
	if (Dest->Type->StructGetter && Dest->Type->StructGetter() != Source->Type->StructGetter())
	{
		return false;
	}
	Copies.Add(FCopy{Source, InstanceClass, Dest, NodeStruct->ContainerPtrToValuePtr(*Dest, Node)});
	return true;
}

const FExposedValueHandler& FAnimNode_Base::GetEvaluateGraphExposedInputs() const
{
	// The shared empty handler lets nodes call Execute without testing whether they have any bound
	// pins.
	static const FExposedValueHandler Empty;
	return ExposedInputs ? *ExposedInputs : Empty;
}

// ---------------------------------------------------------------------------
// Links and the sequence player

void FPoseLink::Initialize(const FAnimationInitializeContext& Context)
{
	if (LinkedNode)
	{
		LinkedNode->Initialize_AnyThread(Context);
	}
}

void FPoseLink::CacheBones(const FAnimationCacheBonesContext& Context)
{
	if (LinkedNode)
	{
		LinkedNode->CacheBones_AnyThread(Context);
	}
}

void FPoseLink::Update(const FAnimationUpdateContext& Context)
{
	if (LinkedNode)
	{
		LinkedNode->Update_AnyThread(Context);
	}
}

void FPoseLink::Evaluate(FPoseContext& Output)
{
	if (LinkedNode)
	{
		LinkedNode->Evaluate_AnyThread(Output);
	}
	else
	{
		// An unconnected link still has to leave a defined result, so it yields the reference
		// pose.
		Output.ResetToRefPose();
	}
}

void FAnimNode_SequencePlayer::Update_AnyThread(const FAnimationUpdateContext& Context)
{
	// Pins are copied first because they may change bPlay or Sequence, which the tests below read.
	GetEvaluateGraphExposedInputs().Execute(Context);
	if (!bPlay || !Sequence)
	{
		// Stopping forgets the position, so playing again begins at 0 instead of resuming.
		PlayedSequence.Reset();
		InternalTimeAccumulator = 0.f;
		return;
	}
	if (PlayedSequence.Get() != Sequence)
	{
		// The update that notices a new sequence shows its start and does not add its own delta.
		// With steps of 0.1 the clock reads 0, 0.1, 0.2.
		PlayedSequence = Sequence;
		InternalTimeAccumulator = 0.f;
		return;
	}
	// The clock stops at the end and does not loop: with a length of 1.0, 0.95 plus 0.1 becomes
	// 1.0 and the last pose is held.
	InternalTimeAccumulator = FMath::Min(InternalTimeAccumulator + Context.GetDeltaTime(), Sequence->GetPlayLength());
}

void FAnimNode_SequencePlayer::Evaluate_AnyThread(FPoseContext& Output)
{
	// Every early return below relies on this reset to leave a complete pose in Output.
	Output.ResetToRefPose();
	const UAnimSequence* Playing = Cast<UAnimSequence>(PlayedSequence.Get());
	if (!Playing)
	{
		return;
	}
	if (Output.AnimInstanceProxy)
	{
		Output.AnimInstanceProxy->VeskNotePlaying(Playing, InternalTimeAccumulator);
	}
	const USkeleton* Skeleton = Output.AnimInstanceProxy ? Output.AnimInstanceProxy->GetSkeleton() : nullptr;
	const FSmartNameMapping* Names = Skeleton ? Skeleton->GetSmartNameContainer(USkeleton::AnimCurveMappingName) : nullptr;
	if (!Names)
	{
		return;
	}
	for (const TPair<FName, float>& Curve : Playing->EvaluateCurves(InternalTimeAccumulator))
	{
		// Curves are matched by name, since UIDs belong to the skeleton being evaluated; names it
		// does not know are skipped.
		const SmartName::UID_Type Uid = Names->FindUID(Curve.Key);
		if (Uid != SmartName::MaxUID)
		{
			Output.Curve.Set(Uid, Curve.Value);
		}
	}
	// Bones are matched by index, unlike curves, so they are taken only when the sequence uses
	// this same skeleton object.
	if (Playing->GetSkeleton() == Skeleton)
	{
		TArray<FTransform> Bones;
		if (Playing->GetBonePose(InternalTimeAccumulator, Bones) && Bones.Num() == Output.Pose.Bones.Num())
		{
			Output.Pose.Bones = MoveTemp(Bones);
		}
	}
}

// ---------------------------------------------------------------------------
// Graphs from content

namespace
{
	// Bounds the recursion in BuildNode: depths 0 to 31 are built and a node at depth 32 is
	// refused.
	constexpr int32 MaxGraphDepth = 32;
}

FVeskAnimGraph::~FVeskAnimGraph()
{
	// Children are added after their parent, so walking backwards destroys them before it. The
	// alignment passed to delete must match the one used in BuildNode.
	for (int32 Index = Nodes.Num() - 1; Index >= 0; --Index)
	{
		Nodes[Index].Struct->DestroyStruct(Nodes[Index].Memory);
		::operator delete(Nodes[Index].Memory, std::align_val_t(Nodes[Index].Struct->GetMinAlignment()));
	}
}

TUniquePtr<FVeskAnimGraph> FVeskAnimGraph::Build(const FJsonObject& RootNode, const UStruct* InstanceClass, FString& OutError)
{
	TUniquePtr<FVeskAnimGraph> Graph(new FVeskAnimGraph());
	Graph->Root = Graph->BuildNode(RootNode, InstanceClass, 0, OutError);
	// Returning here drops the partly built graph, whose destructor frees the nodes made so far;
	// OutError already holds the reason.
	if (!Graph->Root)
	{
		return nullptr;
	}
	return Graph;
}

FAnimNode_Base* FVeskAnimGraph::BuildNode(const FJsonObject& Json, const UStruct* InstanceClass, int32 Depth, FString& OutError)
{
	FString StructName;
	if (Depth >= MaxGraphDepth)
	{
		OutError = TEXT("the graph nests too deep");
		return nullptr;
	}
	if (!Json.TryGetStringField(TEXT("Node"), StructName))
	{
		OutError = TEXT("a node names no \"Node\" struct");
		return nullptr;
	}
	const UScriptStruct* Struct = UScriptStruct::FindStructByPath(StructName);
	if (!Struct || !Struct->IsChildOf(FAnimNode_Base::StaticStruct()))
	{
		OutError = FString::Printf(TEXT("%s is not an animation node"), *StructName);
		return nullptr;
	}
	// The type is known only at run time, so the block is sized and aligned from the reflected
	// struct. Each node has its own block, which keeps node pointers valid when the Nodes array
	// grows.
	void* Memory = ::operator new(Struct->GetStructureSize(), std::align_val_t(Struct->GetMinAlignment()));
	Struct->InitializeStruct(Memory);
	// Recording the node straight after initialization means any later failure leaves it to the
	// graph's destructor.
	Nodes.Add(FNode{Struct, Memory});
	// Node structs derive from FAnimNode_Base alone, so the base starts the struct.
	FAnimNode_Base* Node = static_cast<FAnimNode_Base*>(Memory);
	if (!FVeskPropertyJson::ReadStruct(Struct, Memory, Json))
	{
		OutError = FString::Printf(TEXT("a value of %s does not fit"), *StructName);
		return nullptr;
	}
	for (const FVeskField* Field : Struct->GetFields())
	{
		// Only fields whose type is exactly FPoseLink take child nodes. A link absent from the
		// JSON stays unconnected.
		if (Field->Type->Kind != EVeskFieldKind::Struct || Field->Type->StructGetter() != FPoseLink::StaticStruct())
		{
			continue;
		}
		const TSharedPtr<FJsonObject>* Linked = nullptr;
		if (Json.TryGetObjectField(Field->GetName(), Linked))
		{
			FAnimNode_Base* Child = BuildNode(**Linked, InstanceClass, Depth + 1, OutError);
			if (!Child)
			{
				return nullptr;
			}
			static_cast<FPoseLink*>(Struct->ContainerPtrToValuePtr(*Field, Memory))->SetLinkNode(Child);
		}
	}
	const TSharedPtr<FJsonObject>* Binds = nullptr;
	if (Json.TryGetObjectField(TEXT("Bind"), Binds))
	{
		TUniquePtr<FExposedValueHandler> Handler(new FExposedValueHandler());
		// The key names the node's pin and the value names the instance property: {"Sequence":
		// "Idle"} copies the instance's Idle into this node's Sequence.
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Bind : (*Binds)->Values)
		{
			FString SourceName;
			if (!Bind.Value.IsValid() || !Bind.Value->TryGetString(SourceName)
				|| !Handler->VeskAddCopy(InstanceClass, FName(*SourceName), Struct, FName(*Bind.Key), Memory))
			{
				OutError = FString::Printf(TEXT("the pin %s of %s cannot be bound"), *Bind.Key, *StructName);
				return nullptr;
			}
		}
		// The node gets a plain pointer and Handlers takes ownership; moving the unique pointer
		// does not move the handler itself.
		Node->VeskSetExposedInputs(Handler.Get());
		Handlers.Add(MoveTemp(Handler));
	}
	return Node;
}
