// Arbitrary bytes as every reply of the vendor service: a streamed reply cut
// at a point the input chooses, the guest-token and chat readers, the
// combined reply's zip archive, and a WAV file through the sound-wave factory
// and back out. Nothing may crash, and what is accepted must be whole.
#include "SoundUtilityLibrary.h"
#include "SoundWaveFactory.h"
#include "UObject/GarbageCollection.h"
#include "VisemeSDKComboArchive.h"
#include "VisemeSDKResponse.h"
#include "VisemeSDKStreamScanner.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8* Data, size_t Size)
{
	const TArray<uint8> Bytes(Data, int32(Size));

	// The stream, fed in two pieces: the chunks are the same as when fed whole.
	FVisemeSDKStreamScanner Whole;
	TArray<FString> WholeChunks;
	Whole.Scan(Bytes, [&WholeChunks](const FString& Chunk) { WholeChunks.Add(Chunk); });
	FVisemeSDKStreamScanner Cut;
	TArray<FString> CutChunks;
	const int32 At = Size > 0 ? int32(Data[0]) * int32(Size) / 256 : 0;
	Cut.Scan(TArray<uint8>(Data, At), [&CutChunks](const FString& Chunk) { CutChunks.Add(Chunk); });
	Cut.Scan(Bytes, [&CutChunks](const FString& Chunk) { CutChunks.Add(Chunk); });
	if (WholeChunks.Num() != CutChunks.Num() || Whole.Finish() != Cut.Finish())
	{
		std::abort();
	}
	for (int32 i = 0; i < WholeChunks.Num(); ++i)
	{
		if (WholeChunks[i] != CutChunks[i] || !WholeChunks[i].StartsWith(TEXT("{")) || !WholeChunks[i].EndsWith(TEXT("}")))
		{
			std::abort();
		}
		FVisemeSDKATLResponse Chunk;
		Chunk.ParseContentString(WholeChunks[i]);
	}

	const FUTF8ToTCHAR Text(reinterpret_cast<const char*>(Data), int32(Size));
	FVisemeSDKTokenResponse Token;
	Token.ParseContentString(FString(Text.Length(), Text.Get()));
	FVisemeSDKChatResponse Chat;
	Chat.ParseContentString(FString(Text.Length(), Text.Get()));
	if ((Token.bSuccess && Token.Token.IsEmpty()) || (Chat.bSuccess && Chat.Reply.IsEmpty()) || Token.Error.Len() > 300 || Chat.Error.Len() > 300)
	{
		std::abort();
	}

	FVisemeSDKComboArchive Archive;
	FString Error;
	if (FVisemeSDKComboArchive::Read(Bytes, Archive, Error) && Archive.InputWav.Num() > FVisemeSDKComboArchive::MaxEntryBytes)
	{
		std::abort();
	}

	USoundWave* Wave = FSoundWaveFactory::CreateSoundWave(Bytes, Error, nullptr, FString());
	if (Wave)
	{
		if (Wave->NumChannels < 1 || Wave->NumChannels > 2 || !(Wave->Duration >= 0.f))
		{
			std::abort();
		}
		TArray<uint8> Out;
		FSoundUtilityLibrary::GetSoundWaveData(Wave, Out);
	}
	CollectGarbage();
	return 0;
}
