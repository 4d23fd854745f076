/*
 * Runs the video player's screen: playback buttons, seeking, playlist, volume, comments and the
 * switch between panel and viewport. Control handlers act on MediaPlayer, and its events come back
 * to set the pause image and check box, so those follow the player's real state. Requests made
 * while media is still preparing are kept in bPauseRequested or PendingUrl and carried out by a
 * later player event. NativeTick refreshes the progress display and hides the control bar. The
 * comment layer is told separately about pauses and jumps, since it moves on its own timers.
 */
#include "UI/UI_TutoriaSystem.h"
#include "UI/UI_VolumeButton.h"
#include "UI/UI_VolumeProgress.h"
#include "UI/BulletChat/UI_BulletChat.h"
#include "SaveGame/BulletChatSave.h"
#include "TutoriaText.h"
#include "MediaPlayer.h"
#include "MediaSoundComponent.h"
#include "Blueprint/WidgetBlueprintGeneratedClass.h"
#include "Components/Button.h"
#include "Components/CheckBox.h"
#include "Components/ComboBoxString.h"
#include "Components/EditableTextBox.h"
#include "Components/Image.h"
#include "Components/PanelWidget.h"
#include "Components/ProgressBar.h"
#include "Components/Slider.h"
#include "Components/TextBlock.h"
#include "Engine/Engine.h"
#include "Materials/MaterialInterface.h"

// One delegate for the whole program: the widget constructed last, outside a viewport switch,
// holds the binding.
FVeskTutoriaPlayDelegate PlayDelegate;

namespace
{
	// The binding goes with the program.
	struct FPlayDelegateReset
	{
		// Declared after PlayDelegate in the same file, so it is destroyed first, while the
		// delegate can still be unbound.
		~FPlayDelegateReset() { PlayDelegate.Unbind(); }
	} GPlayDelegateReset;
}

void UUI_TutoriaSystem::InitMadia()
{
	Super::InitMadia();
	// Construction can happen again, so an existing sound component is kept instead of adding a
	// second one.
	if (MediaPlayer && !MediaSoundComponent)
	{
		MediaSoundComponent = NewObject<UMediaSoundComponent>(this, UMediaSoundComponent::StaticClass(), TEXT("MediaSoundComponent"));
		MediaSoundComponent->RegisterComponentWithWorld(GetWorld());
		MediaSoundComponent->SetMediaPlayer(MediaPlayer);
	}
}

void UUI_TutoriaSystem::NativeConstruct()
{
	// Goes past the parent class, whose NativeConstruct would also call InitMadia.
	UUserWidget::NativeConstruct();
	InitMadia();
	if (MediaPlayer)
	{
		// Needed on every construct, even during a viewport switch, because NativeDestruct takes
		// bindings off.
		BindMediaEvents();
		// The comment layer's tick does nothing until it has a player.
		BulletChat->SetMediaPlayer(MediaPlayer);
	}
	else if (GEngine)
	{
		GEngine->AddOnScreenDebugMessage(-1, 10.0f, FColor::Red, FString::Printf(TEXT("%s.MediaPlayer=NULL,Please check whether the instance is assigned a value."), *GetName()));
	}
	if (bSwitchingScreen)
	{
		// Back on screen after the viewport switch: the switch sets the mode itself.
		return;
	}
	// 1 means the widget sits in its panel, 0 that it is in the viewport.
	ScreenMode = 1;
	ScreenButton->SetIsChecked(false);
	OpenBarAnimation = FindWidgetAnimation(TEXT("OpenBar"));
	CloseBarAnimation = FindWidgetAnimation(TEXT("CloseBar"));
	PlayDelegate.BindUObject(this, &UUI_TutoriaSystem::Play);
	BindControls();
	ApplyCommentSetting();
	TextLen->SetText(FText::FromString(VeskTutoria::CommentCounterText(0)));
	VolumeButton->SetParentWidget(this);
	VolumeProgress->SetParentWidget(this);
	// Shows the sound component's current volume, or 0 when there is no audio component.
	VolumeProgress->SetVolume(GetVolumeMultiplier());
}

