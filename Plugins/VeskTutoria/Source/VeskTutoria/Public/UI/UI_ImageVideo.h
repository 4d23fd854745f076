// A widget that shows a video of the media player asset (MediaPlayerPaths,
// found again by its asset name anywhere under the content folder when the
// path does not load).
#pragma once

#include "CoreMinimal.h"
#include "UI/UI_TutoriaBase.h"

class UMediaPlayer;

UCLASS()
class UUI_ImageVideo : public UUI_TutoriaBase
{
	GENERATED_BODY()
	VESK_CLASS(UUI_ImageVideo, UUI_TutoriaBase)

public:
	// Finds the media player (a red on-screen message when there is none).
	UFUNCTION() virtual void InitMadia();
	// Opens InURL as a URL when the player can play it, else as a file; the open's result.
	UFUNCTION() virtual bool Play(FString InURL);

	UMediaPlayer* GetMediaPlayer() const { return MediaPlayer; }

	// The media player at Path; else, when a content file named Name is
	// found, the one at its path (Path is updated). Null when neither loads.
	static UMediaPlayer* LoadMediaPlayer(const FString& Name, FString& Path);
	// The first content file named Name (letter case ignored): Path becomes
	// its "/Game/..." asset path. False, Path unchanged, when there is none.
	static bool FindMediaPlayerAsset(const FString& Name, FString& Path);

protected:
	virtual void NativeConstruct() override;
	virtual void NativeDestruct() override;

	UPROPERTY(EditAnywhere) FString MediaPlayerPaths = TEXT("/Game/Tutoria/Media/MediaPlayer_BP");
	UPROPERTY(EditAnywhere) FString MediaPlayerName = TEXT("MediaPlayer_BP");
	UPROPERTY() UMediaPlayer* MediaPlayer = nullptr;
};
