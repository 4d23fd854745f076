// Sentences of an answer that arrives piece by piece. Each piece is scanned
// once; a sentence once finished is not looked at again, so a piece costs the
// same at the start of a long answer as at its end.
#pragma once

#include "CoreMinimal.h"

// Cuts text before every sentence mark, dropping the mark; the text after the
// last mark waits for the next piece.
class ZARU_API FMirevoSentenceFinder
{
public:
	void Append(const TCHAR* Piece, int32 Len);
	void Append(const FString& Piece) { Append(*Piece, Piece.Len()); }
	void Reset();

	const TArray<FString>& GetSentences() const { return Sentences; }
	// Moves sentence Index out; its place stays, empty.
	FString TakeSentence(int32 Index) { return MoveTemp(Sentences[Index]); }
	// The text after the last mark.
	const FString& GetPending() const { return Pending; }

private:
	TArray<FString> Sentences;
	FString Pending;
};

// One streamed answer: its whole text so far, its sentences, and how many of
// them the spoken list holds at their own positions.
class ZARU_API FMirevoSentenceStream
{
public:
	void Append(const FString& Piece);
	// Starts over from InText. The spoken list is known to line up with the
	// sentences only when it is empty; otherwise every later step compares
	// the whole list, as a fresh split of the whole text would.
	void Restart(const FString& InText, bool bSpokenEmpty);

	const FString& GetText() const { return Text; }
	int32 NumSentences() const { return Finder.GetSentences().Num(); }
	// Sentence Index, moved out: each is taken once, in order, and the
	// whole list is found again from the text when it must be compared.
	FString TakeSentence(int32 Index) { return Finder.TakeSentence(Index); }

	// Spoken entries known to equal the sentences at the same positions.
	int32 Handed = 0;
	// False once the spoken list may differ from the sentences.
	bool bAligned = true;

private:
	FString Text;
	FMirevoSentenceFinder Finder;
};