void UUI_TutoriaSystem::BindMediaEvents()
{
	// Unique: a widget that comes on screen again keeps one binding of each.
	MediaPlayer->OnEndReached.AddUniqueDynamic(this, &UUI_TutoriaSystem::FinshPlayMovie);
	MediaPlayer->OnPlaybackResumed.AddUniqueDynamic(this, &UUI_TutoriaSystem::OnPlaybackResumed);
	MediaPlayer->OnPlaybackSuspended.AddUniqueDynamic(this, &UUI_TutoriaSystem::OnPlaybackSuspended);
	MediaPlayer->OnMediaOpened.AddUniqueDynamic(this, &UUI_TutoriaSystem::OnMediaPlayerOpend);
}

void UUI_TutoriaSystem::BindControls()
{
	// These bindings stay on for the widget's whole life, and AddDynamic must not add the same
	// pair twice. The flag covers repeated construction.
	if (bControlsBound)
	{
		return;
	}
	bControlsBound = true;
	PreviousButton->OnClicked.AddDynamic(this, &UUI_TutoriaSystem::Previous);
	NestButton->OnClicked.AddDynamic(this, &UUI_TutoriaSystem::Next);
	ComboResolution->OnSelectionChanged.AddDynamic(this, &UUI_TutoriaSystem::Resolution);
	ComboPlaySpeed->OnSelectionChanged.AddDynamic(this, &UUI_TutoriaSystem::PlaySpeed);
	MovieProgress->OnValueChanged.AddDynamic(this, &UUI_TutoriaSystem::ChangedValue);
	ReplayButton->OnClicked.AddDynamic(this, &UUI_TutoriaSystem::Replay);
	PauseButton->OnClicked.AddDynamic(this, &UUI_TutoriaSystem::OnPauseClicked);
	MovieProgress->OnMouseCaptureBegin.AddDynamic(this, &UUI_TutoriaSystem::MouseCaptureBegin);
	MovieProgress->OnMouseCaptureEnd.AddDynamic(this, &UUI_TutoriaSystem::MouseCaptureEnd);
	SuspendButton->OnCheckStateChanged.AddDynamic(this, &UUI_TutoriaSystem::ClickedCheckBox);
	ScreenButton->OnCheckStateChanged.AddDynamic(this, &UUI_TutoriaSystem::ClickedCheckBoxScreen);
	BtnSubmitBulletChat->OnClicked.AddDynamic(this, &UUI_TutoriaSystem::OnBtnSubmitBulletChatClicked);
	TextBoxBulletChat->OnTextCommitted.AddDynamic(this, &UUI_TutoriaSystem::OnTextBoxBulletChatCommitted);
	TextBoxBulletChat->OnTextChanged.AddDynamic(this, &UUI_TutoriaSystem::OnTextBoxBulletChatChanged);
	CheckBoxBulletChat->OnCheckStateChanged.AddDynamic(this, &UUI_TutoriaSystem::OnCBBulletChatStateChanged);
}

void UUI_TutoriaSystem::ApplyCommentSetting()
{
	CheckBoxBulletChat->SetIsChecked(UBulletChatSave::LoadIsOpened());
	UpdateBulletChatToolTip();
	// The saved choice is applied to the layer directly and doesn't count on the check box's
	// change handler, which would also save it again.
	BulletChat->SetOpened(UBulletChatSave::LoadIsOpened());
}

void UUI_TutoriaSystem::NativeDestruct()
{
	if (MediaPlayer)
	{
		MediaPlayer->OnEndReached.RemoveAll(this);
		MediaPlayer->OnPlaybackResumed.RemoveAll(this);
		MediaPlayer->OnPlaybackSuspended.RemoveAll(this);
	}
	if (bSwitchingScreen)
	{
		// Only moving between its panel and the viewport: the video goes on.
		UUserWidget::NativeDestruct();
		return;
	}
	// Comes last: the parent closes the player and clears the pointer the removals above need.
	Super::NativeDestruct();
}

