/*
 * Follows the client from outside, once per frame, and keeps what it saw for the steps and the
 * report. Observe polls the map, messages, sentence queue, face and answer; the start of a
 * sentence comes through a delegate instead, bound in ObserveSessions. A sentence is created when
 * it appears in the queue, becomes Playing when it starts, gathers curves in ObserveFace and is
 * summed up in FinishSentence. StartQuestion opens a question, and ObserveAnswer fills it until
 * the wait step marks it finished.
 */
#include "SessionWatch.h"
#include "DriverText.h"
#include "HotUpdateWatch.h"

#include "Animation/AnimInstance.h"
#include "Automation/VeskWidgetAutomation.h"
#include "Blueprint/UserWidget.h"
#include "Blueprint/WidgetBlueprintLibrary.h"
#include "Character/MetaHumanCharacter.h"
#include "Components/PanelWidget.h"
#include "Components/RichTextBlock.h"
#include "Components/SkeletalMeshComponent.h"
#include "Components/WrapBox.h"
#include "Engine/Engine.h"
#include "Engine/World.h"
#include "Misc/Base64.h"
#include "Session/MirevoSessionManage.h"
#include "UI/Chat/UI_Chat.h"
#include "UI/Chat/UI_ChatList.h"
#include "UI/Chat/UI_ChatMain.h"
#include "UI/UI_GamePrintf.h"
#include "Windows/VeskAudioDevice.h"

#include <algorithm>
#include <cmath>

namespace ZARUDriver
{
	namespace
	{
		// "<white>LOGIN SUCCESS.</>" reads "LOGIN SUCCESS.".
		std::string WithoutStyleTags(const std::string& Text)
		{
			// A '>' outside a tag is kept as text, while a '<' that is not closed drops the rest
			// of the string.
			std::string Out;
			bool bInTag = false;
			for (char C : Text)
			{
				if (C == '<')
				{
					bInTag = true;
				}
				else if (C == '>' && bInTag)
				{
					bInTag = false;
				}
				else if (!bInTag)
				{
					Out.push_back(C);
				}
			}
			return Out;
		}

		// Message 17 names a file by the Base64 of its 8-bit path.
		std::string DecodePath(const FString& Encoded)
		{
			TArray<uint8> Bytes;
			// Empty or undecodable input gives an empty path, which is also what a sentence
			// without an answer has.
			if (Encoded.IsEmpty() || !FBase64::Decode(Encoded, Bytes))
			{
				return std::string();
			}
			return std::string(reinterpret_cast<const char*>(Bytes.GetData()), (size_t)Bytes.Num());
		}

		std::string DescribeCurve(const char* What, const FCurveSummary& Curve, bool bLoudness)
		{
			// snprintf cuts a very long curve name to fit the buffer instead of writing past it.
			char Text[300];
			std::snprintf(Text, sizeof(Text), "%s %s peak %.3f, moved %.3f", What, Curve.Name.c_str(), Curve.Peak, Curve.Moved());
			std::string Out = Text;
			if (bLoudness)
			{
				std::snprintf(Text, sizeof(Text), ", follows the loudness r=%.2f", Curve.FollowsLoudness);
				Out += Text;
			}
			return Out;
		}

		std::string DescribeLipSync(const FLipSync& LipSync, bool bLoudness)
		{
			if (!LipSync.bHasJaw && !LipSync.bHasMouth)
			{
				return "no jaw or mouth curve moved";
			}
			std::string Out;
			if (LipSync.bHasJaw)
			{
				Out = DescribeCurve("jaw", LipSync.Jaw, bLoudness);
			}
			if (LipSync.bHasMouth)
			{
				Out += (Out.empty() ? "" : "; ") + DescribeCurve("mouth", LipSync.Mouth, bLoudness);
			}
			return Out;
		}

