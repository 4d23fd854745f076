// Face sequences from blend-shape files of 2, 10 and 30 seconds of speech at
// 60 fps with 250 curves: the vendor factory (parse, build, pack) and the
// lip-sync module's fallback builder (its own reading of the file, build,
// pack), each reported with its ratio to the plain JSON parse of the same file
// ("x_json_parse"). The ratio lines printed at the end are measured apart
// from those runs, for each builder and file that ran: 11 rounds that each
// time the parse and the build in turns, and the median build over the median
// parse, so load from other work on the machine falls on both alike (goal for
// both builders: 1.5 at most).
// Keying one curve key by key with a mode change per key shows that the
// automatic-tangent work grows linearly (BigO).
//
// Soak: 1 000 sentences of 2 s through the client's face-building path (a
// bone table object, the vendor factory, the sequence held while it plays,
// collected after), heap in use (mallinfo2) and resident size
// (/proc/self/statm) read after sentence 100 and after sentence 1 000; the
// ratio lines printed at the end divide the later by the earlier (goal:
// within 0.95-1.05).
//
//   build-release/Benchmarks/FaceBuild/FaceBuildBenchmark
#include "AnimSequenceFactory.h"
#include "Dom/JsonObject.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "UObject/GarbageCollection.h"
#include "VeskAudioToLipsyncSubsystem.h"

