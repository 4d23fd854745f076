// Any bytes as the speech helper program's output, cut into reads at the
// first byte's offset: the line cutter, the result-line reader and the
// readers of the two parameter forms must take them without crashing.
#include "Containers/StringConv.h"
#include "VeskAlibabaCloudVoiceProgram.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	FVeskHelperOutput Output{FNlsNativeCallbackDelegate(), FString()};
	const size_t Cut = Size > 0 ? Data[0] % (Size + 1) : 0;
	Output.Consume(Data, (int32)Cut);
	Output.Consume(Data + Cut, (int32)(Size - Cut));
	Output.Finish();

	const FString Text = VeskUtf8ToString(std::string_view(reinterpret_cast<const char*>(Data), Size));
	TMap<int32, FString> Results;
	JsonToIndexedTexts(Text, Results);
	FNlsInfo Info;
	JsonToNlsInfo(Text, Info);
	FNlsUserInfo User;
	JsonToNlsUserInfo(Text, User);
	return 0;
}
