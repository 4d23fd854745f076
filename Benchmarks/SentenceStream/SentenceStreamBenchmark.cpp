// The sentences of a streamed answer of N pieces (a word or a mark each, as
// chat deltas come), found and handed to the spoken list as each piece
// arrives; what the session manager does per piece before it sends.
//
//   Stream/N   FMirevoSentenceStream + TakeSentences: only the piece is scanned.
//   Whole/N    SplitSentences + DiffSentences over the whole answer so far on
//              every piece, as the chat screen did before.
//
// Read the "per_piece_us" counters (mean and best whole answer) and the ratio
// lines printed at the end, taken from the best answers: "flat" divides
// Stream's cost per piece at 10 000 pieces by its cost at 100 (1.00 is
// perfectly flat; the goal is within 0.90-1.10).
//   build-release/Benchmarks/SentenceStream/SentenceStreamBenchmark
#include "Character/MetaHumanCharacter.h"
#include "Session/MirevoSessionManage.h"
#include "Session/MirevoSentenceStream.h"

#include "../BenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <map>

namespace
{
	const TArray<FString>& Pieces()
	{
		static const TArray<FString> Cut = [] {
			const TCHAR* Words[] = {TEXT("Hello"), TEXT(","), TEXT(" this"), TEXT(" is"), TEXT(" a"), TEXT(" streamed"), TEXT(" answer"), TEXT("."),
				TEXT(" It"), TEXT(" keeps"), TEXT(" coming"), TEXT("!"), TEXT(" Right"), TEXT("?")};
			TArray<FString> Out;
			for (int32 Index = 0; Index < 10000; ++Index)
			{
				Out.Add(Words[Index % 14]);
			}
			return Out;
		}();
		return Cut;
	}

	std::map<std::pair<bool, int64>, double>& PerPiece()
	{
		static std::map<std::pair<bool, int64>, double> Seconds;
		return Seconds;
	}

	template <typename StepType>
	void Run(benchmark::State& State, bool bStream, StepType&& MakeStep)
	{
		const int32 N = static_cast<int32>(State.range(0));
		double Total = 0;
		// The fastest whole answer: the least disturbed by other work on the machine.
		double Best = 1e30;
		int64 Sentences = 0;
		for (auto _ : State)
		{
			auto Step = MakeStep();
			const auto Start = std::chrono::steady_clock::now();
			for (int32 Index = 0; Index < N; ++Index)
			{
				Step(Pieces()[Index], Index == N - 1);
			}
			const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
			State.SetIterationTime(Seconds);
			Total += Seconds;
			Best = std::min(Best, Seconds);
			Sentences = Step.Spoken.Num();
		}
		const double Each = Total / (double(State.iterations()) * N);
		PerPiece()[{bStream, N}] = Best / N;
		State.counters["per_piece_us"] = Each * 1e6;
		State.counters["best_per_piece_us"] = Best / N * 1e6;
		State.counters["sentences"] = double(Sentences);
	}

	struct FStreamStep
	{
		FMirevoSentenceStream Stream;
		TArray<FDialogueContent> Spoken;
		void operator()(const FString& Piece, bool bFinal)
		{
			Stream.Append(Piece);
			benchmark::DoNotOptimize(FMirevoSessionManage::TakeSentences(Stream, Spoken, bFinal));
		}
	};

	struct FWholeStep
	{
		FString Text;
		TArray<FDialogueContent> Spoken;
		void operator()(const FString& Piece, bool bFinal)
		{
			Text += Piece;
			benchmark::DoNotOptimize(FMirevoSessionManage::DiffSentences(Spoken, FMirevoSessionManage::SplitSentences(Text), bFinal));
		}
	};

	void Stream(benchmark::State& State)
	{
		Run(State, true, [] { return FStreamStep(); });
	}

	void Whole(benchmark::State& State)
	{
		Run(State, false, [] { return FWholeStep(); });
	}
}

BENCHMARK(Stream)->Arg(100)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Whole)->Arg(100)->Arg(1000)->Arg(4000)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
	return RunBenchmarksThenPrintRatios(argc, argv, [] {
		const auto& Seconds = PerPiece();
		const auto At = [&](bool bStream, int64 N) {
			const auto It = Seconds.find({bStream, N});
			return It == Seconds.end() ? 0.0 : It->second;
		};
		if (At(true, 100) > 0 && At(true, 10000) > 0)
		{
			PrintBenchmarkRatio("stream_per_piece_10000_over_100 (flat)", At(true, 10000) / At(true, 100));
		}
		if (At(false, 100) > 0 && At(false, 4000) > 0)
		{
			PrintBenchmarkRatio("whole_per_piece_4000_over_100", At(false, 4000) / At(false, 100));
		}
		if (At(true, 1000) > 0 && At(false, 1000) > 0)
		{
			PrintBenchmarkRatio("whole_over_stream_at_1000_pieces", At(false, 1000) / At(true, 1000));
		}
	});
}
