// Float curves: evaluation by interpolation mode, automatic tangents,
// extrapolation, redundant keys, and the compressed form decoding to exactly
// what the curve evaluates.
#include "Curves/RichCurve.h"

#include <gtest/gtest.h>


namespace
{
	// The mode is set on each key after it is added, so for cubic keys the automatic tangents must
	// be refreshed as neighbours arrive. The tests read those tangents without calling
	// AutoSetTangents first.
	FRichCurve MakeCurve(ERichCurveInterpMode Mode, std::initializer_list<std::pair<float, float>> Keys)
	{
		FRichCurve Curve;
		for (const auto& [Time, Value] : Keys)
		{
			const FKeyHandle Key = Curve.AddKey(Time, Value);
			Curve.SetKeyInterpMode(Key, Mode);
		}
		return Curve;
	}

	// Cubic Bezier in Bernstein form, written out here so that the curve is checked against
	// independent arithmetic. P1 and P2 are control values, not tangents: on a segment of length 1
	// they are the end values shifted by a third of the tangent.
	float Bezier(float A, float P1, float P2, float B, float T)
	{
		const float U = 1.f - T;
		return U * U * U * A + 3 * U * U * T * P1 + 3 * U * T * T * P2 + T * T * T * B;
	}
}

TEST(RichCurve, EvaluatesEachInterpolationMode)
{
	const FRichCurve Linear = MakeCurve(RCIM_Linear, {{0.f, 1.f}, {1.f, 3.f}, {2.f, 0.f}});
	EXPECT_FLOAT_EQ(Linear.Eval(0.f), 1.f);
	// A quarter of the way from 1 to 3 is 1 + 0.25 * 2 = 1.5.
	EXPECT_FLOAT_EQ(Linear.Eval(0.25f), 1.5f);
	EXPECT_FLOAT_EQ(Linear.Eval(1.f), 3.f);
	EXPECT_FLOAT_EQ(Linear.Eval(1.5f), 1.5f);

	const FRichCurve Constant = MakeCurve(RCIM_Constant, {{0.f, 1.f}, {1.f, 3.f}});
	// A constant key holds its value right up to the next key, whose own value applies from
	// exactly its time on.
	EXPECT_FLOAT_EQ(Constant.Eval(0.99f), 1.f);
	EXPECT_FLOAT_EQ(Constant.Eval(1.f), 3.f);

	// Cubic with the end keys' automatic tangents flat and the inner key's
	// tangent the slope from its previous to its next key.
	FRichCurve Cubic = MakeCurve(RCIM_Cubic, {{0.f, 0.f}, {1.f, 2.f}, {2.f, 1.f}});
	const TArray<FRichCurveKey>& Keys = Cubic.GetConstRefOfKeys();
	EXPECT_FLOAT_EQ(Keys[0].LeaveTangent, 0.f);
	// The slope across both neighbours: (1 - 0) / (2 - 0) = 0.5. The key's own value of 2 plays no
	// part.
	EXPECT_FLOAT_EQ(Keys[1].ArriveTangent, 0.5f);
	EXPECT_FLOAT_EQ(Keys[1].LeaveTangent, 0.5f);
	EXPECT_FLOAT_EQ(Keys[2].ArriveTangent, 0.f);
	EXPECT_FLOAT_EQ(Cubic.Eval(1.f), 2.f);
	// An arriving tangent is subtracted from the end value and a leaving one added to the start
	// value. Here P2 = 2 - 0.1667 = 1.8333, which gives about 0.2891 at a quarter of the segment.
	EXPECT_NEAR(Cubic.Eval(0.25f), Bezier(0.f, 0.f, 2.f - 0.5f / 3.f, 2.f, 0.25f), 1e-6);
	EXPECT_NEAR(Cubic.Eval(1.5f), Bezier(2.f, 2.f + 0.5f / 3.f, 1.f, 1.f, 0.5f), 1e-6);
}

TEST(RichCurve, KeysOutOfOrderAndHandles)
{
	FRichCurve Curve;
	// Keys go in at times 2, 0 and 1, so later insertions shift the sorted positions. A handle
	// must go on naming its own key.
	const FKeyHandle Late = Curve.AddKey(2.f, 20.f);
	const FKeyHandle Early = Curve.AddKey(0.f, 0.f);
	const FKeyHandle Middle = Curve.AddKey(1.f, 10.f);
	ASSERT_EQ(Curve.GetNumKeys(), 3);
	EXPECT_EQ(Curve.GetKey(Early).Time, 0.f);
	EXPECT_EQ(Curve.GetKey(Middle).Value, 10.f);
	EXPECT_EQ(Curve.GetKey(Late).Value, 20.f);
	Curve.DeleteKey(Middle);
	EXPECT_FALSE(Curve.IsKeyHandleValid(Middle));
	EXPECT_FLOAT_EQ(Curve.Eval(1.f), 10.f); // the line from the early to the late key
	// A curve without keys returns the default passed as the second argument.
	EXPECT_FLOAT_EQ(FRichCurve().Eval(3.f, 7.f), 7.f);
}

