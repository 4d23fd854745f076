/*
 * Drives the tutorial player as a user would: clicks, slider moves and mouse moves go to widgets
 * found by path, and the results are read back from both the widget and its media player. Tests
 * that play start with ShowPlayer, which fills Player and Media, then open a video and call
 * FinishOpen before they expect playback. Media time moves by the frame lengths given to Frames,
 * so positions can be checked exactly. A frame of length 0 lets the widget and its events catch up
 * without moving the video.
 */
#include "TutoriaTestSupport.h"
#include "UI/UI_TutoriaSystem.h"
#include "UI/UI_VolumeProgress.h"
#include "UI/BulletChat/UI_BulletChat.h"
#include "UI/BulletChat/BulletChatTrackManager.h"
#include "MediaPlayer.h"
#include "MediaSoundComponent.h"
#include "Automation/VeskWidgetAutomation.h"
#include "Blueprint/VeskViewport.h"
#include "Components/CheckBox.h"
#include "Components/Image.h"
#include "Components/Slider.h"
#include "Engine/Engine.h"
#include "Kismet/GameplayStatics.h"
#include "Engine/World.h"
#include "Misc/Paths.h"
#include "VeskTestVideo.h"

using A = FVeskWidgetAutomation;

namespace
{
	double Seconds(const FTimespan& Time) { return Time.GetTotalSeconds(); }
	FString Shown(const TCHAR* Name) { return A::GetText(FString(TEXT("TutoriaPlayer/")) + Name); }
	// Name is relative to the widget TutoriaPlayer, so this works for the player that ShowPlayer's
	// map holds. The missing asset test makes its own widget and has to search with FindIn.
	UWidget* Control(const TCHAR* Name) { return A::Find(FString(TEXT("TutoriaPlayer/")) + Name); }
}

TEST_F(TutoriaTest, OpensAVideoFilePlaysAndShowsItsTimeAndProgress)
{
	ASSERT_TRUE(ShowPlayer());
	const FString Path = MakeVideo("three.mkv", 3.5);
	Player->PlayMediaByLocal(Path);
	EXPECT_TRUE(Media->IsPreparing());
	FinishOpen();
	ASSERT_TRUE(Media->IsPlaying());
	// The full path begins with a slash itself, so three slashes follow "file:" in the URL.
	EXPECT_EQ(Media->GetUrl(), TEXT("file://") + Path) << TCHAR_TO_UTF8(*Media->GetUrl()) << " vs " << TCHAR_TO_UTF8(*Path);
	// Ten frames of 0.1 s bring playback to 1.0 s.
	Frames(10, 0.1f);
	EXPECT_NEAR(Seconds(Media->GetTime()), 1.0, 1e-6);
	Frames(1, 0.f);
	// Fractions are cut, not rounded: the 3.5 s video shows a length of 3 seconds.
	EXPECT_EQ(Shown(TEXT("PlayTimeText")), TEXT("00:00:01/00:00:03"));
	// The slider runs from 0 to 1 over the real duration, not over the shortened text: 1.0 of
	// about 3.5 s is about 0.286.
	EXPECT_NEAR(Cast<USlider>(Control(TEXT("MovieProgress")))->GetValue(), 1.0 / Seconds(Media->GetDuration()), 1e-3);
	// Playing: the pause picture is off and the suspend box offers "pause".
	EXPECT_FALSE(A::IsShown(Control(TEXT("PauseImage"))));
	EXPECT_EQ(A::GetToolTip(Control(TEXT("SuspendButton"))), TEXT("暂停"));

	// Twice the speed from the speed box.
	ASSERT_TRUE(A::SelectOption(Control(TEXT("ComboPlaySpeed")), TEXT("2.0x")));
	EXPECT_FLOAT_EQ(Media->GetRate(), 2.f);
	const double Before = Seconds(Media->GetTime());
	Frames(3, 0.1f);
	// At rate 2, three frames of 0.1 s move the video 0.6 s.
	EXPECT_NEAR(Seconds(Media->GetTime()) - Before, 0.6, 1e-3);
}