// Finds an animation by its generated name, so "OpenBar" matches "OpenBar_INST", ignoring case.
// Gives null if there is no match or the class doesn't come from a widget blueprint.
UWidgetAnimation* UUI_TutoriaSystem::FindWidgetAnimation(FString Name) const
{
	const UWidgetBlueprintGeneratedClass* WidgetClass = Cast<UWidgetBlueprintGeneratedClass>(GetClass());
	if (!WidgetClass)
	{
		return nullptr;
	}
	const FString Wanted = Name + TEXT("_INST");
	for (UWidgetAnimation* Animation : WidgetClass->Animations)
	{
		if (Animation && Animation->GetName().Equals(Wanted, ESearchCase::IgnoreCase))
		{
			return Animation;
		}
	}
	return nullptr;
}

void UUI_TutoriaSystem::PlayOnce(UWidgetAnimation* Animation)
{
	PlayAnimation(Animation, 0.f, 1, EUMGSequencePlayMode::Forward, 1.0f, false);
}

void UUI_TutoriaSystem::NativeTick(const FGeometry& MyGeometry, float InDeltaTime)
{
	Super::NativeTick(MyGeometry, InDeltaTime);
	if (MediaPlayer)
	{
		// Progress is a share of the total: 30 seconds into a 120-second video gives 0.25.
		const double Duration = double(MediaPlayer->GetDuration().GetTicks());
		// Nothing open: the bars stay empty.
		const double Played = Duration > 0 ? double(MediaPlayer->GetTime().GetTicks()) / Duration : 0.0;
		const double Cached = Duration > 0 ? double(MediaPlayer->GetCacheBehind().GetTicks()) / Duration : 0.0;
		// While the user drags, the slider keeps their value; MouseCaptureEnd reads it.
		if (!bDragging)
		{
			MovieProgress->SetValue(float(Played));
		}
		VideoCacheLoading->SetPercent(float(Cached));
		PlayTimeText->SetText(FText::FromString(VeskTutoria::FormatPlayTime(MediaPlayer->GetTime(), MediaPlayer->GetDuration())));
	}
	// Counts down from the last mouse movement. bBarShown lets the closing animation play once
	// when time runs out, not on every tick after it.
	if (BarHideCountdown > 0.f)
	{
		bBarShown = true;
		BarHideCountdown -= InDeltaTime;
	}
	else if (bBarShown)
	{
		PlayOnce(CloseBarAnimation);
		bBarShown = false;
	}
}

FReply UUI_TutoriaSystem::NativeOnMouseMove(const FGeometry& InGeometry, const FPointerEvent& InMouseEvent)
{
	// Events without real movement must not keep the bar open.
	if (InMouseEvent.GetCursorDelta() != FVector2D(0, 0))
	{
		// Above zero the bar is already open, so movement only restarts the five seconds.
		if (BarHideCountdown <= 0.f)
		{
			PlayOnce(OpenBarAnimation);
		}
		BarHideCountdown = 5.0f;
	}
	return Super::NativeOnMouseMove(InGeometry, InMouseEvent);
}

// ---- Play and pause

void UUI_TutoriaSystem::PauseVideo()
{
	if (!MediaPlayer)
	{
		return;
	}
	// Media that is still preparing can't be paused yet. The wish is kept, and OnPlaybackResumed
	// carries it out when playback starts.
	if (MediaPlayer->IsPreparing())
	{
		bPauseRequested = true;
		return;
	}
	MediaPlayer->Pause();
	BulletChat->PauseBulletChats();
}

void UUI_TutoriaSystem::ResumeVideo()
{
	if (MediaPlayer && MediaPlayer->IsPaused())
	{
		MediaPlayer->Play();
		BulletChat->ResumeBulletChats();
	}
}

void UUI_TutoriaSystem::OnPauseClicked()
{
	if (!MediaPlayer || MediaPlayer->IsPreparing())
	{
		return;
	}
	// Works as a toggle based on the player's state, not on any button's.
	if (!MediaPlayer->IsPaused())
	{
		PauseVideo();
		return;
	}
	MediaPlayer->Play();
	BulletChat->ResumeBulletChats();
}

// The new check state isn't read. OnPauseClicked decides from the player, whose events then set
// the box.
void UUI_TutoriaSystem::ClickedCheckBox(bool ClickedWidget)
{
	if (!MediaPlayer)
	{
		return;
	}
	if (MediaPlayer->IsPreparing())
	{
		// The click has already flipped the box, so it is put back to unchecked, the playing
		// state.
		SuspendButton->SetIsChecked(false);
		UpdateSuspendButtonToolTip();
		return;
	}
	OnPauseClicked();
}

