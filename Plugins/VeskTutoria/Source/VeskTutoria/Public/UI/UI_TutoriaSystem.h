// The tutorial video player: play and pause, previous and next within the
// media player's playlist, seeking with the progress slider, the time
// read-out, a control bar that hides itself, speed, volume and mute, a
// switch between its panel and the whole viewport, and the comment overlay
// with its toggle, input and submission.
//
// Its layout binds every control by name; the bindings to controls and to
// media events are made once per widget object, however often it comes on
// screen (moving it to the viewport and back included).
#pragma once

#include "CoreMinimal.h"
#include "UI/UI_ImageVideo.h"
#include "Types/SlateEnums.h"
#include "Misc/Timespan.h"

class UProgressBar;
class UCheckBox;
class UButton;
class USlider;
class UImage;
class UTextBlock;
class UComboBoxString;
class UEditableTextBox;
class UPanelWidget;
class UWidgetAnimation;
class UMediaSoundComponent;
class UUI_VolumeButton;
class UUI_VolumeProgress;
class UUI_BulletChat;

DECLARE_DELEGATE_ThreeParams(FOnSubmitBulletChat, const FString& /*Url*/, const FString& /*Text*/, const FString& /*Time*/);
DECLARE_DELEGATE_OneParam(FOnVideoChanged, const FString& /*Url*/);
DECLARE_DELEGATE_RetVal_OneParam(bool, FVeskTutoriaPlayDelegate, FString);

// The last constructed player's Play; nothing in the program executes it.
extern FVeskTutoriaPlayDelegate PlayDelegate;

UCLASS()
class UUI_TutoriaSystem : public UUI_ImageVideo
{
	GENERATED_BODY()
	VESK_CLASS(UUI_TutoriaSystem, UUI_ImageVideo)

public:
	// Media player and sound component; creates the sound component once.
	virtual void InitMadia() override;

	UFUNCTION(BlueprintCallable) void CloseVideo();
	UFUNCTION(BlueprintCallable) float GetVolumeMultiplier() const;
	UFUNCTION(BlueprintCallable) void PauseVideo();
	UFUNCTION(BlueprintCallable) void PlayMediaByLocal(FString InPath);
	UFUNCTION(BlueprintCallable) void PlayMediaByNet(FString InURL);
	UFUNCTION(BlueprintCallable) void SetVolumeMultiplier(float InNewVolumeMultiplier);
	UFUNCTION(BlueprintCallable) void StopSound();
	UFUNCTION() void ChangedVolumeValue(float InValue);
	// Checked (muted): native volume 0; unchecked: 1.
	UFUNCTION() void ClickedCheckBoxVolume(bool ClickedWidget);
	UFUNCTION() void OpenVolumeAnim();
	UFUNCTION() void CloseVolumeAnim();

	static bool IsNetworkUrl(const FString& Text);
	void ClearBulletChats();
	void UpdateSuspendButtonToolTip();
	UWidgetAnimation* FindWidgetAnimation(FString Name) const;
	void PlayUrlAt(const FString& URL, FTimespan Time);
	void PlayPlaylistUrl(const FString& URL);
	void AddPlaylistUrl(const FString& URL);
	int32 GetNextPlaylistIndex() const;
	int32 GetPreviousPlaylistIndex() const;
	FString GetPlaylistUrl(int32 Index) const;
	void UpdatePlaylistButtons();
	void ResumeVideo();
	void SetScreenMode(int32 Mode);
	int32 GetScreenMode() const { return ScreenMode; }
	void SetVideoMaterial(FString Path);

	// Comments (JSON text, see UUI_BulletChat).
	void LoadBulletChats(const FString& Json);
	void AddBulletChat(const FString& Json, const FString& Url);
	void UpdateBulletChatToolTip();
	void SetBulletChatHintText(const FString& Text);

	UMediaSoundComponent* GetMediaSoundComponent() const { return MediaSoundComponent; }
	UUI_BulletChat* GetBulletChat() const { return BulletChat; }
	const FString& GetPendingUrl() const { return PendingUrl; }
	bool IsDragging() const { return bDragging; }
	bool IsPauseRequested() const { return bPauseRequested; }

