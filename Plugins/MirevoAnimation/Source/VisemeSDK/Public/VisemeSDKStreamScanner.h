// Cuts the reply of a streamed lip-sync upload into its chunks: complete JSON
// objects written one after another, with only whitespace between them. The
// reply is fed as it grows, cut anywhere; braces inside strings do not count.
#pragma once

#include "CoreMinimal.h"

class FVisemeSDKStreamScanner
{
public:
	// Deeper objects, and chunks larger than this, are an error.
	static constexpr int32 MaxDepth = 256;
	static constexpr int32 MaxChunkBytes = 64 * 1024 * 1024;

	// Scans Content (the whole reply so far; it only ever grows) from where
	// the last call stopped and hands every complete chunk, as UTF-8 bytes
	// decoded, to OnChunk in order. Stops for good at the first byte that
	// cannot start or continue a chunk; HasFailed then tells why.
	void Scan(const TArray<uint8>& Content, TFunctionRef<void(const FString& Chunk)> OnChunk);

	// The reply ended: an error text when it holds a cut chunk, a stray byte or
	// no chunk at all, else empty.
	FString Finish() const;

	bool HasFailed() const { return !Failure.IsEmpty(); }
	const FString& GetFailure() const { return Failure; }
	int32 NumChunks() const { return ChunkCount; }
	// Bytes of the reply consumed so far (chunks and whitespace between them).
	int32 GetConsumed() const { return Consumed; }

private:
	int32 Position = 0;    // next byte to look at
	int32 Consumed = 0;    // end of the last complete chunk or separator
	int32 ChunkStart = -1; // first byte of the chunk being read, -1 between chunks
	int32 Depth = 0;
	bool bInString = false;
	bool bEscaped = false;
	int32 ChunkCount = 0;
	FString Failure;
};
