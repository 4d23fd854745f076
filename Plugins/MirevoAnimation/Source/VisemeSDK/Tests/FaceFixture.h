// A small face fixture shared by the builder tests: the repository's MetaHuman
// face skeleton and pose asset, a blend-shape response of a few frames with
// known weights written as the service writes it, and the curve values those
// weights must give, computed straight from the pose asset's JSON file.
#pragma once

#include "Animation/PoseAsset.h"
#include "Animation/Skeleton.h"
#include "Math/Transform.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace FaceFixture
{
	inline const char* SkeletonFile() { return VESK_REPO_DIR "/Content/MetaHuman/Face_Skeleton.json"; }
	inline const char* PoseAssetFile() { return VESK_REPO_DIR "/Content/MetaHuman/Face_PoseAsset.json"; }

	inline USkeleton* LoadSkeleton()
	{
		FString Error;
		USkeleton* Skeleton = USkeleton::LoadFromFile(UTF8_TO_TCHAR(SkeletonFile()), nullptr, NAME_None, Error);
		if (Skeleton)
		{
			Skeleton->AddToRoot();
		}
		return Skeleton;
	}

	inline UPoseAsset* LoadPoseAsset()
	{
		FString Error;
		UPoseAsset* Poses = UPoseAsset::LoadFromFile(UTF8_TO_TCHAR(PoseAssetFile()), nullptr, NAME_None, Error);
		if (Poses)
		{
			Poses->AddToRoot();
		}
		return Poses;
	}

	struct FResponse
	{
		int Fps = 30;
		std::vector<std::string> Shapes;
		std::vector<std::string> Bones;
		std::vector<std::vector<double>> Weights;           // [frame][shape], percent
		std::vector<std::vector<std::vector<double>>> Euler; // [frame][bone] = {x, y, z}

		std::string ToJson() const
		{
			nlohmann::json Frames = nlohmann::json::array();
			for (size_t i = 0; i < Weights.size(); ++i)
			{
				nlohmann::json BoneValues = nlohmann::json::array();
				for (const auto& E : Euler[i])
				{
					BoneValues.push_back({{"eul", E}});
				}
				Frames.push_back({{"timesec", double(i) / Fps}, {"blendshapes", Weights[i]}, {"bones", BoneValues}});
			}
			return nlohmann::json{{"version", "1.0"}, {"platform", "unreal"}, {"fps", Fps}, {"blendShapesNames", Shapes}, {"bonesNames", Bones}, {"frames", Frames}}
				.dump();
		}
	};

	// Five frames: poses, a blend shape naming a curve directly, one the
	// skeleton does not know, values above 100 and below 0, and the sticky-lips
	// cases M = 0.5, 1, 0 (closed jaw), 0 (negative close), 0 (jaw 0.005).
	inline FResponse MakeResponse()
	{
		FResponse R;
		R.Shapes = {"JawOpen", "MouthClose", "MouthFunnel", "MouthPucker", "EyeBlinkLeft", "CTRL_expressions_eyeBlinkR", "NoSuchShape"};
		R.Bones = {"head01_bind", "r_eye_bind", "l_eye_bind", "tail_bind"};
		R.Weights = {
			{80, 40, 30, 50, 0, 25, 10},
			{40, 90, 60, 90, 100, 50, 10},
			{0, 50, 100, 10, 0, 75, 10},
			{120, -5, 20, 0, 0, 100, 10},
			{0.005, 70, 0, 100, -20, 0, 10},
		};
		for (size_t i = 0; i < R.Weights.size(); ++i)
		{
			R.Euler.push_back({{1.0 * i, -2.0, 0.5}, {0, 3.0 + i, 0}, {0, -3.0 - i, 1}, {9, 9, 9}});
		}
		return R;
	}

	inline const std::vector<std::pair<std::string, float>>& StickyLips()
	{
		static const std::vector<std::pair<std::string, float>> Table = {
			{"CTRL_expressions_mouthLipsTogetherDL", 1.0f}, {"CTRL_expressions_mouthLipsTogetherDR", 1.0f}, {"CTRL_expressions_mouthLipsTogetherUL", 1.0f},
			{"CTRL_expressions_mouthLipsTogetherUR", 1.0f}, {"CTRL_expressions_mouthLipsStickyLPh1", 0.6f}, {"CTRL_expressions_mouthLipsStickyLPh2", 0.4f},
			{"CTRL_expressions_mouthLipsStickyLPh3", 0.2f}, {"CTRL_expressions_mouthLipsStickyRPh1", 0.6f}, {"CTRL_expressions_mouthLipsStickyRPh2", 0.4f},
			{"CTRL_expressions_mouthLipsStickyRPh3", 0.2f}, {"CTRL_expressions_mouthStickyDC", 0.33f}, {"CTRL_expressions_mouthStickyDINL", 0.33f},
			{"CTRL_expressions_mouthStickyDINR", 0.33f}, {"CTRL_expressions_mouthStickyDOUTL", 0.33f}, {"CTRL_expressions_mouthStickyDOUTR", 0.33f},
			{"CTRL_expressions_mouthStickyUC", 0.33f}, {"CTRL_expressions_mouthStickyUINL", 0.33f}, {"CTRL_expressions_mouthStickyUINR", 0.33f},
			{"CTRL_expressions_mouthStickyUOUTL", 0.33f}, {"CTRL_expressions_mouthStickyUOUTR", 0.33f}};
		return Table;
	}

	// Expected curve values per frame: each blend shape adds percent/100 times
	// its pose's positive values (a name that is no pose drives its own curve),
	// clamped to 0..1 after each addition; then, with sticky lips, the twenty
	// curves are factor times M.
	inline std::vector<std::map<std::string, float>> ExpectedCurves(const FResponse& R, bool bStickyLips)
	{
		std::ifstream File(PoseAssetFile());
		const nlohmann::json Pose = nlohmann::json::parse(File);
		std::ifstream SkeletonStream(SkeletonFile());
		const nlohmann::json Skeleton = nlohmann::json::parse(SkeletonStream);
		std::map<std::string, bool> Known;
		for (const auto& Curve : Skeleton["Curves"])
		{
			Known[Curve.get<std::string>()] = true;
		}
		std::vector<std::map<std::string, float>> Frames;
		for (const auto& Row : R.Weights)
		{
			std::map<std::string, float> Values;
			for (size_t k = 0; k < R.Shapes.size(); ++k)
			{
				std::vector<std::pair<std::string, float>> Affected;
				bool bPose = false;
				for (const auto& P : Pose["Poses"])
				{
					if (P["Name"] == R.Shapes[k])
					{
						bPose = true;
						for (size_t c = 0; c < P["Values"].size(); ++c)
						{
							if (P["Values"][c].get<float>() > 0.f)
							{
								Affected.push_back({Pose["Curves"][c].get<std::string>(), P["Values"][c].get<float>()});
							}
						}
					}
				}
				if (!bPose)
				{
					Affected.push_back({R.Shapes[k], 1.f});
				}
				// A shape whose own name is no curve of the skeleton drives nothing.
				if (!Known.count(R.Shapes[k]))
				{
					continue;
				}
				const float W = float(Row[k]) * 0.01f;
				for (const auto& [Curve, Weight] : Affected)
				{
					Values[Curve] = std::min(1.f, std::max(0.f, W * Weight + Values[Curve]));
				}
			}
			if (bStickyLips)
			{
				const float T = std::min(1.f, std::max(0.f, float(Row[1]) * 0.01f));
				float U = float(Row[0]) * 0.01f;
				float M = 0.f;
				if (U >= 0.f)
				{
					U = std::min(U, 1.f);
					M = U <= 0.0001f ? 0.f : std::min(1.f, std::max(0.f, T / U));
				}
				for (const auto& [Curve, Factor] : StickyLips())
				{
					Values[Curve] = Factor * M;
				}
			}
			Frames.push_back(Values);
		}
		return Frames;
	}

	// Every curve name a frame of Expected holds, in name order.
	inline std::set<std::string> CurveNames(const std::vector<std::map<std::string, float>>& Expected)
	{
		std::set<std::string> Names;
		for (const auto& Frame : Expected)
		{
			for (const auto& [Curve, Value] : Frame)
			{
				Names.insert(Curve);
			}
		}
		return Names;
	}

	// One curve's value in each frame of Expected, 0 where a frame lacks it.
	inline std::vector<float> CurveValues(const std::vector<std::map<std::string, float>>& Expected, const std::string& Curve)
	{
		std::vector<float> Values;
		for (const auto& Frame : Expected)
		{
			const auto Found = Frame.find(Curve);
			Values.push_back(Found == Frame.end() ? 0.f : Found->second);
		}
		return Values;
	}

	// The cubic segment between two keys with the tangents the builders leave:
	// the automatic slope at inner keys, flat at the first and the last key.
	inline float CubicBetween(const std::vector<float>& V, size_t I, float Dt, float Alpha)
	{
		auto Tangent = [&](size_t K) -> float {
			if (K == 0 || K + 1 >= V.size())
			{
				return 0.f;
			}
			return (V[K + 1] - V[K - 1]) / (2.f * Dt);
		};
		const float P0 = V[I], P3 = V[I + 1];
		const float P1 = P0 + Tangent(I) * Dt / 3.f;
		const float P2 = P3 - Tangent(I + 1) * Dt / 3.f;
		const float U = 1.f - Alpha;
		return U * U * U * P0 + 3 * U * U * Alpha * P1 + 3 * U * Alpha * Alpha * P2 + Alpha * Alpha * Alpha * P3;
	}
}
