/*
 * Cuts text that arrives in pieces into sentences: the finder holds the unfinished tail in Pending
 * until an end character comes, which is itself left out, and the stream also keeps the whole text
 * for later comparison.
 */
#include "Session/MirevoSentenceStream.h"

#include "VeskChatGPTJson.h"

void FMirevoSentenceFinder::Append(const TCHAR* Piece, int32 Len)
{
	int32 Start = 0;
	for (int32 i = 0; i < Len; ++i)
	{
		if (IsSentenceEndChar(Piece[i]))
		{
			Pending.AppendChars(Piece + Start, i - Start);
			Sentences.Add(MoveTemp(Pending));
			Pending.Empty();
			Start = i + 1;
		}
	}
	Pending.AppendChars(Piece + Start, Len - Start);
}

void FMirevoSentenceFinder::Reset()
{
	Sentences.Empty();
	Pending.Empty();
}

void FMirevoSentenceStream::Append(const FString& Piece)
{
	Text += Piece;
	Finder.Append(Piece);
}

void FMirevoSentenceStream::Restart(const FString& InText, bool bSpokenEmpty)
{
	Text = InText;
	Finder.Reset();
	Finder.Append(Text);
	Handed = 0;
	bAligned = bSpokenEmpty;
}
