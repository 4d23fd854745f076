/*
 * Bakes per-frame blend-shape weights and bone angles into an animation sequence that already
 * holds its compressed data. PoseCurvesOf can first work out which curves each shape drives. Build
 * resolves the names, walks the frames to collect curve keys and bone tracks, and gives them to
 * Pack, which writes the curve byte stream and sets up the bone codec. Input without a usable
 * skeleton, frame rate or frames yields null, whereas an unknown name or a short frame costs only
 * the keys it concerns.
 */
#include "ATLSequenceBuilder.h"

#include "Logging/LogMacros.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "VisemeSDKBoneCompressionCodec.h"

#include <cmath>
#include <cstring>

namespace
{
	void Say(const FATLBuildOptions& Options, ELogVerbosity::Type Verbosity, const FString& Message)
	{
		// Options without a LogCategory make the builder silent.
		if (Options.LogCategory && !Options.LogCategory->IsSuppressed(Verbosity))
		{
			VeskLog::Write(*Options.LogCategory, Verbosity, Message);
		}
	}

	// Clamped after every single addition; a value that is not a number becomes 0.
	float ClampWeight(float Value)
	{
		return std::isnan(Value) ? 0.f : FMath::Clamp(Value, 0.f, 1.f);
	}

	int32 FindIgnoringCase(const TArray<FString>& Names, const TCHAR* Wanted)
	{
		for (int32 i = 0; i < Names.Num(); ++i)
		{
			if (Names[i].Equals(Wanted, ESearchCase::IgnoreCase))
			{
				return i;
			}
		}
		return INDEX_NONE;
	}

	void AppendBytes(TArray<uint8>& Out, const void* Data, int32 Size)
	{
		Out.Append(static_cast<const uint8*>(Data), Size);
	}

	// The curves a frame sets, in the order the frame first sets them. Every
	// curve name the frames can set has a slot, found once before the first
	// frame, so a frame looks no name up.
	struct FFrameAccumulator
	{
		TArray<FName> Names;
		// The frame that last set each slot, plus one.
		TArray<int32> SetInFrame;
		TArray<float> Values;
		// This frame's slots in first-set order.
		TArray<int32> Order;
		TMap<FName, int32> SlotByName;
		int32 Frame = 0;

		int32 SlotOf(const FName& Name)
		{
			if (const int32* Found = SlotByName.Find(Name))
			{
				return *Found;
			}
			// Names, SetInFrame and Values grow together, so one slot number is valid in all
			// three.
			const int32 Slot = Names.Add(Name);
			SetInFrame.Add(0);
			Values.Add(0.f);
			SlotByName.Add(Name, Slot);
			return Slot;
		}
		void StartFrame(int32 InFrame)
		{
			// The plus one keeps frame 0 apart from the initial 0 in SetInFrame, which means never
			// set. Moving on to a new number makes all older values stale at once, without
			// clearing the arrays.
			Frame = InFrame + 1;
			Order.Reset();
		}
		// A value left from an earlier frame reads as 0, so the first contribution in a frame
		// starts a new sum.
		float Get(int32 Slot) const { return SetInFrame[Slot] == Frame ? Values[Slot] : 0.f; }
		void Set(int32 Slot, float Value)
		{
			// A slot enters Order once per frame however many shapes write to it, which gives it a
			// single key for that frame.
			if (SetInFrame[Slot] != Frame)
			{
				SetInFrame[Slot] = Frame;
				Order.Add(Slot);
			}
			Values[Slot] = Value;
		}
	};
}

