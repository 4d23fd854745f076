// The sentences of a streamed answer of N pieces (a word or a mark each, as
// chat deltas come), found and handed to the spoken list as each piece
// arrives; what the session manager and the chat screen do per piece.
//
//   Stream/N   FMirevoSentenceStream + TakeSentences: only the piece is scanned.
//   Shown/N    Stream/N and the answer's bubble grown by the piece, as the chat
//              screen does with every piece.
//   Copied/N   Stream/N with the bubble given the whole answer so far on every
//              piece, as the chat screen did before.
//   Whole/N    SplitSentences + DiffSentences over the whole answer so far on
//              every piece, as the session manager did before.
//
// Read the "per_piece_us" counters and the ratio lines printed at the end.
// The "flat" ratios divide the cost of a piece in an answer of 10 000 pieces
// by its cost in answers of 100 (1.00 is perfectly flat; the goal is within
// 0.90-1.10). They are measured apart from the runs above, in 31 rounds that
// each time 10 000 pieces both ways in turns (one answer of 10 000 pieces,
// 100 answers of 100), and divide the medians: load from other work on the
// machine falls on both sides alike. Each is measured when its kind's run of
// 10 000 pieces ran.
//   build-release/Benchmarks/SentenceStream/SentenceStreamBenchmark
#include "Character/MetaHumanCharacter.h"
#include "Components/MultiLineEditableText.h"
#include "Session/MirevoSessionManage.h"
#include "Session/MirevoSentenceStream.h"
#include "UI/Chat/UI_Chat.h"
#include "UObject/GarbageCollection.h"

#include "../BenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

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

	// The best answer's seconds per piece of each run, by name and N.
	std::map<std::pair<std::string, int64>, double>& BestPerPiece()
	{
		static std::map<std::pair<std::string, int64>, double> Seconds;
		return Seconds;
	}

	template <typename StepType>
	void Run(benchmark::State& State, const char* Name, StepType&& MakeStep)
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
		BestPerPiece()[{Name, N}] = Best / N;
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

	// An answer's bubble as the chat screen holds it: its text field only.
	UUI_Chat* MakeBubble()
	{
		UUI_Chat* Bubble = NewObject<UUI_Chat>();
		Bubble->TextContent = NewObject<UMultiLineEditableText>(Bubble);
		return Bubble;
	}

	struct FShownStep : FStreamStep
	{
		UUI_Chat* Bubble = MakeBubble();
		void operator()(const FString& Piece, bool bFinal)
		{
			FStreamStep::operator()(Piece, bFinal);
			Bubble->AppendContentText(Piece);
		}
	};

	struct FCopiedStep : FStreamStep
	{
		UUI_Chat* Bubble = MakeBubble();
		void operator()(const FString& Piece, bool bFinal)
		{
			FStreamStep::operator()(Piece, bFinal);
			Bubble->SetContentText(FText::FromString(Stream.GetText()));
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
		Run(State, "stream", [] { return FStreamStep(); });
	}

	void Shown(benchmark::State& State)
	{
		Run(State, "shown", [] { return FShownStep(); });
		CollectGarbage();
	}

	void Copied(benchmark::State& State)
	{
		Run(State, "copied", [] { return FCopiedStep(); });
		CollectGarbage();
	}

	void Whole(benchmark::State& State)
	{
		Run(State, "whole", [] { return FWholeStep(); });
	}

	// Seconds per piece of 10 000 pieces cut into answers of PiecesPerAnswer,
	// each answer's state made before the clock starts and let go after.
	template <typename StepType>
	double SecondsPerPiece(int32 PiecesPerAnswer)
	{
		constexpr int32 TotalPieces = 10000;
		std::vector<StepType> Steps(TotalPieces / PiecesPerAnswer);
		const auto Start = std::chrono::steady_clock::now();
		for (StepType& Step : Steps)
		{
			for (int32 Index = 0; Index < PiecesPerAnswer; ++Index)
			{
				Step(Pieces()[Index], Index == PiecesPerAnswer - 1);
			}
		}
		const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
		benchmark::DoNotOptimize(Steps.data());
		Steps.clear();
		CollectGarbage();
		return Seconds / TotalPieces;
	}

	// Only for a kind whose longest answer ran (a smoke run of the short ones skips it).
	template <typename StepType>
	void PrintFlatness(const char* Name)
	{
		if (!BestPerPiece().count({Name, 10000}))
		{
			return;
		}
		const auto [Short, Long] = InterleavedMedians(31, [] { return SecondsPerPiece<StepType>(100); }, [] { return SecondsPerPiece<StepType>(10000); });
		PrintBenchmarkRatio(std::string(Name) + "_per_piece_10000_over_100 (flat)", Long / Short);
	}
}

BENCHMARK(Stream)->Arg(100)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Shown)->Arg(100)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Copied)->Arg(100)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Whole)->Arg(100)->Arg(1000)->Arg(4000)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
	return RunBenchmarksThenPrintRatios(argc, argv, [] {
		PrintFlatness<FStreamStep>("stream");
		PrintFlatness<FShownStep>("shown");
		PrintFlatness<FCopiedStep>("copied");
		const auto& Best = BestPerPiece();
		const auto At = [&](const char* Name, int64 N) {
			const auto It = Best.find({Name, N});
			return It == Best.end() ? 0.0 : It->second;
		};
		if (At("whole", 100) > 0 && At("whole", 4000) > 0)
		{
			PrintBenchmarkRatio("whole_per_piece_4000_over_100", At("whole", 4000) / At("whole", 100));
		}
		if (At("stream", 1000) > 0 && At("whole", 1000) > 0)
		{
			PrintBenchmarkRatio("whole_over_stream_at_1000_pieces", At("whole", 1000) / At("stream", 1000));
		}
	});
}
