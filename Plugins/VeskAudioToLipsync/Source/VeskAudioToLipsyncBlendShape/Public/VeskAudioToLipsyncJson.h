// The lip-sync module's JSON readers and writer (request envelope, response, guest token).
#pragma once

#include "VeskAudioToLipsyncType.h"

// Writes the request envelope as condensed JSON into OutJson, replacing its content.
void ATLRequestToJson(const FVeskATLRequest& InRequest, FString& OutJson);

// Reads a response text into OutResponse, appending to its arrays. Nothing is
// reported: a text that is not a JSON object leaves the structure as it was.
void JsonToATLResponse(const FString& InJson, FVeskATLResponse& OutResponse);

// The two readings JsonToATLResponse chooses between.
namespace VeskATLReply
{
	// The usual reply in one pass, without building a document. False when
	// the text holds anything the document reading might take otherwise (it
	// then leaves OutResponse as it was); true when OutResponse was filled
	// exactly as ReadDocument fills it.
	bool TryScan(const FString& InJson, FVeskATLResponse& OutResponse);
	// Through the JSON document: any text, values of every kind.
	void ReadDocument(const FString& InJson, FVeskATLResponse& OutResponse);
}

// Copies the reply's "token" into OutToken; anything else leaves it as it was.
void JsonToGuestToken(const FString& InJson, FString& OutToken);

// Text forms the request uses, exposed for the multipart builder and tests.
namespace VeskATLText
{
	// The GUID's four words as 32 upper-case hex digits.
	FString GuidText(const FGuid& Guid);
	// "%f" without trailing zeros, at least one fraction digit ("0.0", "0.25");
	// a float is widened first.
	FString LatencyText(double Latency);
	// The emotion's enumerator name without "SEE_", lower case; empty when unknown.
	FString EmotionText(EVeskExplicitEmotion Emotion);
}