namespace ATLSequenceBuilder
{
	// Returns one entry per blend shape, in the order of the names. A shape with a pose of the
	// same name drives the curves of that pose, possibly none; a shape without one drives the
	// curve of its own name with weight 1.
	TArray<FATLPoseCurve> PoseCurvesOf(const UPoseAsset& PoseAsset, const TArray<FString>& BlendShapesNames)
	{
		TArray<FATLPoseCurve> List;
		const TArray<FName> PoseNames = PoseAsset.GetPoseFNames();
		TMap<FName, int32> PoseIndex;
		for (int32 P = 0; P < PoseNames.Num(); ++P)
		{
			// If two poses share a name, the first index stays.
			PoseIndex.FindOrAdd(PoseNames[P], P);
		}
		const TArray<FName> CurveNames = PoseAsset.GetCurveFNames();
		TArray<float> Values;
		for (int32 K = 0; K < BlendShapesNames.Num(); ++K)
		{
			const FName Shape(BlendShapesNames[K]);
			FATLPoseCurve& Entry = List[List.AddDefaulted()];
			Entry.BlendShapeIndex = K;
			Entry.BlendShapeName = Shape;
			if (const int32* Pose = PoseIndex.Find(Shape))
			{
				PoseAsset.GetCurveValues(*Pose, Values);
				// Stops at the shorter of the two arrays, so each weight taken has a name.
				for (int32 C = 0; C < CurveNames.Num() && C < Values.Num(); ++C)
				{
					// Zero and negative pose values are left out, so an entry lists only the
					// curves the pose raises.
					if (Values[C] > 0.f)
					{
						Entry.AffectedCurveNames.Add(CurveNames[C]);
						Entry.AffectedCurveWeights.Add(Values[C]);
					}
				}
			}
			else
			{
				Entry.AffectedCurveNames = {Shape};
				Entry.AffectedCurveWeights = {1.f};
			}
			check(Entry.AffectedCurveNames.Num() == Entry.AffectedCurveWeights.Num());
		}
		return List;
	}

	const TArray<TPair<FName, float>>& StickyLipsCurves()
	{
		// Built on the first call and kept for the life of the program. Build pairs this list with
		// its slots by position, so the order must not change between calls.
		static const TArray<TPair<FName, float>> Curves = [] {
			TArray<TPair<FName, float>> List;
			const struct
			{
				const TCHAR* Name;
				float Factor;
			} Table[] = {
				{TEXT("CTRL_expressions_mouthLipsTogetherDL"), 1.0f},
				{TEXT("CTRL_expressions_mouthLipsTogetherDR"), 1.0f},
				{TEXT("CTRL_expressions_mouthLipsTogetherUL"), 1.0f},
				{TEXT("CTRL_expressions_mouthLipsTogetherUR"), 1.0f},
				{TEXT("CTRL_expressions_mouthLipsStickyLPh1"), 0.6f},
				{TEXT("CTRL_expressions_mouthLipsStickyLPh2"), 0.4f},
				{TEXT("CTRL_expressions_mouthLipsStickyLPh3"), 0.2f},
				{TEXT("CTRL_expressions_mouthLipsStickyRPh1"), 0.6f},
				{TEXT("CTRL_expressions_mouthLipsStickyRPh2"), 0.4f},
				{TEXT("CTRL_expressions_mouthLipsStickyRPh3"), 0.2f},
				{TEXT("CTRL_expressions_mouthStickyDC"), 0.33f},
				{TEXT("CTRL_expressions_mouthStickyDINL"), 0.33f},
				{TEXT("CTRL_expressions_mouthStickyDINR"), 0.33f},
				{TEXT("CTRL_expressions_mouthStickyDOUTL"), 0.33f},
				{TEXT("CTRL_expressions_mouthStickyDOUTR"), 0.33f},
				{TEXT("CTRL_expressions_mouthStickyUC"), 0.33f},
				{TEXT("CTRL_expressions_mouthStickyUINL"), 0.33f},
				{TEXT("CTRL_expressions_mouthStickyUINR"), 0.33f},
				{TEXT("CTRL_expressions_mouthStickyUOUTL"), 0.33f},
				{TEXT("CTRL_expressions_mouthStickyUOUTR"), 0.33f},
			};
			for (const auto& Row : Table)
			{
				List.Add(TPair<FName, float>(FName(Row.Name), Row.Factor));
			}
			return List;
		}();
		return Curves;
	}

