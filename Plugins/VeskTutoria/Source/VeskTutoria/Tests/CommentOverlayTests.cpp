/*
 * Drives the player's comment overlay with simulated frames, clicks and typed text, then checks
 * the comment table, the lanes, the save slot and the submission callback. Comments go in as JSON
 * built by Comment and Datas, reach the overlay through the player, and come out as nodes that the
 * fixture reads back from the lane manager. Tests that need lanes call StartVideo, which also sets
 * Overlay; it is null before that unless a test sets it. A new node needs a few frames before its
 * speed and lane can be checked.
 */
#include "TutoriaTestSupport.h"
#include "UI/UI_TutoriaSystem.h"
#include "UI/BulletChat/UI_BulletChat.h"
#include "UI/BulletChat/UI_BulletChatNode.h"
#include "UI/BulletChat/BulletChatTrack.h"
#include "UI/BulletChat/BulletChatTrackManager.h"
#include "SaveGame/BulletChatSave.h"
#include "TutoriaText.h"
#include "MediaPlayer.h"
#include "Automation/VeskWidgetAutomation.h"
#include "Components/Button.h"
#include "Components/CanvasPanel.h"
#include "Components/CheckBox.h"
#include "Components/EditableTextBox.h"
#include "Components/TextBlock.h"
#include "Dom/JsonObject.h"
#include "Kismet/GameplayStatics.h"
#include "Engine/World.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

using A = FVeskWidgetAutomation;

namespace
{
	// Pastes Time and Text into the JSON unescaped, so a quote or backslash in either would change
	// or break the object. The post id is fixed at 7, which one test reads back.
	FString Comment(int32 Id, const TCHAR* Time, const TCHAR* Text)
	{
		return FString::Printf(TEXT("{\"id\": %d, \"post_id\": 7, \"bullet_chat_author\": \"ann\", \"bullet_chat_date\": \"2023-05-01 12:30:00\", \"time\": \"%s\", \"bullet_chat_content\": \"%s\", \"fabulous\": 2}"), Id, Time, Text);
	}
	FString Datas(std::initializer_list<FString> Comments)
	{
		return FString(TEXT("{\"datas\": [")) + FString::Join(TArray<FString>(Comments), TEXT(", ")) + TEXT("]}");
	}
	UWidget* Control(const TCHAR* Name) { return A::Find(FString(TEXT("TutoriaPlayer/")) + Name); }

	class CommentOverlayTest : public TutoriaTest
	{
	protected:
		// A playing video with the overlay laid out and its lanes made.
		void StartVideo(double Seconds = 5.0)
		{
			ASSERT_TRUE(ShowPlayer());
			Player->PlayMediaByLocal(MakeVideo("video.mkv", Seconds));
			FinishOpen();
			// A frame of zero length gives the overlay its layout and first tick, where the lanes
			// are made, without using up any playing time.
			Frames(1, 0.f);
			Overlay = Player->GetBulletChat();
			ASSERT_TRUE(Overlay->IsReady());
		}
		TArray<UUI_BulletChatNode*> Nodes() const { return Overlay->GetTrackManager()->GetNodes(); }
		// Lane of each node on screen, by its text.
		TMap<FString, int32> Lanes() const
		{
			TMap<FString, int32> Result;
			UBulletChatTrackManager* Manager = Overlay->GetTrackManager();
			for (int32 Lane = 0; Lane < Manager->GetTrackCount(); ++Lane)
			{
				for (UUI_BulletChatNode* Node : Manager->GetTrack(Lane)->GetNodes())
				{
					// Lanes are walked from the top and FindOrAdd keeps an entry that already
					// exists, so a node covering several lanes is reported by its topmost one.
					// Texts must differ between nodes, as they are the keys.
					Result.FindOrAdd(Node->GetBulletChatData().bullet_chat_content, Lane);
				}
			}
			return Result;
		}

		UUI_BulletChat* Overlay = nullptr;
	};
}

