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
//   build-release/Benchmarks/ChatStream/ChatStreamBenchmark
#include "VeskChatGPTJson.h"
#include "VeskChatGPTStream.h"

#include <benchmark/benchmark.h>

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

	void Incremental(benchmark::State& State)
	{
		const int32 N = static_cast<int32>(State.range(0));
		const std::vector<std::string>& Cut = Pieces();
		for (auto _ : State)
		{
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
			benchmark::DoNotOptimize(Sentences.Num());
		}
		State.counters["per_piece"] = benchmark::Counter(static_cast<double>(State.iterations()) * N, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	}

	void Redecode(benchmark::State& State)
	{
		const int32 N = static_cast<int32>(State.range(0));
		const std::vector<std::string>& Cut = Pieces();
		for (auto _ : State)
		{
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
		}
		State.counters["per_piece"] = benchmark::Counter(static_cast<double>(State.iterations()) * N, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	}
}

BENCHMARK(Incremental)->Arg(125)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Redecode)->Arg(125)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