void UUI_TutoriaSystem::OnPlaybackResumed()
{
	// Carries out a pause asked for during preparation. Returning here skips the switch to the
	// playing look.
	if (bPauseRequested)
	{
		PauseVideo();
		bPauseRequested = false;
		return;
	}
	bDragging = false;
	PauseImage->SetVisibility(ESlateVisibility::Collapsed);
	SuspendButton->SetIsChecked(false);
	UpdateSuspendButtonToolTip();
}

void UUI_TutoriaSystem::OnPlaybackSuspended()
{
	// Visible, but it takes no mouse hits itself.
	PauseImage->SetVisibility(ESlateVisibility::SelfHitTestInvisible);
	SuspendButton->SetIsChecked(true);
	UpdateSuspendButtonToolTip();
}

void UUI_TutoriaSystem::UpdateSuspendButtonToolTip()
{
	// Checked means paused, so the tip names what a click would do: play when checked, pause
	// otherwise.
	SuspendButton->SetToolTipText(FText::FromString(SuspendButton->IsChecked() ? TEXT("播放") : TEXT("暂停")));
}

void UUI_TutoriaSystem::FinshPlayMovie()
{
	if (MediaPlayer && MediaPlayer->IsReady())
	{
		// Comments still on their way across belong to the finished video, so they go before it
		// closes.
		ClearBulletChats();
		MediaPlayer->Close();
	}
}

void UUI_TutoriaSystem::Replay()
{
	if (MediaPlayer && MediaPlayer->IsReady())
	{
		// Old comments would otherwise drift on over the restarted video.
		ClearBulletChats();
		MediaPlayer->Rewind();
	}
}

void UUI_TutoriaSystem::CloseVideo()
{
	if (MediaPlayer)
	{
		MediaPlayer->Close();
	}
}

// ---- Seeking

void UUI_TutoriaSystem::ChangedValue(float InValue)
{
}

void UUI_TutoriaSystem::MouseCaptureBegin()
{
	// Stops NativeTick from writing the playing position over the dragged one.
	bDragging = true;
}

void UUI_TutoriaSystem::MouseCaptureEnd()
{
	if (!MediaPlayer)
	{
		return;
	}
	// Comments on screen belong to the position being left.
	ClearBulletChats();
	const float Value = MovieProgress->GetValue();
	if (MediaPlayer->SupportsSeeking())
	{
		// Slider share times length in ticks of 100 nanoseconds: 0.25 of a 120-second video seeks
		// to 30 seconds.
		MediaPlayer->Seek(FTimespan(int64(float(MediaPlayer->GetDuration().GetTicks()) * Value)));
	}
	// The slider follows playback again at once, from where the seek went.
	bDragging = false;
}

// ---- Playlist

FString UUI_TutoriaSystem::GetPlaylistUrl(int32 Index) const
{
	// No player, no playlist or no source at the index all give an empty string.
	UMediaPlaylist* Playlist = MediaPlayer ? MediaPlayer->GetPlaylist() : nullptr;
	UMediaSource* Source = Playlist ? Playlist->Get(Index) : nullptr;
	return Source ? Source->GetUrl() : FString();
}

int32 UUI_TutoriaSystem::GetNextPlaylistIndex() const
{
	UMediaPlaylist* Playlist = MediaPlayer ? MediaPlayer->GetPlaylist() : nullptr;
	// Without a player or playlist the helper gets index 0 and count 0.
	return VeskTutoria::NextPlaylistIndex(MediaPlayer ? MediaPlayer->GetPlaylistIndex() : 0, Playlist ? Playlist->Num() : 0);
}

int32 UUI_TutoriaSystem::GetPreviousPlaylistIndex() const
{
	UMediaPlaylist* Playlist = MediaPlayer ? MediaPlayer->GetPlaylist() : nullptr;
	return VeskTutoria::PreviousPlaylistIndex(MediaPlayer ? MediaPlayer->GetPlaylistIndex() : 0, Playlist ? Playlist->Num() : 0);
}

