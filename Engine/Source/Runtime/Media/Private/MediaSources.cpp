/*
 * Turns file paths and URLs into media sources, collects them in playlists and builds media
 * players from JSON content. A player asks a source for its URL, which for files is made from the
 * full path. Playlist entries from content go through AddUrl, which sorts them into streams and
 * files. The loader registers itself through a static object.
 */
#include "MediaSource.h"
#include "MediaPlaylist.h"
#include "MediaPlayer.h"
#include "Content/VeskContent.h"
#include "MediaPrivate.h"
#include "Misc/Paths.h"

FString UFileMediaSource::GetFullPath() const
{
	if (FilePath.IsEmpty())
	{
		return FString();
	}
	FString Path = FilePath;
	if (FPaths::IsRelative(Path))
	{
		Path = FPaths::ProjectContentDir() / Path;
	}
	return FPaths::ConvertRelativePathToFull(Path);
}

FString UFileMediaSource::GetUrl() const
{
	const FString FullPath = GetFullPath();
	return FullPath.IsEmpty() ? FString() : FString(TEXT("file://")) + FullPath;
}

bool UMediaPlaylist::Add(UMediaSource* MediaSource)
{
	if (!MediaSource)
	{
		return false;
	}
	Items.Add(MediaSource);
	return true;
}

bool UMediaPlaylist::AddUrl(const FString& Url)
{
	if (Url.IsEmpty())
	{
		return false;
	}
	// Without a "://" the text is taken as a path, so "clips/a.mp4" becomes a file source.
	if (!Url.Contains(TEXT("://")))
	{
		return AddFile(Url);
	}
	UStreamMediaSource* Source = NewObject<UStreamMediaSource>(this);
	Source->StreamUrl = Url;
	return Add(Source);
}

bool UMediaPlaylist::AddFile(const FString& FilePath)
{
	if (FilePath.IsEmpty())
	{
		return false;
	}
	UFileMediaSource* Source = NewObject<UFileMediaSource>(this);
	Source->SetFilePath(FilePath);
	return Add(Source);
}

bool UMediaPlaylist::RemoveAt(int32 Index)
{
	if (!Items.IsValidIndex(Index))
	{
		return false;
	}
	// Later entries move down by one, and a player's PlaylistIndex is not adjusted.
	Items.RemoveAt(Index);
	return true;
}

// Content type "MediaPlayer": {"PlayOnOpen": true, "Loop": false, "Playlist": [url or content-relative file, ...]}.
struct FVeskMediaPlayerLoader
{
	static UObject* Load(const FVeskAssetLoadContext& Context)
	{
		UMediaPlayer* Player = NewObject<UMediaPlayer>(Context.Package, UMediaPlayer::StaticClass(), FName(*Context.ObjectName), RF_Public | RF_Standalone);
		bool bFlag = true;
		// A missing field leaves the player's own default untouched.
		if (Context.Json->TryGetBoolField(TEXT("PlayOnOpen"), bFlag))
		{
			Player->PlayOnOpen = bFlag;
		}
		if (Context.Json->TryGetBoolField(TEXT("Loop"), bFlag))
		{
			Player->bLoop = bFlag;
		}
		// The playlist exists even when the content lists none. Nothing is opened and the index
		// stays INDEX_NONE, so Next starts with entry 0.
		Player->Playlist = NewObject<UMediaPlaylist>(Player, UMediaPlaylist::StaticClass(), TEXT("Playlist"));
		const TArray<TSharedPtr<FJsonValue>>* Entries = nullptr;
		if (Context.Json->TryGetArrayField(TEXT("Playlist"), Entries))
		{
			for (const TSharedPtr<FJsonValue>& Entry : *Entries)
			{
				FString Item;
				// Skipped entries leave no gap: in ["a", "", "b"], "b" gets index 1.
				if (!Entry.IsValid() || !Entry->TryGetString(Item) || !Player->Playlist->AddUrl(Item))
				{
					UE_LOG(LogMediaAssets, Warning, TEXT("%s: a playlist entry that is no URL or file is skipped"), *Context.PackagePath);
				}
			}
		}
		return Player;
	}

	FVeskMediaPlayerLoader() { FVeskContent::RegisterAssetLoader(TEXT("MediaPlayer"), &FVeskMediaPlayerLoader::Load); }
};

// Its constructor registers the loader during static initialisation, before main.
static const FVeskMediaPlayerLoader GVeskMediaPlayerLoader;

IMPLEMENT_VESK_CLASS(UMediaSource, "/Script/MediaAssets") {}
IMPLEMENT_VESK_CLASS(UFileMediaSource, "/Script/MediaAssets")
{
	VESK_PROPERTY(FilePath);
}
IMPLEMENT_VESK_CLASS(UStreamMediaSource, "/Script/MediaAssets")
{
	VESK_PROPERTY(StreamUrl);
}
IMPLEMENT_VESK_CLASS(UMediaPlaylist, "/Script/MediaAssets")
{
	VESK_PROPERTY(Items);
}