TEST_F(TutoriaTest, PauseAskedWhilePreparingPausesAtTheFirstResumeAndTheOverlayPausesWithIt)
{
	ASSERT_TRUE(ShowPlayer());
	Player->PlayMediaByLocal(MakeVideo("two.mkv", 2.0));
	// Asked before the open has finished, so the request is only remembered; the media player
	// itself is not paused yet.
	Player->PauseVideo();
	EXPECT_TRUE(Player->IsPauseRequested());
	EXPECT_FALSE(Media->IsPaused());
	// The suspend box refuses while preparing.
	ASSERT_TRUE(A::Click(Control(TEXT("SuspendButton"))));
	// The click reaches the box, but its state is put back, so it never shows a pause that has not
	// happened.
	EXPECT_FALSE(Cast<UCheckBox>(Control(TEXT("SuspendButton")))->IsChecked());
	FinishOpen(); // opened and resumed: the asked pause happens now
	EXPECT_TRUE(Media->IsPaused());
	// The request is used up by the pause; were it kept, a later resume could pause the video
	// again.
	EXPECT_FALSE(Player->IsPauseRequested());
	Frames(1, 0.f); // the suspended event
	EXPECT_TRUE(A::IsShown(Control(TEXT("PauseImage"))));
	EXPECT_TRUE(Cast<UCheckBox>(Control(TEXT("SuspendButton")))->IsChecked());
	EXPECT_EQ(A::GetToolTip(Control(TEXT("SuspendButton"))), TEXT("播放"));
	ASSERT_NE(Player->GetBulletChat()->GetTrackManager(), nullptr);
	EXPECT_TRUE(Player->GetBulletChat()->GetTrackManager()->IsPaused());

	// The play button plays again, the overlay with it.
	ASSERT_TRUE(A::Click(Control(TEXT("PauseButton"))));
	EXPECT_TRUE(Media->IsPlaying());
	EXPECT_FALSE(Player->GetBulletChat()->GetTrackManager()->IsPaused());
	// The picture follows the media player's event, which is seen in the next frame, while the
	// overlay has already resumed.
	Frames(1, 0.f);
	EXPECT_FALSE(A::IsShown(Control(TEXT("PauseImage"))));
}

TEST_F(TutoriaTest, SeekingWithTheSliderMovesPlaybackAndTheSliderFollowsAgainAtOnce)
{
	ASSERT_TRUE(ShowPlayer());
	Player->PlayMediaByLocal(MakeVideo("four.mkv", 4.0));
	FinishOpen();
	UWidget* Slider = Control(TEXT("MovieProgress"));
	// Press and release are separate steps here because the widget counts as dragging between
	// them.
	ASSERT_TRUE(A::Press(Slider));
	EXPECT_TRUE(Player->IsDragging());
	ASSERT_TRUE(A::SetSliderValue(Slider, 0.5f));
	// The video plays on for 0.3 s while the slider is held, so a tick that wrote the position
	// would move the slider off 0.5.
	Frames(3, 0.1f);
	EXPECT_FLOAT_EQ(Cast<USlider>(Slider)->GetValue(), 0.5f) << "held: the tick leaves it alone";
	ASSERT_TRUE(A::Release(Slider));
	// Half of 4 s is 2.0 s. A position set only when the slider moved would have run on to 2.3 s
	// by now, so this shows that the release sets it.
	EXPECT_NEAR(Seconds(Media->GetTime()), Seconds(Media->GetDuration()) * 0.5, 1e-3) << Seconds(Media->GetTime()) << " of " << Seconds(Media->GetDuration()) << " seekable " << Media->SupportsSeeking();
	// Still playing, no resume event will come: the slider follows playback at once.
	EXPECT_FALSE(Player->IsDragging());
	Frames(3, 0.1f);
	// Three more frames of 0.1 s after the seek: (2.0 + 0.3) / 4.0 is 0.575.
	EXPECT_NEAR(Cast<USlider>(Slider)->GetValue(), (Seconds(Media->GetDuration()) * 0.5 + 0.3) / Seconds(Media->GetDuration()), 0.01);
}

