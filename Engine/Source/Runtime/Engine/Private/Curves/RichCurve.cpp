/*
 * Keeps a curve as keys sorted by time with a parallel array of handles, edits it, and evaluates
 * it either from those keys or from a packed byte form. Both Eval paths wrap their data in a small
 * key source and hand it to EvaluateKeys, so they share one set of arithmetic. Edits find their
 * key through GetIndexSafe, whose handle map is filled lazily, and a change that shifts positions
 * has to call RebuildHandleIndex. CompressCurve writes its bytes in the order FCompressedLayout
 * describes and the compressed source reads them by the same layout, so the two must change
 * together.
 */
#include "Curves/RichCurve.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace
{
	// Atomic, so handles made on several threads at once still differ. Counting starts at 1, which
	// leaves 0 unused until the counter wraps.
	std::atomic<uint32> NextKeyHandle{1};

	// Everything evaluation needs of a set of keys, for the rich curve and its
	// compressed form alike.
	template <typename KeySource>
	float EvaluateKeys(const KeySource& Keys, int32 Num, ERichCurveExtrapolation PreExtrap, ERichCurveExtrapolation PostExtrap, float InTime)
	{
		// A single key has no segment, and the code below reads key I + 1. Num must be at least 1
		// here; both callers deal with an empty curve themselves.
		if (Num == 1)
		{
			return Keys.Value(0);
		}
		const float FirstTime = Keys.Time(0);
		const float LastTime = Keys.Time(Num - 1);
		const float Range = LastTime - FirstTime;
		float Offset = 0.f;

		// Outside the keys: extrapolate.
		if (InTime < FirstTime || InTime > LastTime)
		{
			const bool bBefore = InTime < FirstTime;
			const ERichCurveExtrapolation Extrap = bBefore ? PreExtrap : PostExtrap;
			if (Extrap == RCCE_Linear)
			{
				const int32 End = bBefore ? 0 : Num - 1;
				const int32 Neighbour = bBefore ? 1 : Num - 2;
				float Slope;
				// A segment takes its mode from its left key, so past the end it is key Num - 2
				// that decides, not the last key.
				if (Keys.Interp(bBefore ? 0 : Num - 2) == RCIM_Cubic)
				{
					Slope = bBefore ? Keys.Leave(0) : Keys.Arrive(Num - 1);
				}
				else
				{
					const float Dt = Keys.Time(End) - Keys.Time(Neighbour);
					// Before the first key both differences are negative, so the slope keeps its
					// sign. Keys (0, 0) and (2, 4) give -4 / -2 = 2 before and 4 / 2 = 2 after,
					// and time 3 then evaluates to 4 + 1 * 2 = 6. Two keys at one time give a flat
					// line instead of a division by zero.
					Slope = Dt != 0.f ? (Keys.Value(End) - Keys.Value(Neighbour)) / Dt : 0.f;
				}
				return Keys.Value(End) + (InTime - Keys.Time(End)) * Slope;
			}
			if ((Extrap == RCCE_Cycle || Extrap == RCCE_CycleWithOffset || Extrap == RCCE_Oscillate) && Range > 0.f)
			{
				// Whole ranges between the first key and InTime, negative before it because floor
				// rounds down. With keys from 0 to 2, time 5 gives 2 cycles and a local time of 1,
				// and time -0.5 gives -1 cycle and a local time of 1.5.
				const float Cycles = std::floor((InTime - FirstTime) / Range);
				float Local = InTime - Cycles * Range;
				// Odd cycles run backwards. With keys from 0 to 2, time 3.5 is in cycle 1 at local
				// time 1.5, which mirrors to 0.5.
				if (Extrap == RCCE_Oscillate && std::fmod(std::fabs(Cycles), 2.f) == 1.f)
				{
					Local = FirstTime + (LastTime - Local);
				}
				if (Extrap == RCCE_CycleWithOffset)
				{
					// Each cycle starts where the one before it ended. A curve rising from 0 to 3
					// is lifted by 6 in cycle 2 and lowered by 3 in cycle -1.
					Offset = Cycles * (Keys.Value(Num - 1) - Keys.Value(0));
				}
				// Rounding in the subtraction above can leave Local slightly outside the keys,
				// where the search below has no segment for it.
				InTime = FMath::Clamp(Local, FirstTime, LastTime);
			}
			else
			{
				return Keys.Value(bBefore ? 0 : Num - 1);
			}
		}

		// The segment [i, i + 1] holding InTime: the last key not after it.
		int32 Low = 0;
		int32 High = Num - 1;
		// Key Low is never after InTime, and High ends as its right neighbour, so I + 1 is a valid
		// index. Among keys at the same time the last one wins: for times 0, 1, 1, 2 and InTime 1,
		// Low moves 0, 1, 2.
		while (High - Low > 1)
		{
			const int32 Mid = (Low + High) / 2;
			if (Keys.Time(Mid) <= InTime)
			{
				Low = Mid;
			}
			else
			{
				High = Mid;
			}
		}
		const int32 I = Low;
		const float T1 = Keys.Time(I);
		const float T2 = Keys.Time(I + 1);
		const float V1 = Keys.Value(I);
		const float V2 = Keys.Value(I + 1);
		const float Diff = T2 - T1;
		// With sorted keys this happens just at the time of the last key, because High otherwise
		// stops on a key later than InTime. It makes a constant last segment still end on the
		// value of its final key.
		if (InTime >= T2)
		{
			return V2 + Offset;
		}
		if (Diff <= 0.f || Keys.Interp(I) == RCIM_Constant)
		{
			return V1 + Offset;
		}
		const float Alpha = (InTime - T1) / Diff;
		if (Keys.Interp(I) == RCIM_Linear)
		{
			return V1 + (V2 - V1) * Alpha + Offset;
		}
		// Cubic: a Bezier segment whose inner control points follow the tangents
		// over a third of the segment each.
		const float P0 = V1;
		// Tangents are value per unit of time, hence the factor Diff. With values 0 and 1 and flat
		// tangents the control points are 0, 0, 1, 1, and Alpha 0.25 gives 0.140625 + 0.015625 =
		// 0.15625.
		const float P1 = V1 + Keys.Leave(I) * Diff / 3.f;
		const float P2 = V2 - Keys.Arrive(I + 1) * Diff / 3.f;
		const float P3 = V2;
		const float U = 1.f - Alpha;
		return U * U * U * P0 + 3.f * U * U * Alpha * P1 + 3.f * U * Alpha * Alpha * P2 + Alpha * Alpha * Alpha * P3 + Offset;
	}

	// Gives EvaluateKeys the accessors it calls, over the live key array. It holds a reference, so
	// it must not outlive the curve.
	struct FRichKeySource
	{
		const TArray<FRichCurveKey>& Keys;
		float Time(int32 I) const { return Keys[I].Time; }
		float Value(int32 I) const { return Keys[I].Value; }
		ERichCurveInterpMode Interp(int32 I) const { return Keys[I].InterpMode; }
		float Arrive(int32 I) const { return Keys[I].ArriveTangent; }
		float Leave(int32 I) const { return Keys[I].LeaveTangent; }
	};

	// Index counts floats, not bytes. The copy through memcpy keeps the read valid whatever the
	// alignment of the buffer.
	float ReadFloat(const uint8* Bytes, int32 Index)
	{
		float Value;
		std::memcpy(&Value, Bytes + 4 * Index, 4);
		return Value;
	}

	// Offsets of the parts inside the compressed key bytes of NumKeys keys.
	struct FCompressedLayout
	{
		int32 Times = 0;
		int32 Values = 0;
		int32 Modes = 0;
		int32 Tangents = 0;
		int32 Size = 0;
		// Times come first, then values, then one mode byte per key for the mixed format, then
		// tangent pairs. The mode bytes are padded to a multiple of 4 so that the tangents start
		// on a 4-byte offset. Five mixed keys give Values 20, Modes 40, Tangents 48 and Size 88.
		FCompressedLayout(ERichCurveCompressionFormat Format, int32 NumKeys)
		{
			Times = 0;
			Values = 4 * NumKeys;
			Modes = Values + 4 * NumKeys;
			const int32 ModeBytes = Format == RCCF_Mixed ? (NumKeys + 3) / 4 * 4 : 0;
			Tangents = Modes + ModeBytes;
			const bool bTangents = Format == RCCF_Cubic || Format == RCCF_Mixed;
			Size = Tangents + (bTangents ? 8 * NumKeys : 0);
		}
	};

	struct FCompressedKeySource
	{
		ERichCurveCompressionFormat Format;
		const uint8* Bytes;
		FCompressedLayout Layout;
		float Time(int32 I) const { return ReadFloat(Bytes + Layout.Times, I); }
		float Value(int32 I) const { return ReadFloat(Bytes + Layout.Values, I); }
		ERichCurveInterpMode Interp(int32 I) const
		{
			// Linear and cubic curves store no mode bytes, because the format already gives the
			// mode of every key; the mode offset may be read for the mixed format alone.
			return Format == RCCF_Linear ? RCIM_Linear : (Format == RCCF_Cubic ? RCIM_Cubic : ERichCurveInterpMode(Bytes[Layout.Modes + I]));
		}
		// Arrive and leave tangents alternate, so key 2 has floats 4 and 5 of the tangent part. A
		// linear curve has no such part, and reading it would run past the bytes.
		float Arrive(int32 I) const { return Format == RCCF_Linear ? 0.f : ReadFloat(Bytes + Layout.Tangents, 2 * I); }
		float Leave(int32 I) const { return Format == RCCF_Linear ? 0.f : ReadFloat(Bytes + Layout.Tangents, 2 * I + 1); }
	};

	void AppendFloat(TArray<uint8>& Bytes, float Value)
	{
		uint8 Raw[4];
		std::memcpy(Raw, &Value, 4);
		Bytes.Append(Raw, 4);
	}
}