	FOnSubmitBulletChat OnSubmitBulletChat;
	FOnVideoChanged OnVideoChanged;

protected:
	virtual void NativeConstruct() override;
	virtual void NativeDestruct() override;
	virtual void NativeTick(const FGeometry& MyGeometry, float InDeltaTime) override;
	virtual FReply NativeOnMouseMove(const FGeometry& InGeometry, const FPointerEvent& InMouseEvent) override;

	UFUNCTION() void ChangedValue(float InValue);
	UFUNCTION() void ClickedCheckBox(bool ClickedWidget);
	UFUNCTION() void ClickedCheckBoxScreen(bool ClickedWidget);
	UFUNCTION() void FinshPlayMovie();
	UFUNCTION() void MouseCaptureBegin();
	UFUNCTION() void MouseCaptureEnd();
	UFUNCTION() void Next();
	UFUNCTION() void OnBtnSubmitBulletChatClicked();
	UFUNCTION() void OnCBBulletChatStateChanged(bool bIsChecked);
	UFUNCTION() void OnMediaPlayerOpend(FString OpenedUrl);
	UFUNCTION() void OnPauseClicked();
	UFUNCTION() void OnPlaybackResumed();
	UFUNCTION() void OnPlaybackSuspended();
	UFUNCTION() void OnTextBoxBulletChatChanged(const FText& Text);
	UFUNCTION() void OnTextBoxBulletChatCommitted(const FText& Text, ETextCommit::Type CommitMethod);
	UFUNCTION() void PlaySpeed(FString SelectedItem, ESelectInfo::Type SelectionType);
	UFUNCTION() void Previous();
	UFUNCTION() void Replay();
	UFUNCTION() void Resolution(FString SelectedItem, ESelectInfo::Type SelectionType);

	UPROPERTY() UWidgetAnimation* OpenBarAnimation = nullptr;
	UPROPERTY() UWidgetAnimation* CloseBarAnimation = nullptr;
	UPROPERTY(Instanced) UPanelWidget* PanelWidget = nullptr;

private:
	void BindControls();
	void BindMediaEvents();
	void NavigateTo(int32 Index);
	void PlayOnce(UWidgetAnimation* Animation);
	void ApplyCommentSetting();

	UPROPERTY(Instanced) UProgressBar* VideoCacheLoading = nullptr;
	UPROPERTY(Instanced) UCheckBox* ScreenButton = nullptr;
	UPROPERTY(Instanced) UButton* ReplayButton = nullptr;
	UPROPERTY(Instanced) UButton* NestButton = nullptr;
	UPROPERTY(Instanced) UButton* PreviousButton = nullptr;
	UPROPERTY(Instanced) UCheckBox* SuspendButton = nullptr;
	UPROPERTY(Instanced) UUI_VolumeButton* VolumeButton = nullptr;
	UPROPERTY(Instanced) UButton* PauseButton = nullptr;
	UPROPERTY(Instanced) USlider* MovieProgress = nullptr;
	UPROPERTY(Instanced) UUI_VolumeProgress* VolumeProgress = nullptr;
	UPROPERTY(Instanced) UImage* PauseImage = nullptr;
	UPROPERTY(Instanced) UImage* ImageVideo = nullptr;
	UPROPERTY(Instanced) UTextBlock* PlayTimeText = nullptr;
	UPROPERTY(Instanced) UMediaSoundComponent* MediaSoundComponent = nullptr;
	UPROPERTY(Instanced) UComboBoxString* ComboPlaySpeed = nullptr;
	UPROPERTY(Instanced) UComboBoxString* ComboResolution = nullptr;
	UPROPERTY(Instanced) UUI_BulletChat* BulletChat = nullptr;
	UPROPERTY(Instanced) UCheckBox* CheckBoxBulletChat = nullptr;
	UPROPERTY(Instanced) UEditableTextBox* TextBoxBulletChat = nullptr;
	UPROPERTY(Instanced) UTextBlock* TextLen = nullptr;
	UPROPERTY(Instanced) UButton* BtnSubmitBulletChat = nullptr;

	int32 ScreenMode = 1;
	float BarHideCountdown = 0.f;
	bool bBarShown = false;
	bool bVolumeBoardOpen = false;
	bool bPauseRequested = false;
	bool bDragging = false;
	// Set while the viewport switch takes the widget off screen and back:
	// playback goes on.
	bool bSwitchingScreen = false;
	bool bControlsBound = false;
	FString PendingUrl;
};
