// The comment overlay over the tutorial video. It holds the loaded comments
// by whole second of play position; while the video plays, every frame it
// offers the comments of the current second to its lane manager, which
// shows each once.
//
// JSON it takes: LoadBulletChats a {"datas": [comment, ...]} object (the
// table is replaced), AddBulletChat one comment object for a video URL (shown
// at once when the URL is the one playing, letter case ignored). Comments
// that arrive before the overlay has its lanes (its first tick with a laid
// out canvas and a media player) wait and are taken then.
#pragma once

#include "CoreMinimal.h"
#include "UI/UI_TutoriaBase.h"
#include "UI/BulletChat/BulletChatData.h"
#include "Templates/SubclassOf.h"

class UMediaPlayer;
class UCanvasPanel;
class UBulletChatTrackManager;
class UUI_BulletChatNode;

UCLASS()
class UUI_BulletChat : public UUI_TutoriaBase
{
	GENERATED_BODY()
	VESK_CLASS(UUI_BulletChat, UUI_TutoriaBase)

public:
	void LoadBulletChats(const FString& Json);
	void AddBulletChat(const FString& Json, const FString& Url);
	// Into the table under its whole second; no check of ids.
	void AddBulletChatData(const FBulletChatData& Data);
	// Takes every node off screen; the table stays (the comments come again at their second).
	void ClearBulletChats();
	void PauseBulletChats();
	void ResumeBulletChats();
	void SetMediaPlayer(UMediaPlayer* InMediaPlayer) { MediaPlayer = InMediaPlayer; }
	// Shows (opacity 1) or hides (opacity 0) the comments; they go on moving.
	void SetOpened(bool bOpened);

	bool IsReady() const { return bTracksInitialized; }
	UBulletChatTrackManager* GetTrackManager() const { return TrackManager; }
	UCanvasPanel* GetRootCanvas() const { return RootCanvas; }
	const TMap<FTimespan, TArray<FBulletChatData>>& GetBulletChatTable() const { return BulletChatTable; }

protected:
	virtual void NativeTick(const FGeometry& MyGeometry, float InDeltaTime) override;
	virtual void NativeDestruct() override;

private:
	void ApplyLoad(const FString& Json);
	void ApplyAdd(const FString& Json, const FString& Url);

	TMap<FTimespan, TArray<FBulletChatData>> BulletChatTable;
	UPROPERTY() UMediaPlayer* MediaPlayer = nullptr;
	UPROPERTY() UBulletChatTrackManager* TrackManager = nullptr;
	UPROPERTY(Instanced) UCanvasPanel* RootCanvas = nullptr;
	UPROPERTY(EditDefaultsOnly) TSubclassOf<UUI_BulletChatNode> BulletChatNodeClass;
	bool bTracksInitialized = false;
	// Paused before the lanes existed: they start paused.
	bool bPaused = false;

	// Waiting for the lanes, in arrival order: a load (Url empty) or an add.
	struct FPendingComments
	{
		FString Json;
		FString Url;
		bool bLoad = false;
	};
	TArray<FPendingComments> Pending;
};