	// Everything that depends only on names is resolved before the frame loop; the loop then works
	// with indices. The result is owned by Options.Outer if that is a valid package, otherwise by
	// the transient package.
	UAnimSequence* Build(const FATLFrameSource& Frames, const TArray<FATLPoseCurve>& PoseCurves, const FATLBuildOptions& Options)
	{
		USkeleton* Skeleton = Options.Skeleton;
		if (!IsValid(Skeleton))
		{
			return nullptr;
		}
		const FSmartNameMapping* CurveNames = Skeleton->GetSmartNameContainer(USkeleton::AnimCurveMappingName);
		if (CurveNames == nullptr)
		{
			Say(Options, ELogVerbosity::Warning, TEXT("The skeleton has no animation curve names; no sequence is built."));
			return nullptr;
		}
		if (Frames.FPS <= 0)
		{
			Say(Options, ELogVerbosity::Warning, FString::Printf(TEXT("Frame rate %d is not positive; no sequence is built."), Frames.FPS));
			return nullptr;
		}
		if (Frames.NumFrames <= 0)
		{
			// A sequence without length would keep the character speaking for ever.
			Say(Options, ELogVerbosity::Warning, TEXT("The lip-sync result has no frames; no sequence is built."));
			return nullptr;
		}
		// Both name arrays are required, even if empty, as the pointers are dereferenced here.
		const TArray<FString>& BlendShapesNames = *Frames.BlendShapesNames;
		const TArray<FString>& BonesNames = *Frames.BonesNames;
		const int32 N = Frames.NumFrames;
		// One time step in single precision, widened afterwards, so that the key times and the
		// sequence length are multiples of the same value.
		const float DtSingle = 1.0f / float(Frames.FPS);
		const double Dt = double(DtSingle);

		// Blend shape k's record: the first pose-curve entry for k, else itself with weight 1.
		TArray<FATLPoseCurve> Records;
		Records.SetNum(BlendShapesNames.Num());
		TArray<bool> HaveRecord;
		HaveRecord.SetNumZeroed(BlendShapesNames.Num());
		for (const FATLPoseCurve& Entry : PoseCurves)
		{
			// Entries whose index lies outside the name list are ignored, and a later entry for
			// the same shape does not replace an earlier one.
			if (BlendShapesNames.IsValidIndex(Entry.BlendShapeIndex) && !HaveRecord[Entry.BlendShapeIndex])
			{
				check(Entry.AffectedCurveNames.Num() == Entry.AffectedCurveWeights.Num());
				Records[Entry.BlendShapeIndex] = Entry;
				HaveRecord[Entry.BlendShapeIndex] = true;
			}
		}
		TArray<bool> RecordKnown;
		RecordKnown.SetNumZeroed(BlendShapesNames.Num());
		for (int32 K = 0; K < BlendShapesNames.Num(); ++K)
		{
			if (!HaveRecord[K])
			{
				const FName Name(BlendShapesNames[K]);
				Records[K].BlendShapeName = Name;
				Records[K].BlendShapeIndex = K;
				Records[K].AffectedCurveNames = {Name};
				Records[K].AffectedCurveWeights = {1.f};
			}
			// The test is on the record's own name, after any mapping, and not on the curves it
			// affects. If that name is unknown to the skeleton, the whole record is skipped in
			// every frame.
			RecordKnown[K] = CurveNames->Exists(Records[K].BlendShapeName);
		}

		int32 MouthClose = INDEX_NONE;
		int32 JawOpen = INDEX_NONE;
		bool bStickyLips = Options.bStickyLips;
		if (bStickyLips)
		{
			MouthClose = FindIgnoringCase(BlendShapesNames, TEXT("MouthClose"));
			JawOpen = FindIgnoringCase(BlendShapesNames, TEXT("JawOpen"));
			// The rule needs the ratio of these two shapes, so without either of them it is
			// switched off for the whole sequence; the other curves are still built.
			if (MouthClose == INDEX_NONE || JawOpen == INDEX_NONE)
			{
				Say(Options, ELogVerbosity::Warning, TEXT("\"MouthClose\" or \"JawOpen\" is missing; the sticky-lips curves are left out."));
				bStickyLips = false;
			}
		}

		// Curve list by smart-name id; track table in first-key order.
		FRawCurveTracks Curves;
		TMap<SmartName::UID_Type, int32> CurveByUID;
		TArray<TPair<FName, FRawAnimSequenceTrack>> Tracks;
		TMap<FName, int32> TrackByName;
		const FReferenceSkeleton& RefSkeleton = Skeleton->GetReferenceSkeleton();
		const TArray<FTransform>& RefPose = RefSkeleton.GetRefBonePose();

		// Bone names after renaming, resolved once: (name, bone index).
		TArray<TPair<FName, int32>> BoneTargets;
		for (const FString& ServiceName : BonesNames)
		{
			FString Mapped = ServiceName;
			// An empty entry in the map counts as no mapping, and the service's name is used as it
			// is.
			if (const FString* Found = Options.BoneNameMap.Find(ServiceName); Found && !Found->IsEmpty())
			{
				Mapped = *Found;
			}
			const FName BoneName(Mapped);
			// A name of None, or one the skeleton does not have, ends up as INDEX_NONE, and the
			// frame loop then makes no track for it.
			int32 BoneIndex = BoneName.IsNone() ? INDEX_NONE : RefSkeleton.FindBoneIndex(BoneName);
			// Two service bones on one skeleton bone would give its track two keys a frame.
			if (BoneIndex != INDEX_NONE && BoneTargets.ContainsByPredicate([BoneIndex](const TPair<FName, int32>& Earlier) { return Earlier.Value == BoneIndex; }))
			{
				Say(Options, ELogVerbosity::Warning,
					FString::Printf(TEXT("Bone %s is mapped from more than one service bone; %s is not used."), *BoneName.ToString(), *ServiceName));
				BoneIndex = INDEX_NONE;
			}
			// Unusable bones are added too, so that position J here still matches bone value J of
			// a frame.
			BoneTargets.Add(TPair<FName, int32>(BoneName, BoneIndex));
		}

		// Slots of the curves each record and the sticky-lips rule set; a
		// record whose name the skeleton lacks sets none.
		FFrameAccumulator Accumulator;
		// The slots of a record follow the order of its AffectedCurveNames, so the frame loop can
		// use one index for both slot and weight.
		TArray<TArray<int32>> RecordSlots;
		RecordSlots.SetNum(BlendShapesNames.Num());
		for (int32 K = 0; K < BlendShapesNames.Num(); ++K)
		{
			if (RecordKnown[K])
			{
				for (const FName& Curve : Records[K].AffectedCurveNames)
				{
					RecordSlots[K].Add(Accumulator.SlotOf(Curve));
				}
			}
		}
		TArray<int32> StickySlots;
		if (bStickyLips)
		{
			for (const TPair<FName, float>& Sticky : StickyLipsCurves())
			{
				StickySlots.Add(Accumulator.SlotOf(Sticky.Key));
			}
		}
		// Per slot: the skeleton's name for it (looked up once) and its curve.
		struct FSlotCurve
		{
			bool bLookedUp = false;
			bool bFound = false;
			FSmartName SmartName;
			int32 CurveIndex = INDEX_NONE;
		};
		TArray<FSlotCurve> SlotCurves;
		// Sized once the last SlotOf call is done; a slot created after this would have no entry.
		SlotCurves.SetNum(Accumulator.Names.Num());
		const bool bSayMissing = Options.bReportMissingNames && Options.LogCategory && !Options.LogCategory->IsSuppressed(ELogVerbosity::Verbose);

		bool bWarnedShortFrame = false;
		bool bWarnedBoneCount = false;
		for (int32 I = 0; I < N; ++I)
		{
			Accumulator.StartFrame(I);
			const int32 NumValues = Frames.NumBlendshapes(I);
			if (NumValues < BlendShapesNames.Num() && !bWarnedShortFrame)
			{
				bWarnedShortFrame = true;
				Say(Options, ELogVerbosity::Warning,
					FString::Printf(TEXT("Frame %d has %d values for %d blend shapes; the missing values are skipped."), I, NumValues, BlendShapesNames.Num()));
			}
			for (int32 K = 0; K < BlendShapesNames.Num(); ++K)
			{
				const FATLPoseCurve& Record = Records[K];
				if (!RecordKnown[K])
				{
					if (K == 0 && Options.bReportMissingNames)
					{
						Say(Options, ELogVerbosity::Warning, FString::Printf(TEXT("Blendshape %s not found in provided skeleton!"), *Record.BlendShapeName.ToString()));
					}
					continue;
				}
				// With 50 values for 52 names, shapes 50 and 51 add nothing in this frame. A curve
				// driven by those alone gets no key here, so playback interpolates between the
				// keys around the gap.
				if (K >= NumValues)
				{
					continue;
				}
				const float W = Frames.Weight(I, K);
				const TArray<int32>& Slots = RecordSlots[K];
				for (int32 J = 0; J < Slots.Num(); ++J)
				{
					// Shapes that share a curve add up, and the clamp at each step makes their
					// order matter: 0.6 plus 0.7 is cut to 1, and a further -0.2 leaves 0.8, where
					// a clamp at the end would leave 1.
					Accumulator.Set(Slots[J], ClampWeight(W * Record.AffectedCurveWeights[J] + Accumulator.Get(Slots[J])));
				}
			}

			// Both indices are valid here, but a short frame may still lack one of the values; it
			// then gets no sticky-lips contribution.
			if (bStickyLips && MouthClose < NumValues && JawOpen < NumValues)
			{
				const float T = FMath::Clamp(Frames.Percent(I, MouthClose) * 0.01f, 0.f, 1.f);
				float U = Frames.Percent(I, JawOpen) * 0.01f;
				float M = 0.f;
				// A negative JawOpen leaves M at 0. Written as a negation, the test lets a NaN
				// through to the check below.
				if (!(U < 0.f))
				{
					U = FMath::Min(U, 1.f);
					// M tells how far MouthClose makes up for the open jaw: 30 and 60 percent give
					// 0.3 / 0.6 = 0.5, and a curve with factor 0.6 then gets 0.3. A jaw open by
					// 0.0001 or less counts as shut, which also avoids a division by zero.
					M = U <= 0.0001f ? 0.f : FMath::Clamp(T / U, 0.f, 1.f);
				}
				if (std::isnan(M))
				{
					M = 0.f;
				}
				const TArray<TPair<FName, float>>& Sticky = StickyLipsCurves();
				for (int32 J = 0; J < Sticky.Num(); ++J)
				{
					// This replaces the value instead of adding to it, so on a curve that a blend
					// shape also drives, the sticky-lips value wins for the frame.
					Accumulator.Set(StickySlots[J], Sticky[J].Value * M);
				}
			}

			// Computed from the frame number instead of summed up, so rounding errors do not build
			// up over a long sequence. At 30 frames per second, frame 45 lies at 1.5 seconds.
			const float KeyTime = float(double(I) * Dt);
			for (const int32 Slot : Accumulator.Order)
			{
				FSlotCurve& Target = SlotCurves[Slot];
				// The name is looked up when the slot first gets a value, and a miss is remembered
				// as well, so each slot costs one search for the whole sequence.
				if (!Target.bLookedUp)
				{
					Target.bLookedUp = true;
					Target.bFound = CurveNames->FindSmartName(Accumulator.Names[Slot], Target.SmartName);
				}
				if (!Target.bFound)
				{
					if (bSayMissing)
					{
						Say(Options, ELogVerbosity::Verbose, FString::Printf(TEXT("Blendshape %s not found in provided skeleton!"), *Accumulator.Names[Slot].ToString()));
					}
					continue;
				}
				if (Target.CurveIndex == INDEX_NONE)
				{
					const FSmartName& SmartName = Target.SmartName;
					// Curves are told apart by id, not by slot: if another slot's name has led to
					// the same id, its curve is reused and the list keeps one curve per id.
					if (const int32* Found = CurveByUID.Find(SmartName.UID))
					{
						Target.CurveIndex = *Found;
					}
					else
					{
						const bool bAdded = Curves.AddCurveData(SmartName, AACF_DefaultCurve, RCT_Float);
						ensure(bAdded);
						// The new curve was appended, so it is the last one. The index is stored
						// rather than a pointer, since the array may move as it grows.
						Target.CurveIndex = Curves.FloatCurves.Num() - 1;
						Curves.FloatCurves[Target.CurveIndex].SetName(SmartName);
						CurveByUID.Add(SmartName.UID, Target.CurveIndex);
					}
				}
				FRichCurve& Curve = Curves.FloatCurves[Target.CurveIndex].FloatCurve;
				const FKeyHandle Key = Curve.AddKey(KeyTime, Accumulator.Values[Slot]);
				// Both branches set the same three modes; Options decides whether interpolation is
				// set before or after the tangent settings.
				if (Options.bInterpModeFirst)
				{
					Curve.SetKeyInterpMode(Key, Options.InterpMode, true);
					Curve.SetKeyTangentMode(Key, RCTM_Auto, true);
					Curve.SetKeyTangentWeightMode(Key, RCTWM_WeightedNone, true);
				}
				else
				{
					Curve.SetKeyTangentMode(Key, RCTM_Auto, true);
					Curve.SetKeyTangentWeightMode(Key, RCTWM_WeightedNone, true);
					Curve.SetKeyInterpMode(Key, Options.InterpMode, true);
				}
				// The tangents are zeroed after the mode calls, since those can compute tangents
				// for the key themselves.
				FRichCurveKey& KeyData = Curve.GetKey(Key);
				KeyData.ArriveTangent = 0.f;
				KeyData.ArriveTangentWeight = 0.f;
				KeyData.LeaveTangent = 0.f;
				KeyData.LeaveTangentWeight = 0.f;
			}

			const int32 NumBoneValues = Frames.NumBones(I);
			// The counts must be equal. With too many values as well as too few, it is unclear
			// which value belongs to which bone, so none of that frame's rotations are used.
			const bool bBonesMatch = NumBoneValues == BonesNames.Num();
			if (!bBonesMatch && !bWarnedBoneCount)
			{
				bWarnedBoneCount = true;
				Say(Options, ELogVerbosity::Warning,
					FString::Printf(TEXT("Frame %d has %d bone values for %d bone names; such frames keep the previous bone keys."), I, NumBoneValues,
						BonesNames.Num()));
			}
			for (int32 J = 0; J < BoneTargets.Num(); ++J)
			{
				const int32 Bone = BoneTargets[J].Value;
				if (Bone == INDEX_NONE)
				{
					continue;
				}
				int32 TrackIndex;
				if (const int32* Found = TrackByName.Find(BoneTargets[J].Key))
				{
					TrackIndex = *Found;
				}
				else
				{
					// Tracks are made on the first frame, for all usable bones at once, so every
					// track receives one key per frame from the start.
					TrackIndex = Tracks.Num();
					Tracks.Add(TPair<FName, FRawAnimSequenceTrack>(BoneTargets[J].Key, FRawAnimSequenceTrack()));
					TrackByName.Add(BoneTargets[J].Key, TrackIndex);
				}
				// Taken only after a possible Add, which can move the array and would leave an
				// earlier reference dangling.
				FRawAnimSequenceTrack& Track = Tracks[TrackIndex].Value;
				const FTransform& Ref = RefPose[Bone];
				FQuat4f Rotation;
				if (bBonesMatch)
				{
					// The service's angles, in degrees, are a turn relative to the reference pose:
					// the right-hand factor applies first, so all zeros give the reference
					// rotation itself.
					Rotation = FQuat4f(Ref.GetRotation() * FQuat::MakeFromEuler(Frames.BoneEuler(I, J)));
				}
				else
				{
					// A key is added even without usable data, to keep the tracks equally long:
					// the last rotation is repeated, or the reference rotation is used if there is
					// none yet.
					Rotation = Track.RotKeys.Num() > 0 ? Track.RotKeys.Last() : FQuat4f(Ref.GetRotation());
				}
				Track.RotKeys.Add(Rotation);
				// Only the rotation is animated. Scale and translation repeat the reference pose
				// in each key, so the three key arrays keep the same length.
				Track.ScaleKeys.Add(FVector3f(Ref.GetScale3D()));
				Track.PosKeys.Add(FVector3f(Ref.GetTranslation()));
			}
		}

		// Closing key: every track ends on its bone's reference pose.
		for (TPair<FName, FRawAnimSequenceTrack>& Track : Tracks)
		{
			const int32 Bone = RefSkeleton.FindBoneIndex(Track.Key);
			if (Bone != INDEX_NONE)
			{
				const FTransform& Ref = RefPose[Bone];
				// This brings every track to N + 1 keys, the number Pack gives to the codec.
				Track.Value.RotKeys.Add(FQuat4f(Ref.GetRotation()));
				Track.Value.ScaleKeys.Add(FVector3f(Ref.GetScale3D()));
				Track.Value.PosKeys.Add(FVector3f(Ref.GetTranslation()));
			}
		}

		UObject* Outer = Options.Outer;
		if (!(Outer && Outer->IsA<UPackage>() && IsValid(Outer)))
		{
			Outer = GetTransientPackage();
		}
		// Public but not standalone: whoever holds the sequence keeps it alive,
		// and a sequence nobody holds any more is collected.
		UAnimSequence* Sequence = NewObject<UAnimSequence>(Outer, FName(Options.Name), RF_Public);
		Sequence->SetSkeleton(Skeleton);
		// N frames span N steps: 60 frames at 30 per second last 2 seconds. The last curve key
		// lies one step before the end, while the closing bone key falls on the end.
		Sequence->SequenceLength = float(double(N) * Dt);
		Pack(Sequence, N, Sequence->SequenceLength, Curves, Tracks, Options.BoneCodecClass);
		return Sequence;
	}

