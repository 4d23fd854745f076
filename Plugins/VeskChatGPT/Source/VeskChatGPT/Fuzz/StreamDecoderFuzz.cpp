// Streamed bodies of any bytes, cut anywhere: the incremental decoder and the
// whole-body decoders must not crash, and both must give the same records.
#include "Containers/StringConv.h"
#include "VeskChatGPTJson.h"
#include "VeskChatGPTStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size == 0)
	{
		return 0;
	}
	// The first byte chooses where the body is cut.
	const int32 Body = static_cast<int32>(Size - 1);
	const int32 Cut = Body == 0 ? 0 : Data[0] % (Body + 1);
	const uint8* Bytes = Data + 1;

	FVeskChatGPTStreamDecoder Decoder;
	TArray<FChatGPTCompletionResponses> Pieces;
	TArray<uint8> Content;
	Content.Append(Bytes, Cut);
	Decoder.DecodeContent(Content, Pieces);
	Content.Append(Bytes + Cut, Body - Cut);
	Decoder.DecodeContent(Content, Pieces);
	Decoder.Finish(Pieces);

	FVeskChatGPTSentenceSplitter Splitter;
	TArray<FString> Sentences;
	for (const FChatGPTCompletionResponses& Piece : Pieces)
	{
		Splitter.AddResponse(Piece, Sentences);
	}

	const FString Text = VeskUtf8ToString(std::string_view(reinterpret_cast<const char*>(Bytes), Body));
	TArray<FChatGPTCompletionResponses> Whole;
	ParseStreamResponses(Text, Whole);
	FString Joined;
	ParseStreamToText(Text, Joined);
	TArray<FString> WholeSentences;
	FString FullText;
	ParseStreamToSentences(Text, WholeSentences, &FullText);
	// Well-formed UTF-8 decodes the same either way.
	if (VeskStringToUtf8(Text) == std::string(reinterpret_cast<const char*>(Bytes), Body) && Whole.Num() != Pieces.Num())
	{
		std::abort();
	}
	return 0;
}