TEST(RichCurve, Extrapolation)
{
	// The curve is twice the time over 0 to 2. Cycle wraps -0.5 to 1.5 (value 3) and 2.5 to 0.5
	// (value 1). The offset variant shifts those by the rise of 4 per cycle, giving -1 and 5.
	// Oscillate mirrors instead, so -0.5 reads as 0.5 and 2.5 as 1.5.
	const struct
	{
		ERichCurveExtrapolation Extrap;
		float Before; // at -0.5
		float After;  // at 2.5
	} Cases[] = {
		{RCCE_Constant, 0.f, 4.f},
		{RCCE_None, 0.f, 4.f},
		{RCCE_Linear, -1.f, 5.f},
		{RCCE_Cycle, 3.f, 1.f},
		{RCCE_CycleWithOffset, -1.f, 5.f},
		{RCCE_Oscillate, 1.f, 3.f},
	};
	for (const auto& Case : Cases)
	{
		FRichCurve Curve = MakeCurve(RCIM_Linear, {{0.f, 0.f}, {1.f, 2.f}, {2.f, 4.f}});
		Curve.PreInfinityExtrap = Case.Extrap;
		Curve.PostInfinityExtrap = Case.Extrap;
		EXPECT_FLOAT_EQ(Curve.Eval(-0.5f), Case.Before) << int(Case.Extrap);
		EXPECT_FLOAT_EQ(Curve.Eval(2.5f), Case.After) << int(Case.Extrap);
	}
}

TEST(RichCurve, RemoveRedundantKeysKeepsTheShape)
{
	FRichCurve Linear = MakeCurve(RCIM_Linear, {{0.f, 0.f}, {1.f, 1.f}, {2.f, 2.f}, {3.f, 2.f}, {4.f, 2.f}, {5.f, 0.f}});
	// With zero tolerance a key may go only if its neighbours reproduce it exactly. The keys at
	// times 1 and 3 qualify; those at 0, 2, 4 and 5 are ends or corners.
	Linear.RemoveRedundantKeys(0.f);
	EXPECT_EQ(Linear.GetNumKeys(), 4); // 1 (on the line) and 4 (flat) dropped
	// Steps of 0.25 are exact in binary, so the loop lands on each key time and on the end at 5.
	for (float T = 0.f; T <= 5.f; T += 0.25f)
	{
		EXPECT_FLOAT_EQ(Linear.Eval(T), MakeCurve(RCIM_Linear, {{0.f, 0.f}, {1.f, 1.f}, {2.f, 2.f}, {3.f, 2.f}, {4.f, 2.f}, {5.f, 0.f}}).Eval(T)) << T;
	}
	// Cubic keys go only where dropping them cannot change the curve.
	FRichCurve Cubic = MakeCurve(RCIM_Cubic, {{0.f, 0.f}, {1.f, 1.f}, {2.f, 1.f}, {3.f, 1.f}, {4.f, 1.f}, {5.f, 1.f}, {6.f, 0.f}});
	const FRichCurve Before = Cubic;
	Cubic.RemoveRedundantKeys(0.f);
	// The automatic tangents at times 1 and 5 are 0.5 and -0.5, those at 2, 3 and 4 are 0.
	// Dropping the key at 2 or 4 would join a sloped key to a flat one and bend the curve.
	EXPECT_EQ(Cubic.GetNumKeys(), 6); // only key 3 has flat tangents on both sides
	for (float T = 0.f; T <= 6.f; T += 0.125f)
	{
		EXPECT_FLOAT_EQ(Cubic.Eval(T), Before.Eval(T)) << T;
	}
}

