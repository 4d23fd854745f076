// The numbers the chat screen speaks in, by name: who a chat line is from
// (as bubbles and save slots keep it), the chat request's mode, and the
// request state the chat server reports.
#pragma once

#include "CoreMinimal.h"

namespace ZARUChat
{
	// The ID of a chat line and of its bubble.
	enum ELineKind : int32
	{
		Line_Question = 1,
		Line_Answer = 2,
	};

	// The mode of a chat request: which service the chat server asks.
	enum EChatMode : uint8
	{
		Mode_Completion = 3,
		Mode_ChatCompletion = 4,
	};

	// The state of the running request, as the chat server reports it.
	enum ERequestState : uint8
	{
		State_Error = 0,
		State_InProgress = 1,
	};

	// Pictures asked for per image question.
	constexpr int32 ImagesPerQuestion = 2;

	// Shown for a failed answer that brought no text of its own.
	inline const TCHAR* const ErrorText = TEXT("Error.");
}