		// Each link of the chain may be missing, for example before the character exists, and the
		// result is then null. ObserveFace treats that as the end of the playing sentence.
		UAnimInstance* FaceInstance(const FMirevoSessionManage* Manage)
		{
			AMetaHumanCharacter* Character = Manage ? Manage->GetCharacter() : nullptr;
			USkeletalMeshComponent* Face = Character ? Character->GetFace() : nullptr;
			return Face ? Face->GetAnimInstance() : nullptr;
		}
	}

	// Looked up anew on each call instead of being cached, so a screen that was closed or replaced
	// is not used by mistake. Null means there is no world or no chat screen at the top level.
	UUI_ChatMain* FSessionWatch::ChatScreen() const
	{
		UWorld* World = GEngine ? GEngine->VeskGetCurrentWorld() : nullptr;
		if (!World)
		{
			return nullptr;
		}
		TArray<UUserWidget*> Found;
		UWidgetBlueprintLibrary::GetAllWidgetsOfClass(World, Found, UUI_ChatMain::StaticClass(), true);
		return Found.Num() > 0 ? Cast<UUI_ChatMain>(Found[0]) : nullptr;
	}

	UWidget* FSessionWatch::ChatListPart(const char* Name) const
	{
		UUI_ChatMain* Screen = ChatScreen();
		return Screen && Screen->ChatList ? FVeskWidgetAutomation::FindIn(Screen->ChatList, Wide(Name)) : nullptr;
	}

	// Gives 0 both for an empty list and for a missing one; StartQuestion checks the list itself
	// to tell them apart.
	size_t FSessionWatch::BubbleCount() const
	{
		const UPanelWidget* List = Cast<UPanelWidget>(ChatListPart("ListBox"));
		return List ? (size_t)List->GetChildrenCount() : 0;
	}

	std::string FSessionWatch::NewestMessage() const
	{
		return Messages.empty() ? std::string() : Messages.back();
	}

	// The order matters for sentences: ObserveSessions creates their records and binds the start
	// delegate, and ObserveFace then measures whichever one is playing.
	void FSessionWatch::Observe(float DeltaTime)
	{
		ObserveMap();
		FHotUpdateWatch::Get().Observe();
		for (const std::string& Line : FHotUpdateWatch::Get().TakeLines())
		{
			Console.Line(Line);
		}
		ObserveMessages();
		ObserveSessions();
		ObserveFace(DeltaTime);
		ObserveAnswer();
	}

	// MapName is empty while there is no world, as between two maps. That change is stored but not
	// printed, and RunLogin does not take it for a new map.
	void FSessionWatch::ObserveMap()
	{
		UWorld* World = GEngine ? GEngine->VeskGetCurrentWorld() : nullptr;
		const std::string Name = World ? Utf8(World->GetMapName()) : std::string();
		if (Name != MapName)
		{
			MapName = Name;
			if (!Name.empty())
			{
				Console.Line("  [map " + Name + "]");
			}
		}
	}

	void FSessionWatch::ObserveMessages()
	{
		UWorld* World = GEngine ? GEngine->VeskGetCurrentWorld() : nullptr;
		std::set<const void*> Now;
		if (World)
		{
			TArray<UUserWidget*> Found;
			UWidgetBlueprintLibrary::GetAllWidgetsOfClass(World, Found, UUI_GamePrintf::StaticClass(), true);
			for (UUserWidget* Widget : Found)
			{
				const UUI_GamePrintf* Message = Cast<UUI_GamePrintf>(Widget);
				const URichTextBlock* Block = Message ? Message->GetTextBlock() : nullptr;
				if (!Block)
				{
					continue;
				}
				// Now holds the widgets present in this frame. A message shown for 100 frames is
				// therefore recorded once, on the first.
				Now.insert(Message);
				if (!SeenMessages.count(Message))
				{
					const std::string Text = WithoutStyleTags(Utf8(Block->GetText().ToString()));
					Messages.push_back(Text);
					Console.Line("  [on screen] " + Text);
				}
			}
		}
		// Replaced, not added to: a widget that left the screen is forgotten, so a later one at
		// the same address counts as a new message.
		SeenMessages = std::move(Now);
	}

