/*
 * Cuts a growing byte stream into top-level JSON objects by tracking nesting depth and string
 * state, without parsing them. Scan is given the whole body received so far and resumes at the
 * stored position, so content may only be appended between calls. Finish judges how the stream
 * ended, and once a failure is set later scans do nothing.
 */
#include "VisemeSDKStreamScanner.h"

namespace
{
	bool IsJsonWhitespace(uint8 Byte) { return Byte == ' ' || Byte == '\t' || Byte == '\r' || Byte == '\n'; }
}

void FVisemeSDKStreamScanner::Scan(const TArray<uint8>& Content, TFunctionRef<void(const FString& Chunk)> OnChunk)
{
	const int32 End = Content.Num();
	while (!HasFailed() && Position < End)
	{
		const uint8 Byte = Content[Position];
		if (ChunkStart < 0)
		{
			// Between chunks: whitespace, or the "{" that opens the next one.
			if (IsJsonWhitespace(Byte))
			{
				Consumed = ++Position;
				continue;
			}
			if (Byte != '{')
			{
				Failure = FString::Printf(TEXT("Unexpected byte 0x%02X at offset %d of the stream, outside any chunk"), int32(Byte), Position);
				return;
			}
			ChunkStart = Position++;
			Depth = 1;
			continue;
		}
		++Position;
		if (Position - ChunkStart > MaxChunkBytes)
		{
			Failure = FString::Printf(TEXT("A chunk of the stream is larger than %d bytes"), MaxChunkBytes);
			return;
		}
		// Brackets inside strings do not count, and an escaped quote does not end the string.
		if (bInString)
		{
			if (bEscaped)
			{
				bEscaped = false;
			}
			else if (Byte == '\\')
			{
				bEscaped = true;
			}
			else if (Byte == '"')
			{
				bInString = false;
			}
			continue;
		}
		if (Byte == '"')
		{
			bInString = true;
		}
		else if (Byte == '{' || Byte == '[')
		{
			if (++Depth > MaxDepth)
			{
				Failure = FString::Printf(TEXT("A chunk of the stream nests deeper than %d levels"), MaxDepth);
				return;
			}
		}
		else if (Byte == '}' || Byte == ']')
		{
			// For {"a":[1]} the depth runs 1, 2, 1, 0, and the final step completes the chunk.
			if (--Depth == 0)
			{
				if (Byte != '}')
				{
					Failure = FString::Printf(TEXT("A chunk of the stream ends with ']' at offset %d"), Position - 1);
					return;
				}
				// Converted only when whole, so a multi-byte character split between two reads is
				// not broken.
				const FUTF8ToTCHAR Text(reinterpret_cast<const char*>(Content.GetData() + ChunkStart), Position - ChunkStart);
				ChunkStart = -1;
				Consumed = Position;
				++ChunkCount;
				OnChunk(FString(Text.Length(), Text.Get()));
			}
		}
	}
}

FString FVisemeSDKStreamScanner::Finish() const
{
	if (HasFailed())
	{
		return Failure;
	}
	if (ChunkStart >= 0)
	{
		return FString::Printf(TEXT("The stream ended inside a chunk: %d bytes left unread"), Position - ChunkStart);
	}
	if (ChunkCount == 0)
	{
		return TEXT("The stream ended without a chunk");
	}
	return FString();
}
