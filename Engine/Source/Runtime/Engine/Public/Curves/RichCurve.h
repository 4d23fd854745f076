// Stand-in for the engine's float curves: keys with interpolation, tangents and
// extrapolation (FRichCurve), and their compressed form (FCompressedRichCurve).
#pragma once

#include "CoreMinimal.h"
#include "UObject/Class.h"

enum ERichCurveInterpMode : uint8
{
	RCIM_Linear,
	RCIM_Constant,
	RCIM_Cubic,
	RCIM_None,
};
VESK_ENUM(ERichCurveInterpMode, RCIM_Linear, RCIM_Constant, RCIM_Cubic, RCIM_None)

enum ERichCurveTangentMode : uint8
{
	RCTM_Auto,
	RCTM_User,
	RCTM_Break,
	RCTM_None,
};

enum ERichCurveTangentWeightMode : uint8
{
	RCTWM_WeightedNone,
	RCTWM_WeightedArrive,
	RCTWM_WeightedLeave,
	RCTWM_WeightedBoth,
};

enum ERichCurveExtrapolation : uint8
{
	RCCE_Cycle,
	RCCE_CycleWithOffset,
	RCCE_Oscillate,
	RCCE_Linear,
	RCCE_Constant,
	RCCE_None,
};

enum ERichCurveCompressionFormat : uint8
{
	RCCF_Empty,    // no keys: the curve is its default value
	RCCF_Constant, // one value everywhere
	RCCF_Linear,   // every key linear
	RCCF_Cubic,    // every key cubic, tangents stored
	RCCF_Mixed,    // interpolation per key, tangents stored
	RCCF_Weighted, // not produced here
};

enum ERichCurveKeyTimeCompressionFormat : uint8
{
	RCKTCF_uint16,
	RCKTCF_float32,
};

// Names one key of one curve for as long as the key exists.
struct FKeyHandle
{
	FKeyHandle();
	explicit FKeyHandle(uint32 InIndex) : Index(InIndex) {}
	bool operator==(const FKeyHandle& Other) const { return Index == Other.Index; }
	friend uint32 GetTypeHash(const FKeyHandle& Handle) { return ::GetTypeHash(Handle.Index); }
	static FKeyHandle Invalid() { return FKeyHandle(0u); }
	uint32 Index;
};

struct FRichCurveKey
{
	ERichCurveInterpMode InterpMode = RCIM_Linear;
	ERichCurveTangentMode TangentMode = RCTM_Auto;
	ERichCurveTangentWeightMode TangentWeightMode = RCTWM_WeightedNone;
	float Time = 0.f;
	float Value = 0.f;
	float ArriveTangent = 0.f;
	float ArriveTangentWeight = 0.f;
	float LeaveTangent = 0.f;
	float LeaveTangentWeight = 0.f;

	FRichCurveKey() = default;
	FRichCurveKey(float InTime, float InValue) : Time(InTime), Value(InValue) {}
};

struct FCompressedRichCurve
{
	// Fixed part; the keys (when there are any) are in CompressedKeys, laid out as
	// times (float32 each), values (float32 each), then for RCCF_Mixed one byte of
	// interpolation mode per key padded to 4 bytes, then for RCCF_Cubic and
	// RCCF_Mixed the arrive and leave tangent of each key (float32 pairs).
	ERichCurveCompressionFormat CompressionFormat = RCCF_Empty;
	ERichCurveKeyTimeCompressionFormat KeyTimeCompressionFormat = RCKTCF_float32;
	ERichCurveExtrapolation PreInfinityExtrap = RCCE_None;
	ERichCurveExtrapolation PostInfinityExtrap = RCCE_None;
	// The constant value (RCCF_Empty, RCCF_Constant) or the key count, in the same four bytes.
	union FConstantValueNumKeys
	{
		float ConstantValue;
		int32 NumKeys;
	} ConstantValueNumKeys = {0.f};
	TArray<uint8> CompressedKeys;

