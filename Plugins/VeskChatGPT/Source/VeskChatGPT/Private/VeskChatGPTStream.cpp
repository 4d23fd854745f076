/*
 * Decodes an event stream that arrives in chunks of any size, and cuts its tokens into sentences.
 * DecodeBytes and DecodeText gather whole lines, TakeLine joins them into one piece per data:
 * prefix, and EmitPiece decodes that piece once. Unfinished input waits in PendingBytes,
 * PendingText and Piece between calls, so Finish must follow the last chunk. The sentence splitter
 * works on the decoded responses and keeps its own state.
 */
#include "VeskChatGPTStream.h"

#include "Containers/StringConv.h"
#include "VeskChatGPTJson.h"
#include "VeskChatGPTJsonRead.h"

#include <cstring>

namespace
{
	bool IsDoneMarker(const FString& Piece)
	{
		return Piece.TrimStartAndEnd().Equals(TEXT("[DONE]"), ESearchCase::IgnoreCase);
	}

	// Only a piece that ends like a JSON object or array is worth a parse at a line end.
	bool MayBeComplete(const FString& Piece)
	{
		for (int32 Index = Piece.Len() - 1; Index >= 0; --Index)
		{
			const TCHAR C = (*Piece)[Index];
			if (!FChar::IsWhitespace(C))
			{
				return C == u'}' || C == u']';
			}
		}
		return false;
	}
}

void FVeskChatGPTStreamDecoder::Reset()
{
	PendingBytes.Reset();
	PendingText.Reset();
	Piece.Reset();
	bPieceDone = false;
	bAtLineStart = true;
	BytesSeen = 0;
}

void FVeskChatGPTStreamDecoder::DecodeContent(const TArray<uint8>& Content, TArray<FChatGPTCompletionResponses>& OutResponses)
{
	// Content is the whole body so far and BytesSeen marks what was already taken. After 100
	// bytes, a body of 150 decodes the last 50, while a body of 40 counts as a new stream and is
	// read from its start.
	if (Content.Num() < BytesSeen)
	{
		Reset();
	}
	const int64 Start = BytesSeen;
	DecodeBytes(Content.GetData() + Start, static_cast<int32>(Content.Num() - Start), OutResponses);
}

void FVeskChatGPTStreamDecoder::DecodeBytes(const uint8* Data, int32 Num, TArray<FChatGPTCompletionResponses>& OutResponses)
{
	if (Num <= 0)
	{
		return;
	}
	BytesSeen += Num;
	int32 Offset = 0;
	while (Offset < Num)
	{
		// In UTF-8 the line break byte never occurs inside a longer character, so splitting before
		// conversion is sound. A character cut by a chunk border waits in PendingBytes for the
		// rest of its line.
		const void* Found = std::memchr(Data + Offset, '\n', static_cast<size_t>(Num - Offset));
		if (!Found)
		{
			PendingBytes.Append(Data + Offset, Num - Offset);
			return;
		}
		const int32 End = static_cast<int32>(static_cast<const uint8*>(Found) - Data) + 1;
		const uint8* LineStart = Data + Offset;
		int32 LineLen = End - Offset;
		if (PendingBytes.Num() > 0)
		{
			PendingBytes.Append(LineStart, LineLen);
			LineStart = PendingBytes.GetData();
			LineLen = PendingBytes.Num();
		}
		const FUTF8ToTCHAR Line(reinterpret_cast<const char*>(LineStart), LineLen);
		TakeLine(Line.Get(), Line.Length(), true, OutResponses);
		PendingBytes.Reset();
		Offset = End;
	}
}

void FVeskChatGPTStreamDecoder::DecodeText(const FString& Text, TArray<FChatGPTCompletionResponses>& OutResponses)
{
	const TCHAR* Chars = *Text;
	const int32 Num = Text.Len();
	int32 Offset = 0;
	while (Offset < Num)
	{
		int32 End = Offset;
		while (End < Num && Chars[End] != u'\n')
		{
			++End;
		}
		if (End == Num)
		{
			PendingText.AppendChars(Chars + Offset, Num - Offset);
			return;
		}
		++End;
		if (PendingText.Len() > 0)
		{
			PendingText.AppendChars(Chars + Offset, End - Offset);
			TakeLine(*PendingText, PendingText.Len(), true, OutResponses);
			PendingText.Reset();
		}
		else
		{
			TakeLine(Chars + Offset, End - Offset, true, OutResponses);
		}
		Offset = End;
	}
}

