// Streamed answers decoded as they arrive: each call handles only the bytes
// that are new, so a long answer costs the same per piece from start to end.
#pragma once

#include "CoreMinimal.h"
#include "VeskChatGPTType.h"

// Cuts a server-sent event stream into its "data:" pieces and decodes each
// piece once, when it is complete: at the end of a line on which it reads as
// JSON (or as the "[DONE]" marker), else when the next "data:" line begins or
// the body ends. A "data:" counts only at the start of a line. Text before the
// first "data:" is a piece of its own, so an answer that is not streamed at
// all reads as one piece.
class VESKCHATGPT_API FVeskChatGPTStreamDecoder
{
public:
	// Content is the whole body received so far, as a progress event shows it
	// (it only grows while the request runs); bytes seen by an earlier call are
	// skipped. A shorter content than before starts a new body.
	void DecodeContent(const TArray<uint8>& Content, TArray<FChatGPTCompletionResponses>& OutResponses);
	// The next bytes of the body (UTF-8).
	void DecodeBytes(const uint8* Data, int32 Num, TArray<FChatGPTCompletionResponses>& OutResponses);
	// The next text of the body.
	void DecodeText(const FString& Text, TArray<FChatGPTCompletionResponses>& OutResponses);
	// The body ended: decodes what is still held back.
	void Finish(TArray<FChatGPTCompletionResponses>& OutResponses);
	void Reset();

	// Bytes taken by DecodeContent / DecodeBytes since the last reset.
	int64 GetBytesSeen() const { return BytesSeen; }

private:
	void TakeLine(const TCHAR* Line, int32 Len, bool bComplete, TArray<FChatGPTCompletionResponses>& OutResponses);
	void EmitPiece(bool bOnlyWhenReadable, TArray<FChatGPTCompletionResponses>& OutResponses);

	// Bytes of the current line not yet ended by a line feed.
	TArray<uint8> PendingBytes;
	FString PendingText;
	// The piece being collected; bPieceDone once it was decoded (the rest up to
	// the next "data:" line is then ignored).
	FString Piece;
	bool bPieceDone = false;
	bool bAtLineStart = true;
	int64 BytesSeen = 0;
};

// The token a streamed choice carries: its Text, else its Delta's Content.
VESKCHATGPT_API const FString& GetStreamToken(const FChatGPTChoices& Choice);

// Cuts streamed tokens into sentences the way ParseStreamToSentences does, one
// decoded piece at a time.
class VESKCHATGPT_API FVeskChatGPTSentenceSplitter
{
public:
	// Appends the sentences that the record's tokens end.
	void AddResponse(const FChatGPTCompletionResponses& Response, TArray<FString>& OutSentences);
	// Every token so far, marks included (leading line breaks not yet removed).
	const FString& GetFullText() const { return FullText; }
	// The text after the last mark, not yet a sentence.
	FString GetPendingSentence() const;
	void Reset();

private:
	FString Buffer;
	// Spaces are dropped from the buffer before every token; only the part from
	// here on can still hold any.
	int32 SpaceCheckedTo = 0;
	FString FullText;
};