FKeyHandle::FKeyHandle()
	: Index(NextKeyHandle.fetch_add(1))
{
}

// Tries the last key first, which spares the map when keys are added in order and then used at
// once. Otherwise it indexes the keys added since the previous look-up and asks the map. The map
// and NumIndexed change here although the method is const.
int32 FRichCurve::GetIndexSafe(FKeyHandle KeyHandle) const
{
	// A handle given twice names its last key, here as in the index.
	if (!KeyHandles.IsEmpty() && KeyHandles.Last() == KeyHandle)
	{
		return KeyHandles.Num() - 1;
	}
	// Keys before NumIndexed are in the map at their current positions. Adding a handle again
	// overwrites its entry, so the later key wins.
	for (; NumIndexed < KeyHandles.Num(); ++NumIndexed)
	{
		HandleToIndex.Add(KeyHandles[NumIndexed], NumIndexed);
	}
	const int32* Found = HandleToIndex.Find(KeyHandle);
	return Found ? *Found : INDEX_NONE;
}

void FRichCurve::RebuildHandleIndex()
{
	// Built again on the next look-up that needs it.
	HandleToIndex.Reset();
	NumIndexed = 0;
}

// Inserts after any keys of equal time, so keys added at one time stay in the order they were
// added: a new key at 1 among times 0, 1, 1, 2 goes to index 3. Tangents are not computed here;
// AutoSetTangents or one of the setters does that.
FKeyHandle FRichCurve::AddKey(float InTime, float InValue, bool bUnwindRotation, FKeyHandle KeyHandle)
{
	int32 Index = Keys.Num();
	while (Index > 0 && Keys[Index - 1].Time > InTime)
	{
		--Index;
	}
	Keys.Insert(FRichCurveKey(InTime, InValue), Index);
	KeyHandles.Insert(KeyHandle, Index);
	// A key after the others leaves the positions of the rest as they are.
	if (Index != Keys.Num() - 1)
	{
		// The later keys have moved up by one, so their indexed positions are stale.
		RebuildHandleIndex();
	}
	return KeyHandle;
}