// Shared by Next and Previous, which check MediaPlayer first; this method uses it unchecked.
void UUI_TutoriaSystem::NavigateTo(int32 Index)
{
	const FString Url = GetPlaylistUrl(Index);
	ClearBulletChats();
	// Listeners hear of the new URL at once, even if opening has to wait, so they can fetch its
	// comments early.
	OnVideoChanged.ExecuteIfBound(Url);
	if (MediaPlayer->IsPreparing())
	{
		// Kept until OnMediaPlayerOpend can open it. A further click replaces it, so the last
		// choice wins.
		PendingUrl = Url;
		return;
	}
	// Cleared before opening; otherwise the opened event would find it and open the entry again.
	PendingUrl.Empty();
	MediaPlayer->OpenPlaylistIndex(MediaPlayer->GetPlaylist(), Index);
}

void UUI_TutoriaSystem::Next()
{
	if (MediaPlayer)
	{
		NavigateTo(GetNextPlaylistIndex());
	}
}

void UUI_TutoriaSystem::Previous()
{
	if (MediaPlayer)
	{
		NavigateTo(GetPreviousPlaylistIndex());
	}
}

// Opens the entry that was chosen while another was preparing. The URL just opened isn't read;
// only PendingUrl matters.
void UUI_TutoriaSystem::OnMediaPlayerOpend(FString OpenedUrl)
{
	if (PendingUrl.IsEmpty() || !MediaPlayer)
	{
		return;
	}
	UMediaPlaylist* Playlist = MediaPlayer->GetPlaylist();
	for (int32 Index = 0; Playlist && Index < Playlist->Num(); ++Index)
	{
		// Searches by URL, not by a stored index, so changes to the playlist meanwhile do no harm.
		// With duplicates the first one is opened.
		if (GetPlaylistUrl(Index).Equals(PendingUrl, ESearchCase::IgnoreCase))
		{
			// If the player is preparing again, PendingUrl stays for the next opened event.
			if (!MediaPlayer->IsPreparing())
			{
				PendingUrl.Empty();
				MediaPlayer->OpenPlaylistIndex(Playlist, Index);
			}
			return;
		}
	}
}

// Opens the first playlist entry with this URL, or leaves it pending while the player prepares. A
// URL outside the playlist does nothing. Unlike NavigateTo, it neither clears comments nor calls
// OnVideoChanged.
void UUI_TutoriaSystem::PlayPlaylistUrl(const FString& URL)
{
	if (URL.IsEmpty() || !MediaPlayer)
	{
		return;
	}
	UMediaPlaylist* Playlist = MediaPlayer->GetPlaylist();
	for (int32 Index = 0; Playlist && Index < Playlist->Num(); ++Index)
	{
		if (GetPlaylistUrl(Index).Equals(URL, ESearchCase::IgnoreCase))
		{
			if (MediaPlayer->IsPreparing())
			{
				PendingUrl = URL;
				return;
			}
			PendingUrl.Empty();
			MediaPlayer->OpenPlaylistIndex(Playlist, Index);
			return;
		}
	}
}

void UUI_TutoriaSystem::AddPlaylistUrl(const FString& URL)
{
	if (!URL.IsEmpty() && MediaPlayer && MediaPlayer->GetPlaylist())
	{
		MediaPlayer->GetPlaylist()->AddUrl(URL);
	}
}

void UUI_TutoriaSystem::UpdatePlaylistButtons()
{
	UMediaPlaylist* Playlist = MediaPlayer ? MediaPlayer->GetPlaylist() : nullptr;
	// Worked out only when called, so call it again after the playlist changes. A single entry
	// leaves nowhere to go.
	const bool bSeveral = Playlist && Playlist->Num() > 1;
	PreviousButton->SetIsEnabled(bSeveral);
	NestButton->SetIsEnabled(bSeveral);
}

// ---- Opening media

bool UUI_TutoriaSystem::IsNetworkUrl(const FString& Text)
{
	return VeskTutoria::IsNetworkUrl(Text);
}

void UUI_TutoriaSystem::PlayMediaByNet(FString InURL)
{
	// A URL the player refuses leaves the current media alone.
	if (MediaPlayer && MediaPlayer->CanPlayUrl(InURL))
	{
		MediaPlayer->OpenUrl(InURL);
	}
}