void FVeskChatGPTStreamDecoder::Finish(TArray<FChatGPTCompletionResponses>& OutResponses)
{
	if (PendingBytes.Num() > 0)
	{
		const FUTF8ToTCHAR Line(reinterpret_cast<const char*>(PendingBytes.GetData()), PendingBytes.Num());
		TakeLine(Line.Get(), Line.Length(), false, OutResponses);
	}
	if (PendingText.Len() > 0)
	{
		TakeLine(*PendingText, PendingText.Len(), false, OutResponses);
	}
	EmitPiece(false, OutResponses);
	Reset();
}

void FVeskChatGPTStreamDecoder::TakeLine(const TCHAR* Line, int32 Len, bool bComplete, TArray<FChatGPTCompletionResponses>& OutResponses)
{
	if (Len >= 5 && FCString::Strncmp(Line, TEXT("data:"), 5) == 0)
	{
		// A new prefix closes the previous piece, which is decoded now even if it never became
		// readable. If a line end already decoded it, this does nothing.
		EmitPiece(false, OutResponses);
		Piece.Reset();
		bPieceDone = false;
		Piece.AppendChars(Line + 5, Len - 5);
	}
	else if (!bPieceDone)
	{
		// JSON spread over several lines comes together here. Once a piece is done, further lines
		// are dropped until the next prefix.
		Piece.AppendChars(Line, Len);
	}
	if (bComplete)
	{
		EmitPiece(true, OutResponses);
	}
}

void FVeskChatGPTStreamDecoder::EmitPiece(bool bOnlyWhenReadable, TArray<FChatGPTCompletionResponses>& OutResponses)
{
	if (bPieceDone || Piece.IsEmpty())
	{
		return;
	}
	// This comes before any parse, since the forced path would add an empty response for the
	// marker.
	if (IsDoneMarker(Piece))
	{
		bPieceDone = true;
		Piece.Reset();
		return;
	}
	// At a line end an unreadable piece is kept, as more lines may follow. Otherwise nothing more
	// is coming, so a response is added even when the parse fails, and it keeps its defaults.
	if (bOnlyWhenReadable)
	{
		TSharedPtr<FJsonObject> Root;
		if (!MayBeComplete(Piece) || !VeskChatGPTJson::ParseObject(Piece, Root))
		{
			return;
		}
		DecodeCompletionObject(*Root, OutResponses[OutResponses.AddDefaulted()]);
	}
	else
	{
		ParseCompletionResponses(Piece, OutResponses[OutResponses.AddDefaulted()]);
	}
	bPieceDone = true;
	Piece.Reset();
}

const FString& GetStreamToken(const FChatGPTChoices& Choice)
{
	return Choice.Text.IsEmpty() ? Choice.Delta.Content : Choice.Text;
}

void FVeskChatGPTSentenceSplitter::AddResponse(const FChatGPTCompletionResponses& Response, TArray<FString>& OutSentences)
{
	for (const FChatGPTChoices& Choice : Response.Choices)
	{
		// Spaces go before every token; only the last token added can hold any.
		const int32 Len = Buffer.Len();
		if (SpaceCheckedTo < Len)
		{
			TCHAR* Chars = Buffer.GetCharArray().GetData();
			int32 Write = SpaceCheckedTo;
			for (int32 Read = SpaceCheckedTo; Read < Len; ++Read)
			{
				if (Chars[Read] != u' ')
				{
					Chars[Write++] = Chars[Read];
				}
			}
			if (Write < Len)
			{
				Buffer.RemoveAt(Write, Len - Write);
			}
			SpaceCheckedTo = Buffer.Len();
		}

		const FString& Token = GetStreamToken(Choice);
		if (Token.IsEmpty())
		{
			continue;
		}
		// The mark is left out of the sentence but kept in FullText. The tokens "Hello", " world"
		// and "." give the sentence Helloworld and the full text "Hello world.".
		if (IsSentenceEndToken(Token))
		{
			OutSentences.Add(Buffer);
			Buffer.Reset();
			SpaceCheckedTo = 0;
		}
		else
		{
			Buffer += Token;
		}
		FullText += Token;
	}
}

FString FVeskChatGPTSentenceSplitter::GetPendingSentence() const
{
	// The last token may still hold spaces, because AddResponse strips them when the next choice
	// arrives.
	return Buffer.Replace(TEXT(" "), TEXT(""), ESearchCase::CaseSensitive);
}

void FVeskChatGPTSentenceSplitter::Reset()
{
	Buffer.Reset();
	SpaceCheckedTo = 0;
	FullText.Reset();
}