void FRichCurve::DeleteKey(FKeyHandle KeyHandle)
{
	const int32 Index = GetIndexSafe(KeyHandle);
	if (Index != INDEX_NONE)
	{
		Keys.RemoveAt(Index);
		KeyHandles.RemoveAt(Index);
		RebuildHandleIndex();
		// After the removal, Index - 1 and Index are the two former neighbours of the deleted key,
		// which now face each other. At either end one of them is out of range, and
		// AutoSetTangentAt ignores it.
		AutoSetTangentAt(Index - 1, 0.f);
		AutoSetTangentAt(Index, 0.f);
	}
}

bool FRichCurve::IsKeyHandleValid(FKeyHandle KeyHandle) const
{
	return GetIndexSafe(KeyHandle) != INDEX_NONE;
}

// The handle must be valid, so test it with IsKeyHandleValid first when in doubt. The reference
// points into the key array and is lost when a key is added or removed. Writing Time through it
// does not move the key, and evaluation relies on ascending times.
FRichCurveKey& FRichCurve::GetKey(FKeyHandle KeyHandle)
{
	const int32 Index = GetIndexSafe(KeyHandle);
	check(Index != INDEX_NONE);
	return Keys[Index];
}

const FRichCurveKey& FRichCurve::GetKey(FKeyHandle KeyHandle) const
{
	const int32 Index = GetIndexSafe(KeyHandle);
	check(Index != INDEX_NONE);
	return Keys[Index];
}