#include "../BenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace
{
	constexpr int32 NumCurves = 250;
	constexpr int32 Fps = 60;

	FString CurveName(int32 i) { return FString::Printf(TEXT("CTRL_expressions_curve%03d"), i); }
	// The first two are the shapes the sticky-lips rule reads.
	FString ShapeName(int32 i) { return i == 0 ? FString(TEXT("JawOpen")) : (i == 1 ? FString(TEXT("MouthClose")) : FString::Printf(TEXT("Shape%03d"), i)); }

	struct FFixture
	{
		USkeleton* Skeleton = nullptr;
		UPoseAsset* Poses = nullptr;
	};

	const FFixture& Fixture()
	{
		static FFixture Made = [] {
			FFixture F;
			FString Curves;
			for (int32 i = 0; i < NumCurves; ++i)
			{
				Curves += FString::Printf(TEXT("%s\"%s\",\"%s\""), i ? TEXT(",") : TEXT(""), *CurveName(i), *ShapeName(i));
			}
			F.Skeleton = NewObject<USkeleton>();
			FString Error;
			F.Skeleton->LoadFromJson(FString::Printf(TEXT(R"({"Type":"Skeleton","Bones":[{"Name":"root"},{"Name":"neck_01","Parent":"root"},
				{"Name":"FACIAL_R_Eye","Parent":"neck_01"},{"Name":"FACIAL_L_Eye","Parent":"neck_01"}],"Curves":[%s]})"), *Curves), Error);
			F.Skeleton->AddToRoot();
			TArray<FName> CurveNames, PoseNames;
			TArray<TArray<float>> Values;
			for (int32 i = 0; i < NumCurves; ++i)
			{
				CurveNames.Add(FName(CurveName(i)));
				PoseNames.Add(FName(ShapeName(i)));
			}
			for (int32 p = 0; p < NumCurves; ++p)
			{
				TArray<float>& Row = Values[Values.AddZeroed()];
				Row.SetNumZeroed(NumCurves);
				Row[p] = 1.f;
				Row[(p + 1) % NumCurves] = 0.25f;
			}
			F.Poses = NewObject<UPoseAsset>();
			F.Poses->SetPoses(CurveNames, PoseNames, Values);
			F.Poses->AddToRoot();
			return F;
		}();
		return Made;
	}

	// A service reply: speech-like weights that change every frame.
	FString MakeFile(int32 Seconds)
	{
		std::string Json = "{\"version\":\"1.0\",\"platform\":\"unreal\",\"fps\":60,\"blendShapesNames\":[";
		for (int32 i = 0; i < NumCurves; ++i)
		{
			Json += (i ? ",\"" : "\"") + std::string(TCHAR_TO_UTF8(*ShapeName(i))) + "\"";
		}
		Json += "],\"bonesNames\":[\"head01_bind\",\"r_eye_bind\",\"l_eye_bind\"],\"frames\":[";
		char Number[32];
		for (int32 f = 0; f < Seconds * Fps; ++f)
		{
			Json += f ? ",{" : "{";
			std::snprintf(Number, sizeof(Number), "%.6f", double(f) / Fps);
			Json += std::string("\"timesec\":") + Number + ",\"blendshapes\":[";
			for (int32 i = 0; i < NumCurves; ++i)
			{
				std::snprintf(Number, sizeof(Number), "%s%.3f", i ? "," : "", 50.0 + 50.0 * std::sin(0.1 * f + 0.37 * i));
				Json += Number;
			}
			std::snprintf(Number, sizeof(Number), "%.3f", std::sin(0.05 * f));
			Json += std::string("],\"bones\":[{\"eul\":[") + Number + ",0,0]},{\"eul\":[0," + Number + ",0]},{\"eul\":[0," + Number + ",0]}]}";
		}
		Json += "]}";
		return FString(UTF8_TO_TCHAR(Json.c_str()));
	}

	const FString& File(int32 Seconds)
	{
		static TMap<int32, FString> Files;
		if (!Files.Contains(Seconds))
		{
			Files.Add(Seconds, MakeFile(Seconds));
		}
		return Files[Seconds];
	}

	template <typename FuncType>
	double SecondsOf(FuncType&& Func)
	{
		const auto Start = std::chrono::steady_clock::now();
		Func();
		return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
	}

	double JsonParseSeconds(const FString& Text)
	{
		double Best = 1e30;
		for (int32 i = 0; i < 3; ++i)
		{
			Best = std::min(Best, SecondsOf([&] {
				TSharedPtr<FJsonObject> Root;
				FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Root);
				benchmark::DoNotOptimize(Root);
			}));
		}
		return Best;
	}

	using FBuild = std::function<UAnimSequence*(const FString&)>;

	// The builds that ran, by label and file length, for the ratio lines.
	std::map<std::pair<std::string, int32>, FBuild>& RanBuilds()
	{
		static std::map<std::pair<std::string, int32>, FBuild> Ran;
		return Ran;
	}

	void RunBuild(benchmark::State& State, const char* Label, const FBuild& Build)
	{
		const FString& Text = File(int32(State.range(0)));
		const double ParseSeconds = JsonParseSeconds(Text);
		double Total = 0;
		for (auto _ : State)
		{
			UAnimSequence* Sequence = nullptr;
			const double Seconds = SecondsOf([&] { Sequence = Build(Text); });
			State.SetIterationTime(Seconds);
			Total += Seconds;
			if (Sequence == nullptr)
			{
				State.SkipWithError("no sequence");
				return;
			}
			CollectGarbage(); // sequences are not standalone: nothing piles up
		}
		RanBuilds()[{Label, int32(State.range(0))}] = Build;
		State.counters["x_json_parse"] = (Total / double(State.iterations())) / ParseSeconds;
		State.counters["json_parse_ms"] = ParseSeconds * 1000.0;
		State.counters["frames"] = double(State.range(0) * Fps);
	}

	// The median build over the median parse of the same file, timed in turns.
	double BuildOverParse(const FBuild& Build, const FString& Text)
	{
		const auto [Parse, Built] = InterleavedMedians(
			11,
			[&Text] {
				return SecondsOf([&Text] {
					TSharedPtr<FJsonObject> Root;
					FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Root);
					benchmark::DoNotOptimize(Root);
				});
			},
			[&Build, &Text] {
				const double Seconds = SecondsOf([&] { benchmark::DoNotOptimize(Build(Text)); });
				CollectGarbage();
				return Seconds;
			});
		return Built / Parse;
	}

	void BM_JsonParse(benchmark::State& State)
	{
		const FString& Text = File(int32(State.range(0)));
		for (auto _ : State)
		{
			TSharedPtr<FJsonObject> Root;
			FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Root);
			benchmark::DoNotOptimize(Root);
		}
		State.SetBytesProcessed(int64(State.iterations()) * Text.Len() * 2);
	}

	void BM_FactoryBuildAndPack(benchmark::State& State)
	{
		const FFixture& F = Fixture();
		RunBuild(State, "factory", [&F](const FString& Text) {
			FVisemeSDKATLResponse Response;
			Response.ParseContentString(Text);
			FString Error;
			return FAnimSequenceFactory::CreateAnimSequence(F.Skeleton, 2, FATLMappingsInfo(F.Poses, nullptr, true), &Response, Error, nullptr, FString());
		});
	}

	void BM_FallbackBuildAndPack(benchmark::State& State)
	{
		const FFixture& F = Fixture();
		FVeskATLAnimInfo Info;
		Info.Skeleton = F.Skeleton;
		Info.PoseAsset = F.Poses;
		Info.InterpMode = RCIM_Cubic;
		RunBuild(State, "fallback", [Info](const FString& Text) { return CreateAnimSequenceFromJson(Text, Info); });
	}

	void BM_CurveKeying(benchmark::State& State)
	{
		const int32 NumKeys = int32(State.range(0));
		for (auto _ : State)
		{
			FRichCurve Curve;
			for (int32 i = 0; i < NumKeys; ++i)
			{
				const FKeyHandle Key = Curve.AddKey(float(i) / 60.f, float(i % 11) * 0.1f);
				Curve.SetKeyInterpMode(Key, RCIM_Cubic, true);
				Curve.SetKeyTangentMode(Key, RCTM_Auto, true);
				Curve.SetKeyTangentWeightMode(Key, RCTWM_WeightedNone, true);
			}
			benchmark::DoNotOptimize(Curve);
		}
		State.SetComplexityN(NumKeys);
	}

	size_t HeapInUse()
	{
		const struct mallinfo2 Info = mallinfo2();
		return Info.uordblks + Info.hblkhd;
	}

	size_t ResidentBytes()
	{
		long Pages = 0, Resident = 0;
		if (FILE* Statm = std::fopen("/proc/self/statm", "r"))
		{
			if (std::fscanf(Statm, "%ld %ld", &Pages, &Resident) != 2)
			{
				Resident = 0;
			}
			std::fclose(Statm);
		}
		return size_t(Resident) * size_t(sysconf(_SC_PAGESIZE));
	}

	double GHeapGrowth = 0, GResidentGrowth = 0;

	// What the session manager does for each answered sentence.
	UAnimSequence* BuildSentence(const FFixture& F, const FString& Text)
	{
		UVisemeSDKBoneMappingAsset* Bones = NewObject<UVisemeSDKBoneMappingAsset>();
		Bones->BoneMappings = FaceBoneNameTable();
		TSharedPtr<FVisemeSDKATLResponse> Response = MakeShared<FVisemeSDKATLResponse>();
		Response->ParseContentString(Text);
		return FAnimSequenceFactory::CreateAnimSequence(F.Skeleton, 2, FATLMappingsInfo(F.Poses, Bones, true), Response.Get(), FString(), nullptr, FString());
	}

	void BM_SoakSentences(benchmark::State& State)
	{
		const FFixture& F = Fixture();
		const FString& Text = File(2);
		constexpr int32 Sentences = 1000, Warm = 100;
		for (auto _ : State)
		{
			size_t HeapAtWarm = 0, ResidentAtWarm = 0;
			for (int32 i = 1; i <= Sentences; ++i)
			{
				UAnimSequence* Sequence = BuildSentence(F, Text);
				if (Sequence == nullptr)
				{
					State.SkipWithError("no sequence");
					return;
				}
				// Held while it plays, then let go and collected as the client's frames do.
				Sequence->AddToRoot();
				Sequence->RemoveFromRoot();
				if (i % 10 == 0)
				{
					CollectGarbage();
				}
				if (i == Warm)
				{
					HeapAtWarm = HeapInUse();
					ResidentAtWarm = ResidentBytes();
				}
			}
			GHeapGrowth = double(HeapInUse()) / double(HeapAtWarm);
			GResidentGrowth = double(ResidentBytes()) / double(ResidentAtWarm);
			State.counters["heap_1000_over_100"] = GHeapGrowth;
			State.counters["rss_1000_over_100"] = GResidentGrowth;
		}
	}
}

BENCHMARK(BM_JsonParse)->Arg(2)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FactoryBuildAndPack)->Arg(2)->Arg(10)->Arg(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FallbackBuildAndPack)->Arg(2)->Arg(10)->Arg(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurveKeying)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_SoakSentences)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
	return RunBenchmarksThenPrintRatios(argc, argv, [] {
		for (const auto& [Ran, Build] : RanBuilds())
		{
			PrintBenchmarkRatio(Ran.first + "_" + std::to_string(Ran.second) + "s_x_json_parse", BuildOverParse(Build, File(Ran.second)));
		}
		if (GHeapGrowth > 0)
		{
			PrintBenchmarkRatio("soak_heap_1000_over_100_sentences", GHeapGrowth);
			PrintBenchmarkRatio("soak_rss_1000_over_100_sentences", GResidentGrowth);
		}
	});
}