	// Creates the record when the index is new, so a caller that needs to know whether it existed
	// has to ask before calling this.
	FSentence& FSessionWatch::SentenceAt(int Index)
	{
		FSentence& Sentence = Sentences[Index];
		Sentence.Index = Index;
		return Sentence;
	}

	void FSessionWatch::ObserveSessions()
	{
		UUI_ChatMain* Screen = ChatScreen();
		const TSharedPtr<FMirevoSessionManage> Manage = Screen ? Screen->GetSessionManage() : nullptr;
		if (!Manage)
		{
			return;
		}
		// The last valid handle is kept in LastServer after the screen and its manager are gone,
		// which lets the report still name the process.
		if (Manage->ServerProcess.IsValid())
		{
			if (!LastServer)
			{
				LastServer = std::make_unique<FServerWatch>();
			}
			LastServer->Process = Manage->ServerProcess;
			LastServer->ProcessId = Manage->ServerProcessId;
		}
		// The handler is added when the manager differs from the last one bound. Adding it on each
		// frame would run it many times for one sentence and fill PlayOrder with repeats.
		if (BoundManage != Manage.Get())
		{
			BoundManage = Manage.Get();
			Manage->OnSentenceStarted.AddLambda([this](const FMirevoSession& Session) { OnSentenceStarted(Session); });
		}
		std::set<int> Live;
		for (const TPair<int32, FMirevoSession>& Pair : Manage->Sessions)
		{
			const FMirevoSession& Session = Pair.Value;
			Live.insert(Pair.Key);
			// Has to be worked out before SentenceAt, which inserts the index and would make it
			// look known.
			const bool bNew = !Sentences.count(Pair.Key);
			FSentence& Sentence = SentenceAt(Pair.Key);
			if (bNew)
			{
				Sentence.Text = Utf8(Session.Content);
			}
			// The queue entry exists before its sound does; a filled Audio field is the sign that
			// the answer came. The paths are decoded once, at that moment.
			if (!Sentence.bAnswered && !Session.Audio.IsEmpty())
			{
				Sentence.bAnswered = true;
				Sentence.Wav = DecodePath(Session.Audio);
				Sentence.Json = DecodePath(Session.BlendShape);
			}
		}
		// A sentence that left the queue without starting was dropped (failed or timed out).
		for (auto& [Index, Sentence] : Sentences)
		{
			if (!Sentence.bStarted && !Sentence.bDropped && !Live.count(Index))
			{
				Sentence.bDropped = true;
				Console.Line("  sentence " + std::to_string(Index) + " was not spoken (no sound and curves came for it)");
			}
		}
	}

	// Called by the session manager between or during frames, not by Observe. It sets all fields
	// ObserveSessions may have missed, for a sentence that starts before a poll has seen it queued
	// or answered.
	void FSessionWatch::OnSentenceStarted(const FMirevoSession& Session)
	{
		// If the next sentence starts before ObserveFace noticed the end of the last, that one is
		// summed up here, before Playing moves on.
		if (Playing >= 0)
		{
			FinishSentence(SentenceAt(Playing));
		}
		FSentence& Sentence = SentenceAt(Session.Index);
		if (Sentence.Text.empty())
		{
			Sentence.Text = Utf8(Session.Content);
		}
		Sentence.bAnswered = true;
		Sentence.Wav = DecodePath(Session.Audio);
		Sentence.Json = DecodePath(Session.BlendShape);
		Sentence.bStarted = true;
		Sentence.bDropped = false;
		Sentence.Animation = Session.Animation;
		// The size before the insertion is the position, so the first sentence played gets 0.
		Sentence.PlayPosition = (int)PlayOrder.size();
		PlayOrder.push_back(Session.Index);
		Playing = Session.Index;
		Console.Line("  >> sentence " + std::to_string(Session.Index) + " plays: " + Quoted(Sentence.Text));
	}