TEST_F(CommentOverlayTest, CommentsLoadedBeforeTheFirstLaidOutTickWaitAndShowAtTheirSecond)
{
	ASSERT_TRUE(ShowPlayer());
	Overlay = Player->GetBulletChat();
	EXPECT_FALSE(Overlay->IsReady()) << "no media open yet is fine, but no layout has run for the new overlay";
	// Loaded at once after the map: before the overlay was laid out.
	Player->LoadBulletChats(Datas({Comment(1, TEXT("00:00:01"), TEXT("first")), Comment(2, TEXT("00:00:02.500"), TEXT("half")), Comment(3, TEXT("01:00:05"), TEXT("late"))}));
	// The load above came before the lanes existed, so its JSON sits in the overlay's pending list
	// until the first tick that has both a layout and a media player.
	Player->PlayMediaByLocal(MakeVideo("video.mkv", 5.0));
	FinishOpen();
	Frames(1, 0.f);
	ASSERT_TRUE(Overlay->IsReady());
	// 600 units high: 39 lanes.
	EXPECT_EQ(Overlay->GetTrackManager()->GetTrackCount(), 39);
	// The keys are whole seconds: 1, 2 (from 2.5) and 3605 (from 01:00:05), so three comments make
	// three entries.
	EXPECT_EQ(Overlay->GetBulletChatTable().Num(), 3);

	Frames(20, 0.05f); // 1.0 s
	// The comment becomes due around the 1.0 s mark; the extra frames let its node be laid out,
	// started and put in a lane.
	Frames(2, 0.05f);
	ASSERT_EQ(Nodes().Num(), 1);
	EXPECT_EQ(Nodes()[0]->GetBulletChatData().bullet_chat_content, TEXT("first"));
	EXPECT_EQ(Nodes()[0]->GetBulletChatData().post_id, 7);
	// Started and placed in the top lane, entering at the right edge.
	EXPECT_TRUE(Nodes()[0]->HasStarted());
	EXPECT_EQ(Lanes().FindRef(TEXT("first")), 0);
	// A time with a fraction is due at its whole second.
	Frames(30, 0.05f);
	EXPECT_TRUE(Lanes().Contains(TEXT("half")));
	// Its key of 3605 s lies far beyond the five-second video.
	EXPECT_FALSE(Lanes().Contains(TEXT("late")));
}

TEST_F(CommentOverlayTest, NodesMoveOnCatchUpTimersPauseResumeAndClearAfterASeek)
{
	StartVideo();
	Player->AddBulletChat(Comment(9, TEXT("00:00:04"), TEXT("now")), TEXT("http://127.0.0.1/other.mkv"));
	EXPECT_EQ(Nodes().Num(), 0) << "another video: nothing";
	// The playing one in other letter case: shown at once, whatever its time.
	Player->AddBulletChat(Comment(9, TEXT("00:00:04"), TEXT("now")), Player->GetMediaPlayer()->GetUrl().ToUpper());
	ASSERT_EQ(Nodes().Num(), 1);
	UUI_BulletChatNode* Node = Nodes()[0];
	Frames(2, 1.f / 30.f); // laid out, then started
	ASSERT_TRUE(Node->HasStarted());
	const float Speed = Node->GetSpeed();
	EXPECT_GE(Speed, 100.f);
	EXPECT_LE(Speed, 140.f);
	// A node travels the overlay's width plus its own, so that it leaves completely. With a 120
	// unit wide node at speed 100 that is (1280 + 120) / 100 = 14 s.
	EXPECT_NEAR(Node->GetDuration(), (1280.0 + Node->GetNodeSize().X) / Speed, 1e-3);
	const double X0 = Node->GetPosition().X;
	const float Ran = Node->GetRunningTime();
	// One 0.1 s frame: ten 0.01 s steps.
	Frames(1, 0.1f);
	// Nodes move left, so X falls and the earlier position comes first. At speed 120 the step is
	// 12 units.
	EXPECT_NEAR(X0 - Node->GetPosition().X, Speed * 0.1, 0.01);
	EXPECT_NEAR(Node->GetRunningTime() - Ran, 0.1f, 1e-4);

	A::Click(Control(TEXT("PauseButton")));
	// Read after the click, so that the frames below must leave it exactly unchanged. The same
	// button resumes playback further down.
	const double Paused = Node->GetPosition().X;
	Frames(5, 0.1f);
	EXPECT_EQ(Node->GetPosition().X, Paused);
	// Added while paused: waits, paused too.
	Player->AddBulletChat(Comment(10, TEXT("00:00:00"), TEXT("waiting")), Player->GetMediaPlayer()->GetUrl());
	Frames(3, 0.1f);
	for (UUI_BulletChatNode* Each : Nodes())
	{
		// The second node was made after the pause, so it can't have been reached by the pause
		// call itself; the manager has to hand its paused state to new nodes.
		EXPECT_TRUE(Each->IsPaused());
	}
	A::Click(Control(TEXT("PauseButton")));
	Frames(1, 0.1f);
	EXPECT_LT(Node->GetPosition().X, Paused);

	// Releasing the slider clears every node; the table keeps the comments.
	ASSERT_TRUE(A::SetSliderValue(Control(TEXT("MovieProgress")), 0.1f));
	// Checked without running Frames first, because a tick could bring back a comment that is due
	// at the new position.
	EXPECT_TRUE(Nodes().IsEmpty());
	EXPECT_TRUE(Overlay->GetTrackManager()->GetShowingNodeIDs().IsEmpty());
	// The two keys are seconds 4 and 0, from ids 9 and 10.
	EXPECT_EQ(Overlay->GetBulletChatTable().Num(), 2);
}