TEST_F(TutoriaTest, EndReachedClosesThenNextAndPreviousStepThroughThePlaylistOnce)
{
	ASSERT_TRUE(ShowPlayer());
	UMediaPlaylist* Playlist = NewObject<UMediaPlaylist>(Media);
	Playlist->AddFile(MakeVideo("a.mkv", 1.0));
	Playlist->AddFile(MakeVideo("b.mkv", 1.0));
	Playlist->AddFile(MakeVideo("c.mkv", 1.0));
	TArray<FString> Changed;
	// Keeps file names only, as the folder differs on each run.
	Player->OnVideoChanged.BindLambda([&Changed](const FString& Url) { Changed.Add(FPaths::GetCleanFilename(Url)); });
	ASSERT_TRUE(Media->OpenPlaylistIndex(Playlist, 0));
	FinishOpen();
	// 1.2 s of frames, enough to run past the end of a 1 s video.
	Frames(12, 0.1f);
	EXPECT_TRUE(Media->IsClosed()) << "end of media closes it; no other entry opens";
	// The index survives the close, so the next click steps from entry 0 to entry 1.
	EXPECT_EQ(Media->GetPlaylistIndex(), 0);

	ASSERT_TRUE(A::Click(Control(TEXT("NestButton"))));
	EXPECT_EQ(Media->GetPlaylistIndex(), 1);
	// Next while preparing: the target waits and opens once the current one has opened.
	ASSERT_TRUE(A::Click(Control(TEXT("NestButton"))));
	EXPECT_EQ(Player->GetPendingUrl(), Playlist->Get(2)->GetUrl());
	// The index still names b.mkv, the entry being opened, while c.mkv waits.
	EXPECT_EQ(Media->GetPlaylistIndex(), 1);
	// This finishes b.mkv, and that starts the waiting c.mkv.
	FinishOpen();
	EXPECT_EQ(Media->GetPlaylistIndex(), 2);
	EXPECT_TRUE(Player->GetPendingUrl().IsEmpty());
	// The second call finishes c.mkv itself. Without it the next click would again meet a
	// preparing player and only be put on hold.
	FinishOpen();
	ASSERT_TRUE(A::Click(Control(TEXT("NestButton"))));
	EXPECT_EQ(Media->GetPlaylistIndex(), 0) << "wraps";
	FinishOpen();
	ASSERT_TRUE(A::Click(Control(TEXT("PreviousButton"))));
	EXPECT_EQ(Media->GetPlaylistIndex(), 2);
	// One call for each step, also for the one that had to wait. The first a.mkv is absent because
	// the test opened it on the media player directly, not through the widget.
	EXPECT_EQ(Changed, (TArray<FString>{TEXT("b.mkv"), TEXT("c.mkv"), TEXT("a.mkv"), TEXT("c.mkv")}));
}

TEST_F(TutoriaTest, ViewportSwitchThereAndBackKeepsPlayingAndBindsOnce)
{
	ASSERT_TRUE(ShowPlayer());
	UMediaPlaylist* Playlist = NewObject<UMediaPlaylist>(Media);
	Playlist->AddFile(MakeVideo("a.mkv", 3.0));
	Playlist->AddFile(MakeVideo("b.mkv", 3.0));
	Playlist->AddFile(MakeVideo("c.mkv", 3.0));
	ASSERT_TRUE(Media->OpenPlaylistIndex(Playlist, 0));
	FinishOpen();
	// Kept so that the way back can be checked against the very same parent.
	UPanelWidget* Panel = Player->GetParent();
	ASSERT_NE(Panel, nullptr);

	ASSERT_TRUE(A::Click(Control(TEXT("ScreenButton"))));
	// Mode 0 is the player in the viewport, mode 1 the player back in its panel.
	EXPECT_EQ(Player->GetScreenMode(), 0);
	EXPECT_TRUE(Player->IsInViewport());
	EXPECT_TRUE(Cast<UCheckBox>(Control(TEXT("ScreenButton")))->IsChecked());
	EXPECT_TRUE(Media->IsPlaying()) << "moving to the viewport does not stop the video";
	// The new size is known only after layout has run, so frames pass first, without moving the
	// video.
	Frames(2, 0.f);
	EXPECT_EQ(Player->GetCachedGeometry().GetLocalSize(), FVector2D(1920, 1080));

	ASSERT_TRUE(A::Click(Control(TEXT("ScreenButton"))));
	EXPECT_EQ(Player->GetScreenMode(), 1);
	EXPECT_EQ(Player->GetParent(), Panel);
	EXPECT_FALSE(Player->IsInViewport());
	EXPECT_FALSE(Cast<UCheckBox>(Control(TEXT("ScreenButton")))->IsChecked());
	EXPECT_EQ(Panel->VeskGetLayoutInvalidations(), 1);
	EXPECT_TRUE(Media->IsPlaying());

	// Constructed three times now; one click still moves one entry.
	ASSERT_TRUE(A::Click(Control(TEXT("NestButton"))));
	// Handlers bound once per construction would each take a step, and the first step would
	// already leave the player preparing.
	EXPECT_EQ(Media->GetPlaylistIndex(), 1);
	// A surplus step would now be waiting as the pending entry and would open here, so the index
	// is checked a second time afterwards.
	FinishOpen();
	EXPECT_EQ(Media->GetPlaylistIndex(), 1);
}

