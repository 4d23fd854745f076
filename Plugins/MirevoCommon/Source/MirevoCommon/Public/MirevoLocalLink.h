// The local link's messages 16 to 24 between the client and its local server:
// their numbers, a writer for every message either side sends and a reader for
// every message either side handles. Both ends use this one file, so the field
// order is written once.
//
// A reader takes a whole message (head and parameters), as the channel hands
// it over. It reads the parameters in order and stops at the first one that
// does not fit; what it did not read keeps its default. It returns true only
// when the head names its message and every parameter was read: a cut message,
// or another message's bytes, is an error, never a value from the wrong place.
#pragma once

#include "CoreMinimal.h"
#include "Misc/Guid.h"

// Messages of the local link.
enum EMirevoLocalProtocol : uint32
{
	VP_RecognitionSynthesisRequests = 16,
	VP_RecognitionSynthesisResponses = 17,
	VP_AlibabaCloudInitializationRequests = 18,
	VP_AlibabaCloudInitializationResponses = 19,
	VP_StartSpeechRecognitionRequests = 20,
	VP_StartSpeechRecognitionResponses = 21,
	VP_SpeechRecognitionResponses = 22,
	VP_EndSpeechRecognitionRequests = 23,
	VP_EndSpeechRecognitionResponses = 24,
};

namespace MirevoLocalLink
{
	// 16, client to server: one sentence to speak, with its index and voice.
	struct FSynthesisRequest
	{
		int32 Index = -1;
		FString Content;
		FString Teller;
	};
	MIREVOCOMMON_API TArray<uint8> WriteSynthesisRequest(const FGuid& ChannelID, const FSynthesisRequest& Request);
	MIREVOCOMMON_API bool ReadSynthesisRequest(const TArray<uint8>& Message, FSynthesisRequest& Out);

	// 17, server to client: the sentence's result. Audio and BlendShape are
	// Base64 of the files' 8-bit paths, or "[]" when there is none.
	struct FSynthesisResponse
	{
		int32 Index = -1;
		FString Audio;
		FString BlendShape;
		uint8 Result = 0;
	};
	MIREVOCOMMON_API TArray<uint8> WriteSynthesisResponse(const FGuid& ChannelID, const FSynthesisResponse& Response);
	MIREVOCOMMON_API bool ReadSynthesisResponse(const TArray<uint8>& Message, FSynthesisResponse& Out);

	// 18, client to server: the speech service's keys.
	struct FCredentials
	{
		FString Token;
		FString AppKey;
		int32 ExpireTime = 0;
	};
	MIREVOCOMMON_API TArray<uint8> WriteCredentials(const FGuid& ChannelID, const FCredentials& Credentials);
	MIREVOCOMMON_API bool ReadCredentials(const TArray<uint8>& Message, FCredentials& Out);

	// 19, 21 and 24, server to client: one byte (the keys' check, whether a
	// transcription started, whether one was stopped).
	MIREVOCOMMON_API TArray<uint8> WriteByteResponse(uint32 ProtocolNumber, const FGuid& ChannelID, uint8 Value);
	MIREVOCOMMON_API bool ReadByteResponse(uint32 ProtocolNumber, const TArray<uint8>& Message, uint8& Out);

	// 20 and 23, client to server: start and stop a transcription; no parameters.
	MIREVOCOMMON_API TArray<uint8> WriteStartSpeechRecognition(const FGuid& ChannelID);
	MIREVOCOMMON_API TArray<uint8> WriteEndSpeechRecognition(const FGuid& ChannelID);

	// 22, server to client: one recognised text.
	MIREVOCOMMON_API TArray<uint8> WriteRecognitionText(const FGuid& ChannelID, const FString& Text);
	MIREVOCOMMON_API bool ReadRecognitionText(const TArray<uint8>& Message, FString& Out);
}
