// A streamed chat answer of 64 KB arriving in 1 000 pieces, decoded into text
// and sentences as each piece arrives.
//
//   Incremental/N   FVeskChatGPTStreamDecoder + FVeskChatGPTSentenceSplitter on
//                   the first N pieces: each piece handles only its new bytes.
//   Redecode/N      the peer: ParseStreamToSentences over the whole body so far
//                   on every piece, as a progress handler without state does.
//
// Read the "per_piece" counter: for Incremental it stays flat from N = 125 to
// N = 1000 (the cost of a piece does not depend on how much came before);
// for Redecode it grows with N. Their ratio at N = 1000 is the gain. Release
// build, one run: Incremental 2.6-2.7 us per piece at every N; Redecode
// 0.17 ms at N = 125 growing to 1.3 ms at N = 1000 (about 480 times slower).
//
// The ratio lines printed at the end: "flat" divides Incremental's cost of a
// piece in one answer of 1 000 pieces by its cost in 8 answers of 125 (the
// goal is within 0.90-1.10), from 31 rounds that time both in turns, as the
// ratio of the medians, so load from other work on the machine falls on
// both sides alike (measured when Incremental/1000 ran); and Redecode's best
// cost per piece at N = 1000 over Incremental's.
//   build-release/Benchmarks/ChatStream/ChatStreamBenchmark
#include "VeskChatGPTJson.h"
#include "VeskChatGPTStream.h"

#include "../BenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace
{
	constexpr int32 TotalPieces = 1000;
	constexpr size_t TotalBytes = 64 * 1024;

	// Chat deltas of words and marks until the body is 64 KB, cut into 1 000
	// pieces of equal size that fall anywhere inside events.
	const std::vector<std::string>& Pieces()
	{
		static const std::vector<std::string> Cut = [] {
			const char* Words[] = {"Hello", ",", " this", " is", " a", " streamed", " answer", ".", " It", " keeps", " coming", "!", " Right", "?"};
			std::string Body;
			for (size_t Index = 0; Body.size() < TotalBytes - 64; ++Index)
			{
				Body += "data: {\"id\":\"c\",\"object\":\"chat.completion.chunk\",\"created\":1,\"model\":\"gpt-3.5-turbo\",\"choices\":[{\"delta\":{\"content\":\"";
				Body += Words[Index % 14];
				Body += "\"},\"index\":0,\"finish_reason\":null}]}\n\n";
			}
			Body += "data: [DONE]\n\n";
			std::vector<std::string> Out;
			for (size_t Index = 0; Index < static_cast<size_t>(TotalPieces); ++Index)
			{
				const size_t Begin = Index * Body.size() / TotalPieces;
				const size_t End = (Index + 1) * Body.size() / TotalPieces;
				Out.push_back(Body.substr(Begin, End - Begin));
			}
			return Out;
		}();
		return Cut;
	}

	// The first N pieces decoded as they arrive; the number of sentences found.
	int32 DecodeIncrementally(int32 N)
	{
		const std::vector<std::string>& Cut = Pieces();
		FVeskChatGPTStreamDecoder Decoder;
		FVeskChatGPTSentenceSplitter Splitter;
		TArray<uint8> Content;
		TArray<FString> Sentences;
		TArray<FChatGPTCompletionResponses> New;
		for (int32 Index = 0; Index < N; ++Index)
		{
			Content.Append(reinterpret_cast<const uint8*>(Cut[Index].data()), static_cast<int32>(Cut[Index].size()));
			New.Reset();
			Decoder.DecodeContent(Content, New);
			for (const FChatGPTCompletionResponses& Response : New)
			{
				Splitter.AddResponse(Response, Sentences);
			}
		}
		return Sentences.Num();
	}

	// Each run's fastest iteration's seconds per piece, by name and N.
	std::map<std::pair<std::string, int32>, double>& BestPerPiece()
	{
		static std::map<std::pair<std::string, int32>, double> Seconds;
		return Seconds;
	}

	template <typename FuncType>
	double SecondsOf(FuncType&& Func)
	{
		const auto Start = std::chrono::steady_clock::now();
		Func();
		return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
	}

	void Incremental(benchmark::State& State)
	{
		const int32 N = static_cast<int32>(State.range(0));
		double Best = 1e30;
		for (auto _ : State)
		{
			Best = std::min(Best, SecondsOf([N] { benchmark::DoNotOptimize(DecodeIncrementally(N)); }));
		}
		BestPerPiece()[{"incremental", N}] = Best / N;
		State.counters["per_piece"] = benchmark::Counter(static_cast<double>(State.iterations()) * N, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	}

	// Seconds per piece of all 1 000 pieces decoded as answers of PiecesPerAnswer.
	double IncrementalSecondsPerPiece(int32 PiecesPerAnswer)
	{
		return SecondsOf([PiecesPerAnswer] {
			for (int32 Answer = 0; Answer < TotalPieces / PiecesPerAnswer; ++Answer)
			{
				benchmark::DoNotOptimize(DecodeIncrementally(PiecesPerAnswer));
			}
		}) / TotalPieces;
	}

	void Redecode(benchmark::State& State)
	{
		const int32 N = static_cast<int32>(State.range(0));
		const std::vector<std::string>& Cut = Pieces();
		double Best = 1e30;
		for (auto _ : State)
		{
			const auto Start = std::chrono::steady_clock::now();
			std::string Body;
			int32 Count = 0;
			for (int32 Index = 0; Index < N; ++Index)
			{
				Body += Cut[Index];
				TArray<FString> Sentences;
				ParseStreamToSentences(VeskUtf8ToString(Body), Sentences);
				Count = Sentences.Num();
			}
			benchmark::DoNotOptimize(Count);
			Best = std::min(Best, std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
		}
		BestPerPiece()[{"redecode", N}] = Best / N;
		State.counters["per_piece"] = benchmark::Counter(static_cast<double>(State.iterations()) * N, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	}
}

BENCHMARK(Incremental)->Arg(125)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Redecode)->Arg(125)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
	return RunBenchmarksThenPrintRatios(argc, argv, [] {
		const auto& Best = BestPerPiece();
		if (Best.count({"incremental", 1000}))
		{
			const auto [Short, Long] = InterleavedMedians(31, [] { return IncrementalSecondsPerPiece(125); }, [] { return IncrementalSecondsPerPiece(1000); });
			PrintBenchmarkRatio("incremental_per_piece_1000_over_125 (flat)", Long / Short);
		}
		if (Best.count({"incremental", 1000}) && Best.count({"redecode", 1000}))
		{
			PrintBenchmarkRatio("redecode_over_incremental_at_1000_pieces", Best.at({"redecode", 1000}) / Best.at({"incremental", 1000}));
		}
	});
}