	float Eval(float InTime, float InDefaultValue = 0.f) const;

	// Bytes of key data a curve of this format and key count carries.
	static int64 GetKeyDataSize(ERichCurveCompressionFormat Format, int64 NumKeys);

	// Evaluates a compressed curve straight from its parts, as a curve codec does
	// on a byte stream.
	static float StaticEval(ERichCurveCompressionFormat CompressionFormat, ERichCurveKeyTimeCompressionFormat KeyTimeCompressionFormat,
		ERichCurveExtrapolation PreInfinityExtrap, ERichCurveExtrapolation PostInfinityExtrap, FConstantValueNumKeys ConstantValueNumKeys,
		const uint8* CompressedKeys, float InTime, float InDefaultValue = 0.f);
};

class FRichCurve
{
public:
	ERichCurveExtrapolation PreInfinityExtrap = RCCE_Constant;
	ERichCurveExtrapolation PostInfinityExtrap = RCCE_Constant;
	float DefaultValue = MAX_flt;

	// Keys stay sorted by time; a key at the time of an existing one goes after it.
	FKeyHandle AddKey(float InTime, float InValue, bool bUnwindRotation = false, FKeyHandle KeyHandle = FKeyHandle());
	void DeleteKey(FKeyHandle KeyHandle);
	bool IsKeyHandleValid(FKeyHandle KeyHandle) const;
	FRichCurveKey& GetKey(FKeyHandle KeyHandle);
	const FRichCurveKey& GetKey(FKeyHandle KeyHandle) const;
	int32 GetNumKeys() const { return Keys.Num(); }
	const TArray<FRichCurveKey>& GetConstRefOfKeys() const { return Keys; }
	bool IsEmpty() const { return Keys.Num() == 0; }

	// With bAutoSetTangents the automatic tangents that depend on this key (its
	// own and its two neighbours') are recomputed; nothing else changes, so
	// setting every key of a long curve stays linear in its length.
	void SetKeyInterpMode(FKeyHandle KeyHandle, ERichCurveInterpMode NewInterpMode, bool bAutoSetTangents = true);
	void SetKeyTangentMode(FKeyHandle KeyHandle, ERichCurveTangentMode NewTangentMode, bool bAutoSetTangents = true);
	void SetKeyTangentWeightMode(FKeyHandle KeyHandle, ERichCurveTangentWeightMode NewTangentWeightMode, bool bAutoSetTangents = true);

	// Recomputes every automatic tangent: cubic keys with RCTM_Auto between two
	// neighbours take the slope from the previous to the next key, scaled by
	// (1 - Tension); end keys get a flat tangent; next to a constant key the
	// tangents are flat.
	void AutoSetTangents(float Tension = 0.f);

	float Eval(float InTime, float InDefaultValue = 0.f) const;

	// Drops keys the curve does not need: inside a run of equal values whose
	// tangents are flat, and linear keys on the straight line between their
	// neighbours (within Tolerance). First and last key stay.
	void RemoveRedundantKeys(float Tolerance);

	// Packs the keys. Identical values (within ErrorThreshold) give a constant
	// curve; otherwise the keys are stored exactly (SampleRate is accepted for the
	// engine's signature; key times are always kept as 32-bit floats).
	void CompressCurve(FCompressedRichCurve& OutCurve, float ErrorThreshold = 0.0001f, float SampleRate = 120.f) const;

private:
	int32 GetIndexSafe(FKeyHandle KeyHandle) const;
	void AutoSetTangentAt(int32 KeyIndex, float Tension);
	void RebuildHandleIndex();

	TArray<FRichCurveKey> Keys;
	TArray<FKeyHandle> KeyHandles;
	// Handle to position of the first NumIndexed keys, filled only when a
	// handle other than the last key's is looked up: keying a curve from
	// start to end never hashes a handle.
	mutable TMap<FKeyHandle, int32> HandleToIndex;
	mutable int32 NumIndexed = 0;
};