// An out-of-range index is accepted and ignored, so callers can pass the neighbours of a key
// without testing for the ends. Automatic end keys get a flat tangent on their inner side, since
// they lack a second neighbour to measure a slope from.
void FRichCurve::AutoSetTangentAt(int32 KeyIndex, float Tension)
{
	if (KeyIndex < 0 || KeyIndex >= Keys.Num())
	{
		return;
	}
	FRichCurveKey& Key = Keys[KeyIndex];
	const bool bAuto = Key.TangentMode == RCTM_Auto;
	if (KeyIndex == 0)
	{
		if (bAuto)
		{
			Key.LeaveTangent = 0.f;
		}
		return;
	}
	if (KeyIndex == Keys.Num() - 1)
	{
		if (bAuto && Key.InterpMode == RCIM_Cubic)
		{
			Key.ArriveTangent = 0.f;
		}
		return;
	}
	const FRichCurveKey& Prev = Keys[KeyIndex - 1];
	const FRichCurveKey& Next = Keys[KeyIndex + 1];
	if (Key.InterpMode == RCIM_Cubic && bAuto)
	{
		// The lower bound keeps the division finite when both neighbours share a time.
		const float Span = FMath::Max(UE_KINDA_SMALL_NUMBER, Next.Time - Prev.Time);
		// The slope from the previous key to the next one, scaled down by the tension. Neighbours
		// (0, 0) and (2, 4) give 2 with tension 0, 1 with tension 0.5 and 0 with tension 1.
		Key.ArriveTangent = (1.f - Tension) * (Next.Value - Prev.Value) / Span;
		Key.LeaveTangent = Key.ArriveTangent;
	}
	else if (Prev.InterpMode == RCIM_Constant || Key.InterpMode == RCIM_Constant)
	{
		Key.ArriveTangent = 0.f;
		Key.LeaveTangent = 0.f;
	}
}

void FRichCurve::AutoSetTangents(float Tension)
{
	for (int32 i = 0; i < Keys.Num(); ++i)
	{
		AutoSetTangentAt(i, Tension);
	}
}

void FRichCurve::SetKeyInterpMode(FKeyHandle KeyHandle, ERichCurveInterpMode NewInterpMode, bool bAutoSetTangents)
{
	const int32 Index = GetIndexSafe(KeyHandle);
	if (Index == INDEX_NONE)
	{
		return;
	}
	Keys[Index].InterpMode = NewInterpMode;
	if (bAutoSetTangents)
	{
		AutoSetTangentAt(Index - 1, 0.f);
		AutoSetTangentAt(Index, 0.f);
		// The next key is included because its tangents also depend on the mode of the key before
		// it.
		AutoSetTangentAt(Index + 1, 0.f);
	}
}

void FRichCurve::SetKeyTangentMode(FKeyHandle KeyHandle, ERichCurveTangentMode NewTangentMode, bool bAutoSetTangents)
{
	const int32 Index = GetIndexSafe(KeyHandle);
	if (Index == INDEX_NONE)
	{
		return;
	}
	Keys[Index].TangentMode = NewTangentMode;
	if (bAutoSetTangents)
	{
		AutoSetTangentAt(Index - 1, 0.f);
		AutoSetTangentAt(Index, 0.f);
		AutoSetTangentAt(Index + 1, 0.f);
	}
}

void FRichCurve::SetKeyTangentWeightMode(FKeyHandle KeyHandle, ERichCurveTangentWeightMode NewTangentWeightMode, bool bAutoSetTangents)
{
	const int32 Index = GetIndexSafe(KeyHandle);
	if (Index == INDEX_NONE)
	{
		return;
	}
	Keys[Index].TangentWeightMode = NewTangentWeightMode;
	if (bAutoSetTangents)
	{
		AutoSetTangentAt(Index - 1, 0.f);
		AutoSetTangentAt(Index, 0.f);
		AutoSetTangentAt(Index + 1, 0.f);
	}
}