void UUI_TutoriaSystem::PlayMediaByLocal(FString InPath)
{
	if (!MediaPlayer)
	{
		return;
	}
	// Read before opening, because afterwards the player reports the new media's time. The seek at
	// the end asks for the same position, which suits swapping one source for another of the same
	// video.
	const FTimespan Time = MediaPlayer->GetTime();
	if (IsNetworkUrl(InPath))
	{
		if (MediaPlayer->CanPlayUrl(InPath))
		{
			MediaPlayer->OpenUrl(InPath);
		}
	}
	else
	{
		Play(InPath);
	}
	MediaPlayer->Seek(Time);
}

void UUI_TutoriaSystem::PlayUrlAt(const FString& URL, FTimespan Time)
{
	if (!MediaPlayer)
	{
		return;
	}
	if (IsNetworkUrl(URL))
	{
		if (MediaPlayer->CanPlayUrl(URL))
		{
			MediaPlayer->OpenUrl(URL);
		}
	}
	else
	{
		// This ends with a seek to the old position; the seek below comes after it, so Time is the
		// last one asked for.
		PlayMediaByLocal(URL);
	}
	MediaPlayer->Seek(Time);
}

void UUI_TutoriaSystem::SetVideoMaterial(FString Path)
{
	// A path that gives no UMaterial leaves the current picture in place.
	if (UMaterial* Material = LoadObject<UMaterial>(nullptr, *Path))
	{
		ImageVideo->SetBrushFromMaterial(Material);
	}
}

// ---- Speed, resolution, volume

void UUI_TutoriaSystem::PlaySpeed(FString SelectedItem, ESelectInfo::Type SelectionType)
{
	if (MediaPlayer)
	{
		MediaPlayer->SetRate(VeskTutoria::ParsePlaySpeed(SelectedItem));
	}
}

void UUI_TutoriaSystem::Resolution(FString SelectedItem, ESelectInfo::Type SelectionType)
{
}

float UUI_TutoriaSystem::GetVolumeMultiplier() const
{
	UAudioComponent* Audio = MediaSoundComponent ? MediaSoundComponent->GetAudioComponent() : nullptr;
	// 0 stands for no audio component as well as for silence, so callers that care must check the
	// component themselves.
	return Audio ? Audio->VolumeMultiplier : 0.0f;
}

void UUI_TutoriaSystem::SetVolumeMultiplier(float InNewVolumeMultiplier)
{
	if (MediaSoundComponent)
	{
		MediaSoundComponent->SetVolumeMultiplier(InNewVolumeMultiplier);
	}
}

void UUI_TutoriaSystem::StopSound()
{
	if (MediaSoundComponent && MediaSoundComponent->GetAudioComponent())
	{
		MediaSoundComponent->Stop();
	}
}

void UUI_TutoriaSystem::ChangedVolumeValue(float InValue)
{
	if (MediaPlayer)
	{
		// The player's native output and the sound component are separate, so both get the value.
		MediaPlayer->SetNativeVolume(InValue);
	}
	SetVolumeMultiplier(InValue);
}

void UUI_TutoriaSystem::ClickedCheckBoxVolume(bool ClickedWidget)
{
	if (MediaPlayer)
	{
		// Sets only the native output, to silent or full; the sound component keeps its volume.
		MediaPlayer->SetNativeVolume(ClickedWidget ? 0.0f : 1.0f);
	}
}

void UUI_TutoriaSystem::OpenVolumeAnim()
{
	// Hovering again while the board is open must not replay the animation. The flag changes only
	// when an animation was found and played.
	if (bVolumeBoardOpen)
	{
		return;
	}
	if (UWidgetAnimation* Animation = FindWidgetAnimation(TEXT("OpenVoiceBoard")))
	{
		PlayOnce(Animation);
		bVolumeBoardOpen = true;
	}
}

void UUI_TutoriaSystem::CloseVolumeAnim()
{
	if (!bVolumeBoardOpen)
	{
		return;
	}
	// Closing follows the same rule: without the animation the board still counts as open.
	if (UWidgetAnimation* Animation = FindWidgetAnimation(TEXT("CloseVoiceBoard")))
	{
		PlayOnce(Animation);
		bVolumeBoardOpen = false;
	}
}