	// Can be reached from the start of the next sentence and from ObserveFace; bFinished makes a
	// second call do nothing, so the summary is printed once.
	void FSessionWatch::FinishSentence(FSentence& Sentence)
	{
		if (Sentence.bFinished)
		{
			return;
		}
		Sentence.bFinished = true;
		if (Playing == Sentence.Index)
		{
			Playing = -1;
		}
		// A curve held at one value (a closed lip, say) is no movement: the
		// curve that changed most stands for the face.
		for (const auto& [Name, Range] : Sentence.CurveRanges)
		{
			const float Moved = Range.second - Range.first;
			if (Moved > Sentence.PeakRange)
			{
				Sentence.PeakRange = Moved;
				Sentence.PeakCurve = Name;
				// The peak is the end of the range farther from zero, with its sign. A curve
				// running from -0.5 to 0.2 moved 0.7 and peaks at -0.5; on a tie the upper end is
				// taken.
				Sentence.PeakValue = std::fabs(Range.second) >= std::fabs(Range.first) ? Range.second : Range.first;
			}
		}
		// Lip sync is the jaw and the mouth following the voice: their peak,
		// how far they moved and how closely they followed the WAV's loudness.
		Sentence.Loudness = FLoudness::FromWavFile(Sentence.Wav, LoudnessStep);
		Sentence.LipSync = Sentence.Face.Summarise(Sentence.Loudness);
		Console.Line("     sentence " + std::to_string(Sentence.Index) + " done after " + Seconds(Sentence.PlaySeconds) + " s: " + DescribeLipSync(Sentence.LipSync, !Sentence.Loudness.Rms.empty()));
	}

	// Samples the face while it plays the current sentence's animation, one row of curve values
	// per frame. A sentence that has started but is not yet on the face is left waiting, with no
	// time counted.
	void FSessionWatch::ObserveFace(float DeltaTime)
	{
		if (Playing < 0)
		{
			return;
		}
		FSentence& Sentence = SentenceAt(Playing);
		UUI_ChatMain* Screen = ChatScreen();
		const TSharedPtr<FMirevoSessionManage> Manage = Screen ? Screen->GetSessionManage() : nullptr;
		UAnimInstance* Face = FaceInstance(Manage.Get());
		// The animation is compared by address alone, so another sequence on the face does not
		// count as this sentence.
		const bool bPlaying = Face && Sentence.Animation && (const void*)Face->VeskGetPlayingSequence() == Sentence.Animation;
		if (!bPlaying)
		{
			// The face picks the sequence up at its next update; once it played and stopped, the sentence is over.
			if (Sentence.bSeenPlaying || !Face)
			{
				FinishSentence(Sentence);
			}
			return;
		}
		Sentence.bSeenPlaying = true;
		Sentence.PlaySeconds += DeltaTime;
		std::vector<std::pair<std::string, float>> Row;
		for (const TPair<FName, float>& Curve : Face->VeskGetCurveValues())
		{
			Row.emplace_back(Utf8(Curve.Key.ToString()), Curve.Value);
			// emplace changes nothing when the name is already there, so the first value sets both
			// ends and later ones widen them: 0.2, 0.5, 0.1 give 0.1 to 0.5.
			const auto Inserted = Sentence.CurveRanges.emplace(Row.back().first, std::make_pair(Curve.Value, Curve.Value));
			std::pair<float, float>& Range = Inserted.first->second;
			Range.first = std::min(Range.first, Curve.Value);
			Range.second = std::max(Range.second, Curve.Value);
		}
		Sentence.Face.Add(Face->VeskGetPlayTime(), Row);
	}