	// Fills the sequence's compressed data directly from the raw curves and tracks. The sequence
	// must already have its skeleton, and each track must hold NumFrames + 1 keys.
	void Pack(UAnimSequence* Sequence, int32 NumFrames, float PlayLength, const FRawCurveTracks& Curves,
		const TArray<TPair<FName, FRawAnimSequenceTrack>>& Tracks, UClass* CodecClass)
	{
		// Curves.
		const float SampleRate = PlayLength > 0.f ? float(NumFrames) / PlayLength : 0.f;
		const int32 NumCurves = Curves.FloatCurves.Num();
		TArray<uint8> Descriptors;
		TArray<uint8> KeyData;
		Descriptors.Reserve(UAnimCurveCompressionCodec_CompressedRichCurve::DescriptorSize * NumCurves);
		// Offsets count from the start of the whole stream, so the first key block begins behind
		// the descriptor table. The loop writes 12 bytes per curve, which DescriptorSize has to
		// match: three curves put the first block at 36, and if it takes 40 bytes the next one
		// starts at 76.
		int32 Offset = UAnimCurveCompressionCodec_CompressedRichCurve::DescriptorSize * NumCurves;
		for (const FFloatCurve& Curve : Curves.FloatCurves)
		{
			// Works on a copy, as the caller's curves are const and thinning removes keys. The
			// tolerance of 0 drops only keys that the curve does not need to keep its shape.
			FRichCurve Copy = Curve.FloatCurve;
			Copy.RemoveRedundantKeys(0.f);
			FCompressedRichCurve Compressed;
			Copy.CompressCurve(Compressed, 0.f, SampleRate);
			const uint8 Formats[4] = {uint8(Compressed.CompressionFormat), uint8(Compressed.KeyTimeCompressionFormat), uint8(Compressed.PreInfinityExtrap),
				uint8(Compressed.PostInfinityExtrap)};
			AppendBytes(Descriptors, Formats, 4);
			AppendBytes(Descriptors, &Compressed.ConstantValueNumKeys, 4);
			// Written before Offset is advanced, so the descriptor points to the start of this
			// curve's own keys.
			AppendBytes(Descriptors, &Offset, 4);
			KeyData.Append(Compressed.CompressedKeys);
			Offset += Compressed.CompressedKeys.Num();
		}
		TArray<uint8>& Stream = Sequence->CompressedData.CompressedCurveByteStream;
		Stream.Reset();
		Stream.Reserve(Descriptors.Num() + KeyData.Num());
		// The descriptors have to come first, since the offsets stored in them were computed for
		// this layout.
		Stream.Append(Descriptors);
		Stream.Append(KeyData);
		Sequence->CurveCompressionSettings = FAnimationUtils::GetDefaultAnimationCurveCompressionSettings();
		Sequence->CompressedData.CurveCompressionCodec = Sequence->CurveCompressionSettings->Codec;
		Sequence->CompressedData.CompressedCurveNames.Reset();
		for (const FFloatCurve& Curve : Curves.FloatCurves)
		{
			// The names follow the order of the descriptors, and position is the only link between
			// a name and its curve.
			Sequence->CompressedData.CompressedCurveNames.Add(Curve.Name);
		}

		// Bones.
		check(CodecClass && CodecClass->IsChildOf(URawTrackBoneCompressionCodec::StaticClass()));
		// Each sequence needs a codec object of its own, because the codec itself holds the raw
		// tracks.
		URawTrackBoneCompressionCodec* Codec = NewObject<URawTrackBoneCompressionCodec>(GetTransientPackage(), CodecClass);
		Codec->RawTracks.Reset();
		for (const TPair<FName, FRawAnimSequenceTrack>& Track : Tracks)
		{
			Codec->RawTracks.Add(Track.Value);
		}
		// One key per frame plus the closing key on the reference pose: 60 frames make 61 keys.
		Codec->NumberOfKeys = NumFrames + 1;
		UAnimBoneCompressionSettings* Settings = NewObject<UAnimBoneCompressionSettings>(GetTransientPackage());
		Sequence->BoneCompressionSettings = Settings;
		Settings->Codecs.Add(Codec);
		Sequence->CompressedData.BoneCompressionCodec = Codec;
		Sequence->CompressedData.CompressedDataStructure = Codec->AllocateAnimData();
		Sequence->CompressedData.CompressedTrackToSkeletonMapTable.Reset();
		const FReferenceSkeleton& RefSkeleton = Sequence->GetSkeleton()->GetReferenceSkeleton();
		for (const TPair<FName, FRawAnimSequenceTrack>& Track : Tracks)
		{
			// Added in the same order as RawTracks, so entry i names the skeleton bone that raw
			// track i moves.
			Sequence->CompressedData.CompressedTrackToSkeletonMapTable.Add(FTrackToSkeletonMap(RefSkeleton.FindBoneIndex(Track.Key)));
		}
	}
}
