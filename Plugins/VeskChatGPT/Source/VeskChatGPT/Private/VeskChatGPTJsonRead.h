// Reading answer keys the way every decoder of this module relies on: a missing
// key or a value of the wrong kind gives the empty text, 0, no elements or an
// object without keys, and nothing is logged.
#pragma once

#include "Dom/JsonObject.h"

namespace VeskChatGPTJson
{
	// The text as an object: an object as it is, an array as an object without
	// keys; false (nothing to read) for anything else.
	bool ParseObject(const FString& Text, TSharedPtr<FJsonObject>& OutObject);

	FString ReadText(const FJsonObject& Object, const TCHAR* Key);
	double ReadNumber(const FJsonObject& Object, const TCHAR* Key);
	// Truncated toward zero, saturated to the int32 range.
	int32 ReadInt32(const FJsonObject& Object, const TCHAR* Key);
	TSharedPtr<FJsonObject> ReadObject(const FJsonObject& Object, const TCHAR* Key);
	TSharedPtr<FJsonObject> AsObjectOrEmpty(const TSharedPtr<FJsonValue>& Value);
	const TArray<TSharedPtr<FJsonValue>>& ReadArray(const FJsonObject& Object, const TCHAR* Key);
	int32 TruncateToInt32(double Number);
}

struct FChatGPTCompletionResponses;
void DecodeCompletionObject(const FJsonObject& Root, FChatGPTCompletionResponses& OutResponses);