// ---- Viewport switch

void UUI_TutoriaSystem::SetScreenMode(int32 Mode)
{
	// Records the mode and sets the check box without moving the widget. Any value besides 0 and 1
	// leaves the box alone and makes ClickedCheckBoxScreen do nothing.
	ScreenMode = Mode;
	if (Mode == 1)
	{
		ScreenButton->SetIsChecked(false);
	}
	else if (Mode == 0)
	{
		ScreenButton->SetIsChecked(true);
	}
}

void UUI_TutoriaSystem::ClickedCheckBoxScreen(bool ClickedWidget)
{
	// Holds bSwitchingScreen true for the whole move and clears it on every way out. Leaving and
	// joining a parent can run NativeDestruct and NativeConstruct, which read the flag to keep the
	// video open and skip the first-time setup.
	struct FSwitching
	{
		bool& Flag;
		explicit FSwitching(bool& InFlag) : Flag(InFlag) { Flag = true; }
		~FSwitching() { Flag = false; }
	} Switching(bSwitchingScreen);
	if (ScreenMode == 1)
	{
		// Must be read before RemoveFromParent, after which there is no parent to return to.
		PanelWidget = GetParent();
		RemoveFromParent();
		// A high order puts it above viewport widgets with a lower one.
		AddToViewport(99);
		ScreenMode = 0;
		ScreenButton->SetIsChecked(true);
	}
	else if (ScreenMode == 0)
	{
		ScreenMode = 1;
		ScreenButton->SetIsChecked(false);
		if (PanelWidget)
		{
			// A widget has one parent at a time, so it leaves the viewport before rejoining its
			// panel.
			RemoveFromParent();
			PanelWidget->AddChild(this);
			PanelWidget->InvalidateLayoutAndVolatility();
		}
	}
}

// ---- Comments

void UUI_TutoriaSystem::ClearBulletChats()
{
	BulletChat->ClearBulletChats();
}

void UUI_TutoriaSystem::LoadBulletChats(const FString& Json)
{
	BulletChat->LoadBulletChats(Json);
}

void UUI_TutoriaSystem::AddBulletChat(const FString& Json, const FString& Url)
{
	BulletChat->AddBulletChat(Json, Url);
}

void UUI_TutoriaSystem::UpdateBulletChatToolTip()
{
	// Names what a click would do: turn comments off when checked, on otherwise.
	CheckBoxBulletChat->SetToolTipText(FText::FromString(CheckBoxBulletChat->IsChecked() ? TEXT("关闭弹幕") : TEXT("开启弹幕")));
}

void UUI_TutoriaSystem::SetBulletChatHintText(const FString& Text)
{
	TextBoxBulletChat->SetHintText(FText::FromString(Text));
}

void UUI_TutoriaSystem::OnCBBulletChatStateChanged(bool bIsChecked)
{
	BulletChat->SetOpened(bIsChecked);
	// ApplyCommentSetting reads this back at the next full construct.
	UBulletChatSave::SaveIsOpened(bIsChecked);
	UpdateBulletChatToolTip();
}

void UUI_TutoriaSystem::OnTextBoxBulletChatChanged(const FText& Text)
{
	const int32 Length = Text.ToString().Len();
	TextLen->SetText(FText::FromString(VeskTutoria::CommentCounterText(Length)));
	// Exactly the limit is still allowed; one more turns the counter red and disables sending.
	const bool bTooLong = Length > VeskTutoria::CommentLengthLimit;
	TextLen->SetColorAndOpacity(FSlateColor(bTooLong ? FLinearColor(1, 0, 0, 1) : FLinearColor(1, 1, 1, 1)));
	BtnSubmitBulletChat->SetIsEnabled(!bTooLong);
}

void UUI_TutoriaSystem::OnTextBoxBulletChatCommitted(const FText& Text, ETextCommit::Type CommitMethod)
{
	// A text box also commits when it loses focus, and that must not send the comment.
	if (CommitMethod == ETextCommit::OnEnter)
	{
		OnBtnSubmitBulletChatClicked();
	}
}