TEST_F(TutoriaTest, MuteSilencesTheVideoAndUnmuteRestoresTheVolume)
{
	ASSERT_TRUE(ShowPlayer());
	Player->PlayMediaByLocal(MakeVideo("a.mkv", 2.0));
	FinishOpen();
	UMediaSoundComponent* Sound = Player->GetMediaSoundComponent();
	ASSERT_NE(Sound, nullptr);
	ASSERT_NE(Sound->GetAudioComponent(), nullptr);
	// Full volume reads as 10; the text counts in tenths with two digits.
	EXPECT_EQ(Shown(TEXT("VolumeValue")), TEXT("10"));

	ASSERT_TRUE(A::SetSliderValue(A::Find(TEXT("TutoriaPlayer/VolumeProgress/VolumeProgress")), 0.6f));
	EXPECT_EQ(Shown(TEXT("VolumeValue")), TEXT("06"));
	EXPECT_FLOAT_EQ(Player->GetVolumeMultiplier(), 0.6f);
	// The slider has to reach the media player's own output, not just the text and the multiplier.
	EXPECT_FLOAT_EQ(Media->VeskGetNativeVolume(), 0.6f);

	UWidget* Mute = A::Find(TEXT("TutoriaPlayer/VolumeButton/VolumeButton"));
	ASSERT_TRUE(A::SetChecked(Mute, true));
	EXPECT_FLOAT_EQ(Media->VeskGetNativeVolume(), 0.f);
	// Muting sets the multiplier to 0 as well, so the 0.6 restored below cannot come from it.
	EXPECT_FLOAT_EQ(Player->GetVolumeMultiplier(), 0.f);
	ASSERT_TRUE(A::SetChecked(Mute, false));
	EXPECT_FLOAT_EQ(Media->VeskGetNativeVolume(), 0.6f);
	EXPECT_FLOAT_EQ(Player->GetVolumeMultiplier(), 0.6f);
}

TEST_F(TutoriaTest, ControlBarOpensOnAMoveAndClosesFiveSecondsLater)
{
	ASSERT_TRUE(ShowPlayer());
	UWidgetAnimation* OpenBar = Player->FindWidgetAnimation(TEXT("openbar"));
	UWidgetAnimation* CloseBar = Player->FindWidgetAnimation(TEXT("CloseBar"));
	ASSERT_NE(OpenBar, nullptr);
	ASSERT_NE(CloseBar, nullptr);
	// An unknown name gives null, which is what makes the two null checks above meaningful.
	EXPECT_EQ(Player->FindWidgetAnimation(TEXT("NoSuch")), nullptr);

	A::MouseMove(Player, FVector2D(100, 100));
	A::MouseMove(Player, FVector2D(100, 100)); // no movement: nothing
	EXPECT_TRUE(Player->IsAnimationPlaying(OpenBar));
	// 4 s after the move, still short of the five.
	Frames(40, 0.1f);
	EXPECT_FALSE(Player->IsAnimationPlaying(CloseBar));
	A::MouseMove(Player, FVector2D(120, 100)); // restarts the countdown without opening again
	// 4.5 s after the second move but 8.5 s after the first: a countdown that had not been
	// restarted would have run out long before.
	Frames(45, 0.1f);
	EXPECT_FALSE(Player->IsAnimationPlaying(CloseBar));
	// 0.7 s more makes 5.2 s since the last move.
	Frames(7, 0.1f);
	EXPECT_TRUE(Player->IsAnimationPlaying(CloseBar));

	// The volume panel opens on hovering the mute box and closes on leaving the slider.
	UWidgetAnimation* OpenBoard = Player->FindWidgetAnimation(TEXT("OpenVoiceBoard"));
	ASSERT_TRUE(A::Hover(A::Find(TEXT("TutoriaPlayer/VolumeButton"))));
	EXPECT_TRUE(Player->IsAnimationPlaying(OpenBoard));
	// The pointer has to be on the slider first, so that the next line is a real leave.
	ASSERT_TRUE(A::Hover(A::Find(TEXT("TutoriaPlayer/VolumeProgress"))));
	ASSERT_TRUE(A::Hover(A::Find(TEXT("TutoriaPlayer/VolumeProgress")), false));
	EXPECT_TRUE(Player->IsAnimationPlaying(Player->FindWidgetAnimation(TEXT("CloseVoiceBoard"))));
}