TEST_F(CommentOverlayTest, ANodeEndsAfterCrossingAndItsCommentCanShowAgain)
{
	// Crossing takes at least 1280 / 140, about 9.1 s, and over 12.8 s at speed 100, so the
	// default five-second video would be too short.
	StartVideo(30.0);
	Player->LoadBulletChats(Datas({Comment(4, TEXT("00:00:00"), TEXT("short")), Comment(4, TEXT("00:00:00"), TEXT("twin"))}));
	Frames(3, 1.f / 30.f);
	ASSERT_EQ(Nodes().Num(), 1) << "one node per id";
	UUI_BulletChatNode* Node = Nodes()[0];
	TWeakObjectPtr<UUI_BulletChatNode> Weak(Node);
	// One frame per tenth of a second, plus two for the truncated fraction: 13.25 s gives 132 + 2
	// frames, or 13.4 s. By then the play position is long past second 0, so the freed id is not
	// shown again.
	Frames(int32(Node->GetDuration() * 10) + 2, 0.1f);
	EXPECT_TRUE(Nodes().IsEmpty());
	EXPECT_EQ(Node->GetParent(), nullptr);
	EXPECT_TRUE(Overlay->GetTrackManager()->GetShowingNodeIDs().IsEmpty());
	// Back to the start: due again.
	ASSERT_TRUE(A::Click(Control(TEXT("ReplayButton"))));
	Frames(2, 1.f / 30.f);
	EXPECT_EQ(Nodes().Num(), 1);
}

TEST_F(CommentOverlayTest, LaneChoiceTakesTheTopmostFreeLanesAndTracksNodesOutsideLanes)
{
	StartVideo();
	UBulletChatTrackManager* Manager = Overlay->GetTrackManager();
	// Three at once: each finds the lane above busy (not wholly entered yet).
	Player->LoadBulletChats(Datas({Comment(1, TEXT("00:00:00"), TEXT("a")), Comment(2, TEXT("00:00:00"), TEXT("b")), Comment(3, TEXT("00:00:00"), TEXT("c"))}));
	Frames(3, 1.f / 30.f);
	const TMap<FString, int32> Placed = Lanes();
	// The nodes take lanes in load order. Consecutive numbers also show that each needs a single
	// lane; a two-lane node would push the next one down by two.
	EXPECT_EQ(Placed.FindRef(TEXT("a")), 0);
	EXPECT_EQ(Placed.FindRef(TEXT("b")), 1);
	EXPECT_EQ(Placed.FindRef(TEXT("c")), 2);
	for (UUI_BulletChatNode* Node : Nodes())
	{
		// The top edge is the lane index times the lane height, so lane 2 starts at 30.24.
		EXPECT_NEAR(Node->GetPosition().Y, Placed.FindRef(Node->GetBulletChatData().bullet_chat_content) * 15.12, 1e-9);
	}
	// A node too tall for every lane runs in none, yet pausing and clearing reach it.
	UUI_BulletChatNode* Tall = Nodes()[0];
	// The node itself is an ordinary one; the request is what doesn't fit. It asks for lanes 38 to
	// 42, while the last of the 39 lanes is 38.
	EXPECT_FALSE(Manager->PlaceNode(Tall, 38, 5));
	Player->PauseVideo();
	for (UUI_BulletChatNode* Node : Nodes())
	{
		EXPECT_TRUE(Node->IsPaused());
	}
	Player->ClearBulletChats();
	EXPECT_TRUE(Nodes().IsEmpty());
	for (int32 Lane = 0; Lane < Manager->GetTrackCount(); ++Lane)
	{
		// The lanes keep their own node lists apart from the manager's, so clearing has to empty
		// both.
		EXPECT_TRUE(Manager->GetTrack(Lane)->GetNodes().IsEmpty());
	}
}