float FRichCurve::Eval(float InTime, float InDefaultValue) const
{
	if (Keys.Num() == 0)
	{
		// MAX_flt in DefaultValue means that the curve has no default of its own, and the one
		// passed in applies.
		return DefaultValue == MAX_flt ? InDefaultValue : DefaultValue;
	}
	return EvaluateKeys(FRichKeySource{Keys}, Keys.Num(), PreInfinityExtrap, PostInfinityExtrap, InTime);
}

void FRichCurve::RemoveRedundantKeys(float Tolerance)
{
	if (Keys.Num() < 3)
	{
		return;
	}
	TArray<FRichCurveKey> Kept;
	TArray<FKeyHandle> KeptHandles;
	Kept.Reserve(Keys.Num());
	Kept.Add(Keys[0]);
	KeptHandles.Add(KeyHandles[0]);
	for (int32 i = 1; i < Keys.Num() - 1; ++i)
	{
		// Compared with the last key kept, not the last one looked at, so small steps cannot add
		// up unnoticed in a constant run. With tolerance 0.1 and values 0, 0.08, 0.16 the second
		// key goes, but the third differs from 0 by 0.16 and stays.
		const FRichCurveKey& Prev = Kept.Last();
		const FRichCurveKey& Key = Keys[i];
		const FRichCurveKey& Next = Keys[i + 1];
		bool bRedundant = false;
		// Without this key the previous one rules its segment as well, so both need the same mode.
		if (Key.InterpMode == Prev.InterpMode)
		{
			const bool bFlat = std::fabs(Key.Value - Prev.Value) <= Tolerance && std::fabs(Next.Value - Key.Value) <= Tolerance;
			if (Key.InterpMode == RCIM_Linear)
			{
				const float Span = Next.Time - Prev.Time;
				// The value the curve would have at this time without the key. Between (0, 0) and
				// (2, 2) a key at time 1 with value 1 lies on the line and is dropped.
				const float OnLine = Span > 0.f ? Prev.Value + (Next.Value - Prev.Value) * (Key.Time - Prev.Time) / Span : Prev.Value;
				bRedundant = std::fabs(OnLine - Key.Value) <= Tolerance;
			}
			else if (Key.InterpMode == RCIM_Constant)
			{
				bRedundant = std::fabs(Key.Value - Prev.Value) <= Tolerance;
			}
			else if (Key.InterpMode == RCIM_Cubic)
			{
				// Only where dropping the key leaves the shape unchanged: a flat run with flat tangents.
				bRedundant = bFlat && Prev.LeaveTangent == 0.f && Key.ArriveTangent == 0.f && Key.LeaveTangent == 0.f && Next.ArriveTangent == 0.f;
			}
		}
		if (!bRedundant)
		{
			Kept.Add(Key);
			KeptHandles.Add(KeyHandles[i]);
		}
	}
	Kept.Add(Keys.Last());
	KeptHandles.Add(KeyHandles.Last());
	Keys = MoveTemp(Kept);
	KeyHandles = MoveTemp(KeptHandles);
	// Removed keys shift the rest, so the old positions no longer hold.
	RebuildHandleIndex();
}