	// Compares the answer bubble with the text seen last and records the difference as a piece. A
	// missing list or bubble is no error, because the answer may not have been created yet.
	void FSessionWatch::ObserveAnswer()
	{
		if (Questions.empty() || Questions.back().bFinished)
		{
			return;
		}
		FQuestion& Question = Questions.back();
		const UPanelWidget* List = Cast<UPanelWidget>(ChatListPart("ListBox"));
		const int32 At = List && Question.QuestionBubble ? List->GetChildIndex(Question.QuestionBubble) : INDEX_NONE;
		if (At == INDEX_NONE)
		{
			return;
		}
		// The answer bubble follows its question; further bubbles carry errors of the same answer.
		const UUI_Chat* Answer = At + 1 < List->GetChildrenCount() ? Cast<UUI_Chat>(List->GetChildAt(At + 1)) : nullptr;
		if (!Answer)
		{
			return;
		}
		const std::string Text = Utf8(Answer->GetContentString());
		if (Text != Question.Shown)
		{
			// When "Hel" becomes "Hello" the piece is "lo". When the text was replaced, say by
			// "Sorry", the whole new text is the piece and the printed stream is ended first.
			const bool bGrew = Text.compare(0, Question.Shown.size(), Question.Shown) == 0;
			const std::string Piece = bGrew ? Text.substr(Question.Shown.size()) : Text;
			if (!bGrew)
			{
				Console.EndStream();
			}
			Question.Pieces.push_back(Piece);
			Question.Shown = Text;
			Console.Stream("  streaming: ", OneLine(Piece));
		}
		Question.Pictures = Answer->ImageList ? Answer->ImageList->GetChildrenCount() : 0;
		// Rebuilt on each look, since the same bubbles are read again and appending would repeat
		// them.
		Question.Extra.clear();
		for (int32 i = At + 2; i < List->GetChildrenCount(); ++i)
		{
			if (const UUI_Chat* More = Cast<UUI_Chat>(List->GetChildAt(i)))
			{
				Question.Extra.push_back(Utf8(More->GetContentString()));
			}
		}
	}

	// True when nothing is queued, the character is not speaking and no sentence is being
	// measured. The queue alone is not enough, because a sentence can have left it and still be
	// playing.
	bool FSessionWatch::SentencesSettled() const
	{
		UUI_ChatMain* Screen = ChatScreen();
		const TSharedPtr<FMirevoSessionManage> Manage = Screen ? Screen->GetSessionManage() : nullptr;
		if (Manage && !Manage->Sessions.IsEmpty())
		{
			return false;
		}
		AMetaHumanCharacter* Character = Manage ? Manage->GetCharacter() : nullptr;
		if (Character && Character->SpeakingTimer.IsSpeaking())
		{
			return false;
		}
		if (Playing >= 0)
		{
			return false;
		}
		// On the null device the played sounds must also have caught up with the started
		// sentences: with 3 started and 2 played, the wait goes on.
		if (FVeskAudioDevice::IsPlayingOnNullDevice())
		{
			int32 Started = 0;
			for (const auto& [Index, Sentence] : Sentences)
			{
				Started += Sentence.bStarted ? 1 : 0;
			}
			if (FVeskAudioDevice::GetPlayed().Num() < Started)
			{
				return false;
			}
		}
		return true;
	}

	// Call right after sending: a question counts as sent when the screen has become busy and the
	// list has grown past BubblesBefore. Otherwise nothing is recorded and the caller reports the
	// failure.
	bool FSessionWatch::StartQuestion(const std::string& Command, const std::string& Text, size_t BubblesBefore, const std::string& Voice, const std::string& Recognised)
	{
		UUI_ChatMain* Screen = ChatScreen();
		UPanelWidget* List = Cast<UPanelWidget>(ChatListPart("ListBox"));
		if (!Screen || !List || Screen->IsReadyToSend() || (size_t)List->GetChildrenCount() <= BubblesBefore)
		{
			return false;
		}
		FQuestion Question;
		Question.Command = Command;
		Question.Text = Text;
		Question.Voice = Voice;
		Question.Recognised = Recognised;
		// With 4 bubbles before, child 4 is the question. ObserveAnswer later finds the answer
		// from this bubble's place in the list.
		Question.QuestionBubble = Cast<UUI_Chat>(List->GetChildAt((int32)BubblesBefore));
		Questions.push_back(Question);
		return true;
	}
}