TEST_F(CommentOverlayTest, CommentJsonFieldsAreReadWithNumbersClampedToInt32)
{
	const TCHAR* Json = TEXT("{\"id\": 1e12, \"post_id\": -1e12, \"bullet_chat_author_id\": 12.9, \"fabulous\": -3.7, \"bullet_chat_author\": \"bo\", \"bullet_chat_date\": \"2023-05-01 12:30:00\", \"time\": \"00:01:05.500\", \"bullet_chat_content\": \"hi <b>\"}");
	TSharedPtr<FJsonObject> Object;
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Json), Object));
	const FBulletChatData Data = FBulletChatData::FromJson(*Object);
	EXPECT_EQ(Data.id, MAX_int32);
	EXPECT_EQ(Data.post_id, MIN_int32);
	// Fractions are cut toward zero, not rounded: 12.9 gives 12 and -3.7 gives -3.
	EXPECT_EQ(Data.bullet_chat_author_id, 12);
	EXPECT_EQ(Data.fabulous, -3);
	EXPECT_EQ(Data.bullet_chat_author, TEXT("bo"));
	EXPECT_EQ(Data.bullet_chat_date, FDateTime(2023, 5, 1, 12, 30, 0));
	// The parsed time keeps its half second; only the table key is cut to whole seconds.
	EXPECT_EQ(Data.time, FTimespan::FromSeconds(65.5));
	EXPECT_EQ(Data.bullet_chat_content, TEXT("hi <b>"));
	// Missing fields and texts that do not parse stay zero; a number as text reads as the engine reads it.
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(TEXT("{\"time\": \"25:00:00\", \"id\": \"7\"}")), Object));
	const FBulletChatData Empty = FBulletChatData::FromJson(*Object);
	EXPECT_EQ(Empty.id, 7);
	EXPECT_EQ(Empty.post_id, 0);
	// Hour 25 is out of range for the time parser, so it is not read as one day and one hour.
	EXPECT_EQ(Empty.time, FTimespan::Zero());
	EXPECT_TRUE(Empty.bullet_chat_content.IsEmpty());
}

TEST_F(CommentOverlayTest, ASecondLoadReplacesTheTableAndBadTextEmptiesIt)
{
	StartVideo();
	Player->LoadBulletChats(Datas({Comment(1, TEXT("00:00:03"), TEXT("a")), Comment(2, TEXT("00:00:04"), TEXT("b"))}));
	EXPECT_EQ(Overlay->GetBulletChatTable().Num(), 2);
	Player->LoadBulletChats(Datas({Comment(3, TEXT("00:00:03"), TEXT("c"))}));
	ASSERT_EQ(Overlay->GetBulletChatTable().Num(), 1);
	// The old table also had a comment at second 3. Finding the new one first in the only entry
	// shows that the load replaced it instead of appending.
	EXPECT_EQ(Overlay->GetBulletChatTable().begin()->Value[0].bullet_chat_content, TEXT("c"));
	// The object without a time is stored under second 0, while the number and the string are
	// skipped.
	Player->LoadBulletChats(TEXT("{\"datas\": [1, \"x\", {\"id\": 5}]}"));
	EXPECT_EQ(Overlay->GetBulletChatTable().Num(), 1) << "only the object counts";
	Player->LoadBulletChats(TEXT("not json"));
	EXPECT_TRUE(Overlay->GetBulletChatTable().IsEmpty());
}

// ---- Comment settings and submission