void FRichCurve::CompressCurve(FCompressedRichCurve& OutCurve, float ErrorThreshold, float SampleRate) const
{
	OutCurve.PreInfinityExtrap = PreInfinityExtrap;
	OutCurve.PostInfinityExtrap = PostInfinityExtrap;
	OutCurve.KeyTimeCompressionFormat = RCKTCF_float32;
	OutCurve.CompressedKeys.Reset();
	if (Keys.Num() == 0)
	{
		OutCurve.CompressionFormat = RCCF_Empty;
		OutCurve.ConstantValueNumKeys.ConstantValue = DefaultValue == MAX_flt ? 0.f : DefaultValue;
		return;
	}
	bool bConstant = true;
	bool bAllLinear = true;
	bool bAllCubic = true;
	for (const FRichCurveKey& Key : Keys)
	{
		// A curve of one key passes this test for any threshold of zero or more, so it is stored
		// as a constant without key bytes.
		bConstant = bConstant && std::fabs(Key.Value - Keys[0].Value) <= ErrorThreshold;
		bAllLinear = bAllLinear && Key.InterpMode == RCIM_Linear;
		bAllCubic = bAllCubic && Key.InterpMode == RCIM_Cubic;
	}
	// A constant curve with linear extrapolation is still flat, so the value alone describes it.
	if (bConstant)
	{
		OutCurve.CompressionFormat = RCCF_Constant;
		OutCurve.ConstantValueNumKeys.ConstantValue = Keys[0].Value;
		return;
	}
	const ERichCurveCompressionFormat Format = bAllLinear ? RCCF_Linear : (bAllCubic ? RCCF_Cubic : RCCF_Mixed);
	OutCurve.CompressionFormat = Format;
	// The format tells which member of ConstantValueNumKeys counts: the key count here, the value
	// for a constant curve.
	OutCurve.ConstantValueNumKeys.NumKeys = Keys.Num();
	const FCompressedLayout Layout(Format, Keys.Num());
	TArray<uint8>& Bytes = OutCurve.CompressedKeys;
	Bytes.Reserve(Layout.Size);
	for (const FRichCurveKey& Key : Keys)
	{
		AppendFloat(Bytes, Key.Time);
	}
	for (const FRichCurveKey& Key : Keys)
	{
		AppendFloat(Bytes, Key.Value);
	}
	if (Format == RCCF_Mixed)
	{
		for (const FRichCurveKey& Key : Keys)
		{
			Bytes.Add(uint8(Key.InterpMode));
		}
		// Pads the mode bytes up to the offset where the reader expects the tangents.
		while (Bytes.Num() < Layout.Tangents)
		{
			Bytes.Add(0);
		}
	}
	if (Format == RCCF_Cubic || Format == RCCF_Mixed)
	{
		for (const FRichCurveKey& Key : Keys)
		{
			AppendFloat(Bytes, Key.ArriveTangent);
			AppendFloat(Bytes, Key.LeaveTangent);
		}
	}
	check(Bytes.Num() == Layout.Size);
}

// Has to agree with the Size of FCompressedLayout: five mixed keys give 40 + 8 + 40 = 88 in both.
// It counts in 64 bits, so 300 million linear keys give 2.4 billion bytes, which a 32-bit size
// could not hold. Formats without key bytes give 0.
int64 FCompressedRichCurve::GetKeyDataSize(ERichCurveCompressionFormat Format, int64 NumKeys)
{
	if (Format != RCCF_Linear && Format != RCCF_Cubic && Format != RCCF_Mixed)
	{
		return 0;
	}
	const int64 ModeBytes = Format == RCCF_Mixed ? (NumKeys + 3) / 4 * 4 : 0;
	return 8 * NumKeys + ModeBytes + (Format == RCCF_Linear ? 0 : 8 * NumKeys);
}

float FCompressedRichCurve::Eval(float InTime, float InDefaultValue) const
{
	return StaticEval(CompressionFormat, KeyTimeCompressionFormat, PreInfinityExtrap, PostInfinityExtrap, ConstantValueNumKeys, CompressedKeys.GetData(),
		InTime, InDefaultValue);
}

// Works on bare data without a curve object. No length is passed, so CompressedKeys must hold at
// least GetKeyDataSize bytes for this format and key count.
float FCompressedRichCurve::StaticEval(ERichCurveCompressionFormat CompressionFormat, ERichCurveKeyTimeCompressionFormat KeyTimeCompressionFormat,
	ERichCurveExtrapolation PreInfinityExtrap, ERichCurveExtrapolation PostInfinityExtrap, FConstantValueNumKeys ConstantValueNumKeys,
	const uint8* CompressedKeys, float InTime, float InDefaultValue)
{
	switch (CompressionFormat)
	{
	case RCCF_Empty:
		return InDefaultValue;
	case RCCF_Constant:
		return ConstantValueNumKeys.ConstantValue;
	case RCCF_Linear:
	case RCCF_Cubic:
	case RCCF_Mixed:
	{
		// Only 32-bit key times are ever written.
		const int32 NumKeys = ConstantValueNumKeys.NumKeys;
		if (NumKeys <= 0 || KeyTimeCompressionFormat != RCKTCF_float32 || CompressedKeys == nullptr)
		{
			return InDefaultValue;
		}
		const FCompressedKeySource Source{CompressionFormat, CompressedKeys, FCompressedLayout(CompressionFormat, NumKeys)};
		return EvaluateKeys(Source, NumKeys, PreInfinityExtrap, PostInfinityExtrap, InTime);
	}
	default:
		return InDefaultValue;
	}
}