TEST(RichCurve, CompressedCurveDecodesToTheSameValues)
{
	// A key's mode governs the segment that follows it, so this curve is cubic up to 2.5, constant
	// up to 3 and linear up to 3.5.
	FRichCurve Mixed = MakeCurve(RCIM_Cubic, {{0.f, 0.f}, {0.5f, 1.f}, {1.f, 0.2f}, {1.5f, 0.7f}, {2.f, 0.f}});
	Mixed.SetKeyInterpMode(Mixed.AddKey(2.5f, 0.4f), RCIM_Constant);
	Mixed.SetKeyInterpMode(Mixed.AddKey(3.f, 0.9f), RCIM_Linear);
	Mixed.AddKey(3.5f, 0.1f);
	const FRichCurve Curves[] = {
		MakeCurve(RCIM_Linear, {{0.f, 0.f}, {1.f, 1.f}, {2.f, 0.5f}}),
		MakeCurve(RCIM_Cubic, {{0.f, 0.f}, {1.f, 1.f}, {2.f, 0.5f}, {3.f, 0.75f}}),
		MakeCurve(RCIM_Constant, {{0.f, 0.f}, {1.f, 1.f}, {2.f, 0.5f}}),
		Mixed,
	};
	// Entries pair with Curves by index. A curve with one mode throughout gets that mode's format,
	// one with differing modes gets the mixed format.
	const ERichCurveCompressionFormat Formats[] = {RCCF_Linear, RCCF_Cubic, RCCF_Mixed, RCCF_Mixed};
	for (int32 i = 0; i < 4; ++i)
	{
		FCompressedRichCurve Compressed;
		Curves[i].CompressCurve(Compressed, 0.f, 30.f);
		EXPECT_EQ(Compressed.CompressionFormat, Formats[i]);
		EXPECT_EQ(Compressed.ConstantValueNumKeys.NumKeys, Curves[i].GetNumKeys());
		EXPECT_EQ(Compressed.CompressedKeys.Num(), FCompressedRichCurve::GetKeyDataSize(Formats[i], Curves[i].GetNumKeys()));
		// The range runs past both ends of the keys, so extrapolation is compared too. The
		// comparison is exact, not within a tolerance.
		for (float T = -1.f; T <= 5.f; T += 1.f / 64.f)
		{
			EXPECT_EQ(Compressed.Eval(T), Curves[i].Eval(T)) << i << " at " << T;
		}
	}
	FCompressedRichCurve Flat;
	// Two equal values with flat tangents describe a single number, so the cubic mode does not
	// matter.
	MakeCurve(RCIM_Cubic, {{0.f, 0.3f}, {1.f, 0.3f}}).CompressCurve(Flat, 0.f, 30.f);
	EXPECT_EQ(Flat.CompressionFormat, RCCF_Constant);
	EXPECT_FLOAT_EQ(Flat.Eval(5.f), 0.3f);
	FCompressedRichCurve Empty;
	FRichCurve().CompressCurve(Empty, 0.f, 30.f);
	EXPECT_EQ(Empty.CompressionFormat, RCCF_Empty);
	EXPECT_FLOAT_EQ(Empty.Eval(1.f, 0.f), 0.f);
}

TEST(RichCurve, ModeChangesRecomputeOnlyNeighbouringTangents)
{
	// A mode change touches the key and its two neighbours only, so keying a
	// long curve one key at a time stays linear in its length.
	FRichCurve Curve;
	TArray<FKeyHandle> Handles;
	for (int32 i = 0; i < 12; ++i)
	{
		// Key i sits at time i with value i squared, so its index in Handles is also its time.
		Handles.Add(Curve.AddKey(float(i), float(i * i)));
		Curve.SetKeyInterpMode(Handles.Last(), RCIM_Cubic);
	}
	EXPECT_FLOAT_EQ(Curve.GetKey(Handles[5]).ArriveTangent, (36.f - 16.f) / 2.f);
	// 99 is a marker: it survives until something recomputes the tangents of key 5.
	Curve.GetKey(Handles[5]).ArriveTangent = 99.f;
	// Key 10 has keys 9 and 11 as neighbours, so key 5 must keep its marker.
	Curve.SetKeyInterpMode(Handles[10], RCIM_Cubic);
	EXPECT_FLOAT_EQ(Curve.GetKey(Handles[5]).ArriveTangent, 99.f);
	// Key 5 is next to key 6, so this change replaces the marker with (36 - 16) / 2 = 10.
	Curve.SetKeyTangentMode(Handles[6], RCTM_Auto);
	EXPECT_FLOAT_EQ(Curve.GetKey(Handles[5]).ArriveTangent, 10.f);
	Curve.GetKey(Handles[5]).ArriveTangent = 99.f;
	Curve.AutoSetTangents();
	EXPECT_FLOAT_EQ(Curve.GetKey(Handles[5]).ArriveTangent, 10.f);
	// A user tangent is left alone.
	Curve.SetKeyTangentMode(Handles[5], RCTM_User, false);
	// A recompute that still treated this key as automatic would turn the 3 back into 10.
	Curve.GetKey(Handles[5]).LeaveTangent = 3.f;
	Curve.AutoSetTangents();
	EXPECT_FLOAT_EQ(Curve.GetKey(Handles[5]).LeaveTangent, 3.f);
}