TEST_F(CommentOverlayTest, TheToggleShowsOrHidesTheCommentsAndIsRemembered)
{
	// The test depends on starting with an empty slot, since showing the player creates the save.
	EXPECT_FALSE(UGameplayStatics::DoesSaveGameExist(UBulletChatSave::SlotName, 0));
	ASSERT_TRUE(ShowPlayer());
	UCheckBox* Toggle = Cast<UCheckBox>(Control(TEXT("CheckBoxBulletChat")));
	ASSERT_NE(Toggle, nullptr);
	// First run: a new save, comments shown.
	EXPECT_TRUE(Toggle->IsChecked());
	// The tooltip names what a click will do, not the current state: it offers to turn comments
	// off while they are shown.
	EXPECT_EQ(A::GetToolTip(Toggle), TEXT("关闭弹幕"));
	EXPECT_EQ(Player->GetBulletChat()->GetRootCanvas()->GetRenderOpacity(), 1.f);
	EXPECT_EQ(UBulletChatSave::LoadFontSize(), 24);
	EXPECT_FLOAT_EQ(UBulletChatSave::LoadSpeedScale(), 1.f);
	EXPECT_EQ(A::GetText(Control(TEXT("TextLen"))), TEXT("0/100"));

	ASSERT_TRUE(A::SetChecked(Toggle, false));
	EXPECT_EQ(Player->GetBulletChat()->GetRootCanvas()->GetRenderOpacity(), 0.f);
	EXPECT_EQ(A::GetToolTip(Toggle), TEXT("开启弹幕"));
	EXPECT_FALSE(UBulletChatSave::LoadIsOpened());
	// Each setter must keep the members it doesn't set, so saving these two may not turn the
	// comments back on.
	UBulletChatSave::SaveFontSize(30);
	UBulletChatSave::SaveSpeedScale(2.f);
	EXPECT_FALSE(UBulletChatSave::LoadIsOpened()) << "the other settings leave it alone";

	// The next player starts hidden.
	UGameplayStatics::OpenLevel(Harness->GetWorld(), TEXT("Entry"));
	// The level change is carried out on the next engine tick, so a frame has to run before a new
	// player is shown.
	Frames(1, 0.f);
	ASSERT_TRUE(ShowPlayer());
	// Looked up again because Toggle belongs to the player of the previous level.
	EXPECT_FALSE(Cast<UCheckBox>(Control(TEXT("CheckBoxBulletChat")))->IsChecked());
	EXPECT_EQ(Player->GetBulletChat()->GetRootCanvas()->GetRenderOpacity(), 0.f);
	EXPECT_EQ(UBulletChatSave::LoadFontSize(), 30);
}

TEST_F(CommentOverlayTest, TheCounterLimitsCommentsToAHundredAndSubmissionHandsThemOn)
{
	// Long enough to hold the seek to 65.25 s below.
	StartVideo(120.0);
	UWidget* Box = Control(TEXT("TextBoxBulletChat"));
	UTextBlock* Counter = Cast<UTextBlock>(Control(TEXT("TextLen")));
	UWidget* Submit = Control(TEXT("BtnSubmitBulletChat"));
	// One over the limit. The box accepts the text; the counter, the disabled button and the
	// refused Enter are what enforce the limit.
	ASSERT_TRUE(A::TypeText(Box, FString::ChrN(101, TEXT('a'))));
	EXPECT_EQ(A::GetText(Counter), TEXT("101/100"));
	EXPECT_EQ(Counter->GetColorAndOpacity().GetSpecifiedColor(), FLinearColor(1, 0, 0, 1));
	EXPECT_FALSE(A::IsEnabled(Submit));
	TArray<FString> Submitted;
	Player->OnSubmitBulletChat.BindLambda([&Submitted](const FString& Url, const FString& Text, const FString& Time) { Submitted.Add(Url + TEXT("|") + Text + TEXT("|") + Time); });
	// Enter does not go through the disabled button, so the length has to be checked on this path
	// too.
	ASSERT_TRUE(A::CommitText(Box, ETextCommit::OnEnter));
	EXPECT_TRUE(Submitted.IsEmpty()) << "too long";
	ASSERT_TRUE(A::TypeText(Box, FString::ChrN(100, TEXT('a'))));
	EXPECT_EQ(A::GetText(Counter), TEXT("100/100"));
	EXPECT_EQ(Counter->GetColorAndOpacity().GetSpecifiedColor(), FLinearColor(1, 1, 1, 1));
	EXPECT_TRUE(A::IsEnabled(Submit));

	ASSERT_TRUE(A::TypeText(Box, TEXT("hello")));
	Player->GetMediaPlayer()->Seek(FTimespan::FromSeconds(65.25));
	ASSERT_TRUE(A::Click(Submit));
	ASSERT_EQ(Submitted.Num(), 1);
	// The position is under a day, so the time has no day part; 65.25 s becomes one minute, 5
	// seconds and 250 milliseconds.
	EXPECT_EQ(Submitted[0], Player->GetMediaPlayer()->GetUrl() + TEXT("|hello|00:01:05.250"));
	EXPECT_EQ(A::GetText(Box), TEXT(""));
	// Only Enter submits.
	ASSERT_TRUE(A::TypeText(Box, TEXT("again")));
	ASSERT_TRUE(A::CommitText(Box, ETextCommit::OnUserMovedFocus));
	EXPECT_EQ(Submitted.Num(), 1);

	// Nobody takes it: the text stays in the box.
	Player->OnSubmitBulletChat.Unbind();
	ASSERT_TRUE(A::Click(Submit));
	EXPECT_EQ(A::GetText(Box), TEXT("again"));
	// No video: nothing happens.
	Player->OnSubmitBulletChat.BindLambda([&Submitted](const FString&, const FString&, const FString&) { Submitted.Add(TEXT("x")); });
	Player->CloseVideo();
	ASSERT_TRUE(A::Click(Submit));
	EXPECT_EQ(Submitted.Num(), 1);
	EXPECT_EQ(A::GetText(Box), TEXT("again"));
}

