// The zip archive a combined request answers with, read in memory: only the
// entries "response.json", "input.wav" and "output.json", found by their exact
// names, each within a size limit. Nothing is written to disk.
#pragma once

#include "CoreMinimal.h"

struct FVisemeSDKComboArchive
{
	// Each entry's size limit, and the most entries an archive may list.
	static constexpr int64 MaxEntryBytes = 64 * 1024 * 1024;
	static constexpr int64 MaxEntries = 64;

	bool bHasResponse = false;
	bool bHasInputWav = false;
	bool bHasOutput = false;
	// "response.json": the chat reply JSON, as text.
	FString ResponseJson;
	// "input.wav": the speech.
	TArray<uint8> InputWav;
	// "output.json": the lip-sync reply JSON, as text.
	FString OutputJson;

	// False with OutError when the bytes are no zip archive, list too many
	// entries, name one of the three twice, or hold one of them encrypted,
	// compressed in an unknown way or larger than the limit. Other entries
	// are never read.
	static bool Read(const TArray<uint8>& ZipBytes, FVisemeSDKComboArchive& OutArchive, FString& OutError);
};