TEST_F(TutoriaTest, LocalPathsOpenAsFilesAtTheTimeReachedAndUrlsNeedAScheme)
{
	ASSERT_TRUE(ShowPlayer());
	Player->PlayMediaByLocal(MakeVideo("a.mkv", 3.0));
	FinishOpen();
	Frames(10, 0.1f);
	// A path that merely holds "http://" is a path.
	const FString Odd = FString(UTF8_TO_TCHAR((Root / "Content" / "Movies").c_str())) + TEXT("/http:/b.mkv");
	// The folder is literally named "http:", so the file's path holds a scheme name in its middle.
	std::filesystem::create_directories(Root / "Content" / "Movies" / "http:");
	ASSERT_TRUE(VeskTestVideo::Write(Odd, 3.0));
	Player->PlayMediaByLocal(Odd);
	EXPECT_EQ(Media->GetUrl(), TEXT("file://") + Odd);
	FinishOpen();
	EXPECT_TRUE(Media->IsPlaying());
	// The seek was asked while preparing, which the engine refuses: it starts at 0.
	EXPECT_EQ(Media->GetTime(), FTimespan::Zero());
	Player->PlayMediaByNet(TEXT("nosuch://x"));
	EXPECT_EQ(Media->GetUrl(), TEXT("file://") + Odd) << "a URL the player cannot play is not opened";
	EXPECT_TRUE(Player->Play(FString(TEXT("Movies/a.mkv"))));
	// Play takes a path relative to the project's Content folder. Only the end is compared, since
	// the project lies in a fresh temporary folder.
	EXPECT_TRUE(Media->GetUrl().EndsWith(TEXT("/Content/Movies/a.mkv")));
}

TEST_F(TutoriaTest, AMissingMediaPlayerAssetShowsTwoRedMessagesAndTheControlsDoNothing)
{
	// Made directly, because ShowPlayer reports failure without a media player. Media stays null
	// in this test, so FinishOpen must not be called.
	Player = CreateWidget<UUI_TutoriaSystem>(Harness->GetWorld(), LoadClass<UUI_TutoriaSystem>(nullptr, TEXT("/Game/UI/UI_NoMediaPlayer_BP.UI_NoMediaPlayer_BP_C")));
	ASSERT_NE(Player, nullptr);
	Player->AddToViewport();
	EXPECT_EQ(Player->GetMediaPlayer(), nullptr);
	const TArray<UEngine::FScreenMessage>& Messages = GEngine->VeskGetScreenMessages();
	// Other messages may come before these, so the checks count from the end of the list.
	ASSERT_GE(Messages.Num(), 2);
	EXPECT_EQ(Messages[Messages.Num() - 2].Message,
		TEXT("The instance named NoSuchPlayer_BP can't be found. Please check whether the name of mediaplayer has been modified or deleted."));
	EXPECT_TRUE(Messages.Last().Message.EndsWith(TEXT(".MediaPlayer=NULL,Please check whether the instance is assigned a value.")));
	EXPECT_EQ(Messages.Last().DisplayColor, FColor::Red);
	EXPECT_EQ(Messages.Last().TimeToDisplay, 10.0f);
	// The clicks must arrive and their handlers must cope with the null media player.
	EXPECT_TRUE(A::Click(A::FindIn(Player, TEXT("NestButton"))));
	EXPECT_TRUE(A::Click(A::FindIn(Player, TEXT("PauseButton"))));
	Player->PlayMediaByLocal(TEXT("Movies/none.mkv"));
	Frames(2, 0.1f);
	EXPECT_EQ(Player->GetVolumeMultiplier(), 0.f);
}

TEST_F(TutoriaTest, TheAssetIsFoundByNameWhenItsPathMoved)
{
	std::filesystem::create_directories(Root / "Content" / "Elsewhere");
	// The move also changes the case of the name, and it has to happen before ShowPlayer, while no
	// player has looked for the asset.
	std::filesystem::rename(Root / "Content" / "Tutoria" / "Media" / "MediaPlayer_BP.json", Root / "Content" / "Elsewhere" / "mediaplayer_bp.json");
	FString Path = TEXT("/Game/Tutoria/Media/MediaPlayer_BP");
	EXPECT_TRUE(UUI_ImageVideo::FindMediaPlayerAsset(TEXT("MediaPlayer_BP"), Path));
	// Path goes in as the old place and comes out as the new one, spelled like the file found; the
	// search itself ignores case.
	EXPECT_EQ(Path, TEXT("/Game/Elsewhere/mediaplayer_bp"));
	ASSERT_TRUE(ShowPlayer());
	FString Missing = TEXT("/Game/Nowhere");
	EXPECT_FALSE(UUI_ImageVideo::FindMediaPlayerAsset(TEXT("NoSuchPlayer"), Missing));
	// A failed search leaves the caller's path as it was.
	EXPECT_EQ(Missing, TEXT("/Game/Nowhere"));
}
