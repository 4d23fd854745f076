// An ordered list of media sources a media player steps through.
#pragma once

#include "MediaSource.h"

UCLASS()
class UMediaPlaylist : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UMediaPlaylist, UObject)

public:
	bool Add(UMediaSource* MediaSource);
	// A stream source for Url (a file source when Url has no scheme).
	bool AddUrl(const FString& Url);
	bool AddFile(const FString& FilePath);
	UMediaSource* Get(int32 Index) const { return Items.IsValidIndex(Index) ? Items[Index] : nullptr; }
	int32 Num() const { return Items.Num(); }
	bool Remove(UMediaSource* MediaSource) { return Items.Remove(MediaSource) > 0; }
	bool RemoveAt(int32 Index);

	UPROPERTY() TArray<UMediaSource*> Items;
};