void UUI_TutoriaSystem::OnBtnSubmitBulletChatClicked()
{
	if (!MediaPlayer)
	{
		return;
	}
	const FString Text = TextBoxBulletChat->GetText().ToString();
	const FString Url = MediaPlayer->GetUrl();
	const FString Time = VeskTutoria::SubmissionTime(MediaPlayer->GetTime());
	// Checked here too, since Enter gets past the disabled button and an empty text doesn't
	// disable it. An empty URL means there is no video to attach the comment to.
	if (Text.Len() < 1 || Text.Len() > VeskTutoria::CommentLengthLimit || Url.IsEmpty())
	{
		return;
	}
	// Emptied only when someone took the comment: otherwise it would be lost.
	if (OnSubmitBulletChat.ExecuteIfBound(Url, Text, Time))
	{
		TextBoxBulletChat->SetText(FText::GetEmpty());
	}
}

// InitMadia and Play are listed with UUI_ImageVideo, the parent class, and not repeated here.
IMPLEMENT_VESK_CLASS(UUI_TutoriaSystem, "/Script/VeskTutoria")
{
	VESK_BIND_WIDGET(VideoCacheLoading);
	VESK_BIND_WIDGET(ScreenButton);
	VESK_BIND_WIDGET(ReplayButton);
	VESK_BIND_WIDGET(NestButton);
	VESK_BIND_WIDGET(PreviousButton);
	VESK_BIND_WIDGET(SuspendButton);
	VESK_BIND_WIDGET(VolumeButton);
	VESK_BIND_WIDGET(PauseButton);
	VESK_BIND_WIDGET(MovieProgress);
	VESK_BIND_WIDGET(VolumeProgress);
	VESK_BIND_WIDGET(PauseImage);
	VESK_BIND_WIDGET(ImageVideo);
	VESK_BIND_WIDGET(PlayTimeText);
	VESK_PROPERTY(MediaSoundComponent);
	VESK_BIND_WIDGET(ComboPlaySpeed);
	VESK_BIND_WIDGET(ComboResolution);
	VESK_BIND_WIDGET(BulletChat);
	VESK_BIND_WIDGET(CheckBoxBulletChat);
	VESK_BIND_WIDGET(TextBoxBulletChat);
	VESK_BIND_WIDGET(TextLen);
	VESK_BIND_WIDGET(BtnSubmitBulletChat);
	VESK_PROPERTY(OpenBarAnimation);
	VESK_PROPERTY(CloseBarAnimation);
	VESK_PROPERTY(PanelWidget);
	VESK_FUNCTION(ChangedValue);
	VESK_FUNCTION(ChangedVolumeValue);
	VESK_FUNCTION(ClickedCheckBox);
	VESK_FUNCTION(ClickedCheckBoxScreen);
	VESK_FUNCTION(ClickedCheckBoxVolume);
	VESK_FUNCTION(CloseVideo);
	VESK_FUNCTION(CloseVolumeAnim);
	VESK_FUNCTION(FinshPlayMovie);
	VESK_FUNCTION(GetVolumeMultiplier);
	VESK_FUNCTION(MouseCaptureBegin);
	VESK_FUNCTION(MouseCaptureEnd);
	VESK_FUNCTION(Next);
	VESK_FUNCTION(OnBtnSubmitBulletChatClicked);
	VESK_FUNCTION(OnCBBulletChatStateChanged);
	VESK_FUNCTION(OnMediaPlayerOpend);
	VESK_FUNCTION(OnPauseClicked);
	VESK_FUNCTION(OnPlaybackResumed);
	VESK_FUNCTION(OnPlaybackSuspended);
	VESK_FUNCTION(OnTextBoxBulletChatChanged);
	VESK_FUNCTION(OnTextBoxBulletChatCommitted);
	VESK_FUNCTION(OpenVolumeAnim);
	VESK_FUNCTION(PauseVideo);
	VESK_FUNCTION(PlayMediaByLocal);
	VESK_FUNCTION(PlayMediaByNet);
	VESK_FUNCTION(PlaySpeed);
	VESK_FUNCTION(Previous);
	VESK_FUNCTION(Replay);
	VESK_FUNCTION(Resolution);
	VESK_FUNCTION(SetVolumeMultiplier);
	VESK_FUNCTION(StopSound);
}
