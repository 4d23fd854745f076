/*
 * Gives a widget its media player and a way to open media in it. Construction loads the player
 * from a stored path, or searches the content folder by name when that path fails; destruction
 * closes and releases it.
 */
#include "UI/UI_ImageVideo.h"
#include "MediaPlayer.h"
#include "Content/VeskContent.h"
#include "Engine/Engine.h"
#include "HAL/FileManager.h"
#include "Misc/Paths.h"

UMediaPlayer* UUI_ImageVideo::LoadMediaPlayer(const FString& Name, FString& Path)
{
	// Path is read and written: the search below replaces it. InitMadia passes its own member, so
	// the path found is used next time.
	if (UMediaPlayer* Found = LoadObject<UMediaPlayer>(nullptr, *Path))
	{
		return Found;
	}
	if (FindMediaPlayerAsset(Name, Path))
	{
		return LoadObject<UMediaPlayer>(nullptr, *Path);
	}
	if (GEngine)
	{
		GEngine->AddOnScreenDebugMessage(-1, 10.0f, FColor::Red,
			FString::Printf(TEXT("The instance named %s can't be found. Please check whether the name of mediaplayer has been modified or deleted."), *Name));
	}
	return nullptr;
}

bool UUI_ImageVideo::FindMediaPlayerAsset(const FString& Name, FString& Path)
{
	const FString ContentDir = FPaths::ConvertRelativePathToFull(FPaths::ProjectContentDir());
	TArray<FString> Files;
	IFileManager::Get().FindFilesRecursive(Files, *ContentDir, TEXT("*.*"), true, false);
	// Content assets are the project's JSON files.
	const FString FileName = Name + TEXT(".json");
	// The first file with a matching name wins, in whatever folder it lies.
	for (const FString& File : Files)
	{
		if (!FPaths::GetCleanFilename(File).Equals(FileName, ESearchCase::IgnoreCase))
		{
			continue;
		}
		const int32 At = File.Find(TEXT("/Content/"), ESearchCase::IgnoreCase, ESearchDir::FromStart);
		if (At == INDEX_NONE)
		{
			continue;
		}
		// Nine is the length of "/Content/", so ".../Content/Media/Intro.json" ends up as
		// "/Game/Media/Intro".
		FString Relative = File.Mid(At + 9);
		if (Relative.EndsWith(TEXT(".json"), ESearchCase::IgnoreCase))
		{
			Relative = Relative.LeftChop(5);
		}
		Path = FString(TEXT("/Game/")) + Relative;
		return true;
	}
	return false;
}

void UUI_ImageVideo::InitMadia()
{
	MediaPlayer = LoadMediaPlayer(MediaPlayerName, MediaPlayerPaths);
}

bool UUI_ImageVideo::Play(FString InURL)
{
	if (!MediaPlayer)
	{
		return false;
	}
	// Whatever the player doesn't accept as a URL is tried as a file path.
	return MediaPlayer->CanPlayUrl(InURL) ? MediaPlayer->OpenUrl(InURL) : MediaPlayer->OpenFile(InURL);
}

void UUI_ImageVideo::NativeConstruct()
{
	Super::NativeConstruct();
	InitMadia();
}

void UUI_ImageVideo::NativeDestruct()
{
	Super::NativeDestruct();
	if (MediaPlayer)
	{
		// Closed before the pointer is dropped, as nothing here could reach the player afterwards.
		MediaPlayer->Close();
	}
	MediaPlayer = nullptr;
}

IMPLEMENT_VESK_CLASS(UUI_TutoriaBase, "/Script/VeskTutoria")
{
	VESK_PROPERTY(ParentWidget);
}

IMPLEMENT_VESK_CLASS(UUI_ImageVideo, "/Script/VeskTutoria")
{
	VESK_PROPERTY(MediaPlayerPaths);
	VESK_PROPERTY(MediaPlayerName);
	VESK_PROPERTY(MediaPlayer);
	VESK_FUNCTION(InitMadia);
	VESK_FUNCTION(Play);
}