TEST_F(CommentOverlayTest, ASubmittedCommentEchoedBackAppearsAtItsSecond)
{
	StartVideo(120.0);
	FString Echo;
	// Sends the submitted time and text back as a comment, which works only if the submission's
	// time format can be parsed as a comment's time.
	Player->OnSubmitBulletChat.BindLambda([&Echo](const FString& Url, const FString& Text, const FString& Time)
		{ Echo = FString::Printf(TEXT("{\"datas\": [{\"id\": 77, \"time\": \"%s\", \"bullet_chat_content\": \"%s\"}]}"), *Time, *Text); });
	Player->GetMediaPlayer()->Seek(FTimespan::FromSeconds(10.4));
	ASSERT_TRUE(A::TypeText(Control(TEXT("TextBoxBulletChat")), TEXT("echo")));
	ASSERT_TRUE(A::Click(Control(TEXT("BtnSubmitBulletChat"))));
	ASSERT_FALSE(Echo.IsEmpty());
	Player->LoadBulletChats(Echo);
	// The comment was submitted at 10.4 s and is filed under second 10. Three frames from 10.0
	// reach about 10.1 s, still inside that second.
	Player->GetMediaPlayer()->Seek(FTimespan::FromSeconds(10.0));
	Frames(3, 1.f / 30.f);
	ASSERT_EQ(Nodes().Num(), 1);
	EXPECT_EQ(Nodes()[0]->GetBulletChatData().bullet_chat_content, TEXT("echo"));
}

// A save of another kind in the comment slot.
UCLASS()
class UTestOtherSave : public USaveGame
{
	VESK_CLASS(UTestOtherSave, USaveGame)
};
IMPLEMENT_VESK_CLASS(UTestOtherSave, "/Script/VeskTutoriaTests") {}

TEST_F(CommentOverlayTest, ASlotHoldingAnotherSaveIsReplacedByANewCommentSave)
{
	ASSERT_TRUE(UGameplayStatics::SaveGameToSlot(UGameplayStatics::CreateSaveGameObject(UTestOtherSave::StaticClass()), UBulletChatSave::SlotName, 0));
	// This first read finds no comment save in the slot, so a new one with the default of shown is
	// written.
	EXPECT_TRUE(UBulletChatSave::LoadIsOpened());
	// Reads the slot directly, to prove the replacement was stored and not merely returned.
	EXPECT_NE(Cast<UBulletChatSave>(UGameplayStatics::LoadGameFromSlot(UBulletChatSave::SlotName, 0)), nullptr);
	EXPECT_EQ(UBulletChatSave::LoadFontSize(), 24);
	UBulletChatSave::SaveIsOpened(false);
	EXPECT_FALSE(UBulletChatSave::LoadIsOpened());
	EXPECT_EQ(UBulletChatSave::LoadFontSize(), 24) << "one member changes";
}
