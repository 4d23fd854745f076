// Any text as an answer: every decoder of whole answers must take it without crashing.
#include "Containers/StringConv.h"
#include "VeskChatGPTJson.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const FString Text = VeskUtf8ToString(std::string_view(reinterpret_cast<const char*>(Data), Size));

	FChatGPTCompletionResponses Responses;
	ParseCompletionResponses(Text, Responses);
	TArray<FString> Images;
	FString Message;
	ParseImageGenerationResponse(Text, Images, Message);
	FChatImageURL URL;
	ParseChatImageURL(Text, URL);
	FString Transcript;
	ParseTranscriptionResponse(Text, Transcript);
	for (const FChatGPTChoices& Choice : Responses.Choices)
	{
		IsSentenceEndToken(Choice.Text);
	}
	return 0;
}
