// Sentences cut from growing answers, the message 16 each new one sends over a
// real loopback link, results out of order, the 30 s head drop and playback
// one sentence after another on the character's face.
#include "SessionTestSupport.h"

#include "Animation/AnimSequence.h"
#include "VisemeSDKBoneCompressionCodec.h"
#include "Character/MetaHumanAnimInstance.h"
#include "Character/MetaHumanCharacter.h"
#include "Engine/World.h"
#include "Misc/Base64.h"
#include "MirevoCommon.h"
#include "Session/MirevoSessionManage.h"
#include "Settings/ZARUSettings.h"
#include "UObject/GarbageCollection.h"
#include "Windows/VeskAudioDevice.h"
#include "ZARU.h"

#include "Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
	// Copies the texts into standard strings so that whole lists can be compared in one EXPECT_EQ.
	// Empty sentences stay in, since several tests depend on seeing them.
	std::vector<std::u16string> Contents(const TArray<FDialogueContent>& Entries)
	{
		std::vector<std::u16string> Out;
		for (const FDialogueContent& Entry : Entries)
		{
			Out.emplace_back(*Entry.Content);
		}
		return Out;
	}

	struct FSplitCase
	{
		const TCHAR* Text;
		std::vector<std::u16string> Sentences;
	};
}

TEST(ZARUSentences, CutBeforeEveryMarkDroppingItAndTheUnclosedRest)
{
	// A sentence is the text since the previous mark, its leading space included. "Hello, world.
	// How" gives "Hello" and " world", while "How" has no mark after it and is left out. In
	// "Yes!!" the second mark closes an empty sentence, which still counts as an entry.
	const FSplitCase Cases[] = {
		{TEXT(""), {}},
		{TEXT("no mark at all"), {}},
		{TEXT("Hello, world. How"), {u"Hello", u" world"}},
		{TEXT("Yes!!"), {u"Yes", u""}},
		{TEXT("a;b:c?d!e,f.g"), {u"a", u"b", u"c", u"d", u"e", u"f"}},
		// The six wide marks, and wide text that is no mark.
		{TEXT("你好！我们，是：朋友；对吗？好。尾"), {u"你好", u"我们", u"是", u"朋友", u"对吗", u"好"}},
		// Marks that look alike but are none: hyphen, apostrophe, ideographic comma, full-width period U+FF0E.
		{TEXT("it's well-known、yes．no."), {u"it's well-known、yes．no"}},
		{TEXT("x."), {u"x"}},
		{TEXT(" . "), {u" "}},
	};
	for (const FSplitCase& Case : Cases)
	{
		EXPECT_EQ(Contents(FMirevoSessionManage::SplitSentences(Case.Text)), Case.Sentences) << TCHAR_TO_UTF8(Case.Text);
	}
}

TEST(ZARUSentences, DiffHoldsBackTheLastSentenceUntilTheAnswerIsComplete)
{
	struct FStep
	{
		const TCHAR* Text;
		bool bFinal;
		// Positions in the spoken list of the sentences this step added, not positions in the
		// split text.
		std::vector<int32> Taken;
		std::vector<std::u16string> SpokenAfter;
	};
	// One spoken list runs through the steps, so their order matters. Step two splits into "Hello"
	// and " world" but holds back " world", because more text may follow. The final step finds
	// "Hello" already spoken and takes entries 1 and 2.
	const FStep Steps[] = {
		{TEXT("Hello, wor"), false, {}, {}},
		{TEXT("Hello, world. How"), false, {0}, {u"Hello"}},
		{TEXT("Hello, world. How are you?"), true, {1, 2}, {u"Hello", u" world", u" How are you"}},
		// A repeat of the complete answer takes nothing.
		{TEXT("Hello, world. How are you?"), true, {}, {u"Hello", u" world", u" How are you"}},
	};
	TArray<FDialogueContent> Spoken;
	for (const FStep& Step : Steps)
	{
		const TArray<int32> Taken = FMirevoSessionManage::DiffSentences(Spoken, FMirevoSessionManage::SplitSentences(Step.Text), Step.bFinal);
		EXPECT_EQ(std::vector<int32>(Taken.begin(), Taken.end()), Step.Taken) << TCHAR_TO_UTF8(Step.Text);
		EXPECT_EQ(Contents(Spoken), Step.SpokenAfter) << TCHAR_TO_UTF8(Step.Text);
	}

	// Only ASCII case may differ for a sentence to count as spoken.
	TArray<FDialogueContent> Case = {FDialogueContent(TEXT("HELLO")), FDialogueContent(TEXT("ÄPFEL"))};
	// "hello" matches "HELLO" and is not taken. "äpfel" differs from "ÄPFEL" in a letter outside
	// ASCII, so it counts as new and is appended behind the two existing entries, at index 2.
	const TArray<int32> Taken = FMirevoSessionManage::DiffSentences(Case, FMirevoSessionManage::SplitSentences(TEXT("hello.äpfel.")), true);
	EXPECT_EQ(std::vector<int32>(Taken.begin(), Taken.end()), std::vector<int32>({2}));
	EXPECT_EQ(Contents(Case).back(), u"äpfel");
}

TEST(ZARUSentences, AStreamScanningOnlyEachPieceTakesWhatSplittingTheWholeTextTakes)
{
	// Answers cut into pieces of every size from 1 to 7 characters, a last
	// call with the complete answer, and a spoken list changed behind the
	// stream's back halfway (from then on it is compared whole).
	const TCHAR* Answers[] = {
		TEXT("Hello, world. How are you?"),
		TEXT("Yes!!No... maybe; fine: ok"),
		TEXT("你好！我们，是：朋友；对吗？好。尾"),
		TEXT("no mark at all"),
		TEXT(".,.,"),
		TEXT(""),
	};
	for (const TCHAR* Answer : Answers)
	{
		const FString Text(Answer);
		for (int32 Size = 1; Size <= 7; ++Size)
		{
			for (const bool bMeddle : {false, true})
			{
				TArray<FDialogueContent> Whole, Streamed;
				FMirevoSentenceStream Stream;
				Stream.Restart(FString(), true);
				// The bound includes Text.Len() so that exactly one call is final, even for the
				// empty answer. A text of 14 characters in pieces of 7 gets calls at 0, 7 and 14,
				// and the last one brings an empty piece with bFinal set.
				for (int32 Start = 0; Start <= Text.Len(); Start += Size)
				{
					const bool bFinal = Start + Size > Text.Len();
					const FString Piece = Text.Mid(Start, Size);
					// The foreign entry goes into both lists before the second piece, so they stay
					// comparable while the stream's own idea of what was spoken no longer fits. An
					// answer shorter than the piece size ends before this point.
					if (bMeddle && Start == Size)
					{
						Whole.Add(FDialogueContent(TEXT("other")));
						Streamed.Add(FDialogueContent(TEXT("other")));
					}
					// The reference result splits the entire prefix again on every call. The
					// stream below gets only the new piece and must still take the same indices.
					const TArray<int32> Expected = FMirevoSessionManage::DiffSentences(Whole, FMirevoSessionManage::SplitSentences(Text.Left(Start + Size)), bFinal);
					Stream.Append(Piece);
					const TArray<int32> Taken = FMirevoSessionManage::TakeSentences(Stream, Streamed, bFinal);
					const std::string Where = std::string(TCHAR_TO_UTF8(Answer)) + " size " + std::to_string(Size) + " at " + std::to_string(Start) + (bMeddle ? " meddled" : "");
					// Fatal on the first mismatch, because both lists feed the next round and one
					// difference would cause a string of later ones.
					ASSERT_EQ(std::vector<int32>(Taken.begin(), Taken.end()), std::vector<int32>(Expected.begin(), Expected.end())) << Where;
					ASSERT_EQ(Contents(Streamed), Contents(Whole)) << Where;
				}
				EXPECT_EQ(Stream.GetText(), Text);
			}
		}
	}
}

namespace
{
	// Links a real session manager to the local peer and reads back what it sent. Project is
	// declared before Peer, so the project folder and the fresh net configuration are in place
	// when the peer starts listening, and they outlast it on the way down. TearDown closes the
	// manager before either member is destroyed.
	class ZARUSessionQueue : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Settings = GetZARUSettings();
			ASSERT_NE(Settings, nullptr);
			// Both settings are saved before they are changed, and TearDown puts them back, so one
			// test's choice does not carry over into the next.
			SavedSpeaking = Settings->bPlaySpeaking;
			SavedTeller = Settings->Teller;
			Settings->bPlaySpeaking = true;
			Settings->Teller = TEXT("zhimiao_emo");
			Manager = MakeShared<FMirevoSessionManage>();
		}
		void TearDown() override
		{
			if (Manager)
			{
				Manager->Close();
			}
			Manager.Reset();
			Settings->bPlaySpeaking = SavedSpeaking;
			Settings->Teller = SavedTeller;
		}
		// Waits for both ends: the manager must report the link, and the peer's controller must
		// have announced itself. The ASSERT leaves only this helper, so a caller runs on after a
		// failed link.
		void Link()
		{
			Manager->Connect((uint32)Peer.Port);
			ASSERT_TRUE(PumpUntil([this] { Pump(); }, [this] { return Manager->IsLinked() && UTestLocalPeerController::Current() != nullptr; }));
		}
		void Pump()
		{
			Peer.Tick(0.01f);
			// The qualified name selects the Tick of FLocalSessionManage even where a derived
			// class has its own. Pumping messages therefore uses the plain link tick, whereas
			// Frame in the playback fixture calls the manager's full Tick.
			Manager->FLocalSessionManage::Tick(0.01f);
		}
		// The message-16 sentences the peer has got, in order.
		std::vector<std::pair<int32, std::u16string>> Requests(size_t Expected)
		{
			// The result of the wait is ignored on purpose: after a timeout the messages received
			// so far are returned, and the caller's comparison shows what is missing.
			PumpUntil([this] { Pump(); }, [&] { return Count(VP_RecognitionSynthesisRequests) >= Expected; });
			std::vector<std::pair<int32, std::u16string>> Out;
			for (FPeerMessage& Message : UTestLocalPeerController::Received())
			{
				if (Message.Number != VP_RecognitionSynthesisRequests)
				{
					continue;
				}
				// The recorded bytes begin with the head, so it has to be read off first. The
				// three parameters follow in the order they were written: index, content, teller.
				FVeskIOStream Stream(Message.Bytes);
				ProtocolHead Head;
				int32 Index = -1;
				FString Content, Teller;
				Stream >> Head >> Index >> Content >> Teller;
				EXPECT_EQ(Head.ParamNum, 3);
				EXPECT_EQ(Teller, TEXT("zhimiao_emo"));
				Out.emplace_back(Index, std::u16string(*Content));
			}
			return Out;
		}
		size_t Count(uint32 Number) const
		{
			size_t N = 0;
			for (const FPeerMessage& Message : UTestLocalPeerController::Received())
			{
				N += Message.Number == Number ? 1 : 0;
			}
			return N;
		}

		// The order of these members matters: they are built from the top and destroyed from the
		// bottom.
		FSessionTestProject Project;
		FLocalPeer Peer;
		UZARUSettings* Settings = nullptr;
		bool SavedSpeaking = true;
		FString SavedTeller;
		TSharedPtr<FMirevoSessionManage> Manager;
	};
}

TEST_F(ZARUSessionQueue, StreamedPiecesSendEachNewSentenceOnceUnderTheNextIndex)
{
	Link();
	TArray<FDialogueContent> Spoken;
	// Speak is given the whole answer so far each time. The first text holds one cut sentence,
	// which is held back, so nothing is sent. The second sends "Hello" as 0, and the final one
	// sends the other two as 1 and 2.
	Manager->Speak(TEXT("Hello, wor"), Spoken, false);
	Manager->Speak(TEXT("Hello, world. How"), Spoken, false);
	Manager->Speak(TEXT("Hello, world. How are you?"), Spoken, true);
	// The next answer continues the numbering; its empty sentence takes no index.
	TArray<FDialogueContent> Second;
	Manager->Speak(TEXT("Yes!!"), Second, true);
	// "A" has no mark, so even a final call gets no sentence from it and uses up no index. That is
	// why "B" is sent as 4.
	Manager->Speak(TEXT("A"), Second, true);
	Manager->Speak(TEXT("B."), Second, true);
	const std::vector<std::pair<int32, std::u16string>> Expected = {{0, u"Hello"}, {1, u" world"}, {2, u" How are you"}, {3, u"Yes"}, {4, u"B"}};
	EXPECT_EQ(Requests(5), Expected);
	EXPECT_EQ(Manager->NextIndex, 5);
	// No result has come back, so the five sent sentences still wait as sessions.
	EXPECT_EQ(Manager->Sessions.Num(), 5);
	EXPECT_EQ(Contents(Second), std::vector<std::u16string>({u"Yes", u"", u"B"}));
}

TEST_F(ZARUSessionQueue, PiecesOfAStreamSendTheMessagesTheWholeTextWouldSend)
{
	Link();
	// Speaking is off for the first pieces: once on, what came before is taken as the whole text would be.
	Settings->bPlaySpeaking = false;
	TArray<FDialogueContent> Spoken;
	FMirevoSentenceStream Stream;
	// With speaking off the piece is still added to the stream's text, but no sentence is taken
	// from it.
	Manager->SpeakPiece(TEXT("One. Tw"), Stream, Spoken, false);
	EXPECT_TRUE(Spoken.IsEmpty());
	Settings->bPlaySpeaking = true;
	// "o! Thr" completes " Two" but holds it back and sends "One". "ee" adds no mark. "?!" closes
	// " Three" and an empty sentence; the empty one is now the last and is held back, so " Two"
	// and " Three" go out. " Four" changes nothing.
	for (const TCHAR* Piece : {TEXT("o! Thr"), TEXT("ee"), TEXT("?!"), TEXT(" Four")})
	{
		Manager->SpeakPiece(Piece, Stream, Spoken, false);
	}
	// The final call takes the empty sentence and " Four five". The empty one enters the spoken
	// list without a message, so " Four five" gets index 3.
	Manager->SpeakPiece(TEXT(" five."), Stream, Spoken, true);
	const std::vector<std::pair<int32, std::u16string>> Expected = {{0, u"One"}, {1, u" Two"}, {2, u" Three"}, {3, u" Four five"}};
	EXPECT_EQ(Requests(4), Expected);
	EXPECT_EQ(Contents(Spoken), std::vector<std::u16string>({u"One", u" Two", u" Three", u"", u" Four five"}));
	EXPECT_EQ(Stream.GetText(), TEXT("One. Two! Three?! Four five."));
}

TEST_F(ZARUSessionQueue, NothingIsQueuedWithSpeakingOffOrWithoutALink)
{
	TArray<FDialogueContent> Spoken;
	// No link: the sentence is handed over but no session waits for an answer that cannot come.
	Manager->Speak(TEXT("Unsent."), Spoken, true);
	// The sentence counts as spoken although nothing was sent, so the same answer would not offer
	// it again. The index stays unused for the first sentence that is really sent.
	EXPECT_EQ(Spoken.Num(), 1);
	EXPECT_EQ(Manager->Sessions.Num(), 0);
	EXPECT_EQ(Manager->NextIndex, 0);

	Link();
	Settings->bPlaySpeaking = false;
	TArray<FDialogueContent> Off;
	Manager->Speak(TEXT("Quiet. Please."), Off, true);
	Manager->SpeakSentences({TEXT("Quiet")}, Off, true);
	EXPECT_TRUE(Off.IsEmpty());
	EXPECT_EQ(Manager->Sessions.Num(), 0);

	Settings->bPlaySpeaking = true;
	// Off is still empty because nothing was taken while speaking was off. The empty middle
	// sentence gets no index, so "Two" follows "One" directly as 1.
	Manager->SpeakSentences({TEXT("One"), TEXT(""), TEXT("Two")}, Off, true);
	EXPECT_EQ(Requests(2), (std::vector<std::pair<int32, std::u16string>>{{0, u"One"}, {1, u"Two"}}));

	// A replaced link keeps the sessions whose answers would have come on it:
	// they are sent again once the next server accepts the speech keys.
	Manager->Connect((uint32)Peer.Port);
	ASSERT_EQ(Manager->Sessions.Num(), 2);
	EXPECT_TRUE(Manager->Sessions[0].bResend);
	EXPECT_TRUE(Manager->Sessions[1].bResend);
}

namespace
{
	// The character, a real face and the local server's result folders in one project.
	class ZARUSessionPlayback : public ZARUSessionQueue
	{
	protected:
		void SetUp() override
		{
			// Has to be set before the engine starts and any sound is played. The list of played
			// sounds is static and may hold entries of an earlier test, so it is cleared as well.
			setenv("VESK_AUDIO_DEVICE", "null", 1);
			FVeskAudioDevice::ClearPlayed();
			Harness = MakeUnique<FVeskEngineTestHarness>(Project.Get(), TEXT("-Map=/Game/Maps/TestHallMap"));
			ASSERT_TRUE(Harness->Start());
			Harness->Frame(TestFrame);
			ZARUSessionQueue::SetUp();
			Character = Harness->GetWorld()->SpawnActor<AMetaHumanCharacter>();
			ASSERT_NE(Character, nullptr);
			Character->SetCharacterID(0);
			USkeletalMeshComponent* Face = Character->GetFace();
			// If the face does not already run a UMetaHumanFaceAnimInstance, the class is set
			// here. The instance is fetched again afterwards, since setting the class replaces it.
			if (!Cast<UMetaHumanFaceAnimInstance>(Face->GetAnimInstance()))
			{
				Face->SetAnimInstanceClass(UMetaHumanFaceAnimInstance::StaticClass());
			}
			FaceInstance = Cast<UMetaHumanFaceAnimInstance>(Face->GetAnimInstance());
			ASSERT_NE(FaceInstance, nullptr);
			Manager->SetCharacter(Character);
		}
		void TearDown() override
		{
			// Taken down from the user to the used: sound first, then the manager that was given
			// the character, then the engine whose world holds that character.
			AMetaHumanCharacter::StopAudio();
			ZARUSessionQueue::TearDown();
			Harness.Reset();
			unsetenv("VESK_AUDIO_DEVICE");
		}
		// Files as the local server writes them; Frames frames at 25 fps.
		// With bBones the neck and both eyes turn, under the service's bone names.
		FString WriteResult(const FString& Name, int32 Frames, const FString& Folder = TEXT("BlendShape/Local"), bool bBones = false)
		{
			std::string Json = std::string("{\"fps\":25,\"blendShapesNames\":[\"CTRL_expressions_jawOpen\"],\"bonesNames\":")
				+ (bBones ? "[\"head01_bind\",\"r_eye_bind\",\"l_eye_bind\"]" : "[]") + ",\"frames\":[";
			// One Euler triple per name in bonesNames, in the same order. The values are equal in
			// every frame, so the pose does not depend on the time at which it is sampled.
			const std::string Bones = bBones ? "{\"eul\":[1,2,3]},{\"eul\":[0,5,0]},{\"eul\":[0,-5,0]}" : "";
			for (int32 i = 0; i < Frames; ++i)
			{
				Json += i ? "," : "";
				Json += "{\"timesec\":";
				Json += std::to_string(i / 25.0);
				Json += ",\"blendshapes\":[";
				// The jaw weight alternates between 10 and 80, so neighbouring frames differ.
				Json += std::to_string(i % 2 ? 80 : 10);
				Json += "],\"bones\":[";
				Json += Bones;
				Json += "]}";
			}
			Json += "]}";
			const FString Relative = TEXT("Saved/") + Folder + TEXT("/") + Name + TEXT(".json");
			Project.WriteFile(Relative, Json);
			// The manager expects the full path in Base64, as in a server's answer. Folder lets a
			// test place a valid file where it must not be accepted.
			return FBase64::Encode(Project.Get() + Relative);
		}
		// The header parts are built with explicit lengths because they contain zero bytes, at
		// which a plain literal would be cut short. The samples are 0x80, the midpoint of unsigned
		// 8-bit audio and therefore silence.
		FString WriteSound(const FString& Name)
		{
			// 8 kHz, 8-bit mono, 0.01 s.
			std::string Wav = std::string("RIFF") + std::string("\x6c\x00\x00\x00", 4) + "WAVEfmt " +
				std::string("\x10\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00\x40\x1f\x00\x00\x01\x00\x08\x00", 20) + "data" + std::string("\x50\x00\x00\x00", 4) + std::string(80, '\x80');
			const FString Relative = TEXT("Saved/Sound/Local/") + Name + TEXT(".wav");
			Project.WriteFile(Relative, Wav);
			return FBase64::Encode(Project.Get() + Relative);
		}
		void Result(int32 Index, const FString& Audio, const FString& Json, uint8 Code = 0)
		{
			// Hands the result straight to the manager instead of sending it over the link, so a
			// test decides the exact order of arrival.
			Manager->OnSpeechResult(Index, Audio, Json, Code);
		}
		void Queue(int32 Count)
		{
			// The link must come first, because without one no session is kept. A fresh manager
			// numbers from 0, so the sessions have the keys 0 to Count - 1. The final flag keeps
			// the last sentence from being held back.
			Link();
			TArray<FString> Sentences;
			for (int32 i = 0; i < Count; ++i)
			{
				Sentences.Add(FString::Printf(TEXT("Sentence %i"), i));
			}
			TArray<FDialogueContent> Spoken;
			Manager->SpeakSentences(Sentences, Spoken, true);
			ASSERT_EQ(Manager->Sessions.Num(), Count);
		}
		// One frame of the chat screen: the manager, then the world.
		void Frame(float DeltaTime)
		{
			// The manager starts a sentence and the world's tick then takes DeltaTime off it
			// within the same frame. The frame counts in the tests below rest on this order.
			Manager->Tick(DeltaTime);
			Harness->Frame(DeltaTime);
		}

		TUniquePtr<FVeskEngineTestHarness> Harness;
		AMetaHumanCharacter* Character = nullptr;
		UMetaHumanFaceAnimInstance* FaceInstance = nullptr;
	};
}

TEST_F(ZARUSessionPlayback, ResultsOutOfOrderPlayStrictlyByIndexOneAtATime)
{
	Queue(3);
	Result(2, WriteSound(TEXT("c")), WriteResult(TEXT("c"), 10));
	Frame(TestFrame);
	// Sentence 2 is ready, but the head of the queue is 0 and has no result yet, so nothing may
	// start.
	EXPECT_FALSE(Character->SpeakingTimer.IsSpeaking());
	Result(0, WriteSound(TEXT("a")), WriteResult(TEXT("a"), 25)); // 1 s
	Result(1, WriteSound(TEXT("b")), WriteResult(TEXT("b"), 1));
	ASSERT_TRUE(Manager->Sessions[0].IsComplete());
	UAnimSequence* First = Manager->Sessions[0].Animation;
	ASSERT_NE(First, nullptr);
	// Rooting protects the sequence from garbage collection while it waits in the queue. It ends
	// when the sentence starts and the face instance holds the reference.
	EXPECT_TRUE(First->IsRooted());
	EXPECT_FLOAT_EQ(First->GetPlayLength(), 1.0f);

	Frame(TestFrame);
	EXPECT_TRUE(Character->SpeakingTimer.IsSpeaking());
	EXPECT_EQ(FaceInstance->AnimationCache, First);
	EXPECT_TRUE(FaceInstance->bPlayAnimationCache);
	EXPECT_FALSE(Manager->Sessions.Contains(0));
	// The face instance's reference keeps the played sequence alive.
	EXPECT_FALSE(First->IsRooted());
	CollectGarbage();
	EXPECT_EQ(FaceInstance->AnimationCache, First);

	// 1 s of ticks, the starting frame's included: speaking through three quarters, done at the fourth.
	for (int32 i = 0; i < 2; ++i)
	{
		Frame(TestFrame);
		EXPECT_TRUE(Character->SpeakingTimer.IsSpeaking()) << i;
	}
	Frame(TestFrame);
	EXPECT_FALSE(Character->SpeakingTimer.IsSpeaking());
	EXPECT_EQ(FaceInstance->AnimationCache, nullptr);
	EXPECT_FALSE(FaceInstance->bPlayAnimationCache);
	// Sentence 1 (0.04 s) plays and ends within the next frame; then sentence 2 (0.4 s).
	Frame(TestFrame);
	EXPECT_FALSE(Manager->Sessions.Contains(1));
	EXPECT_FALSE(Character->SpeakingTimer.IsSpeaking());
	// Ten frames at 25 fps last 0.4 s. This frame takes off 0.25 s and leaves 0.15 s, so the
	// sentence still speaks here and ends in the following frame.
	Frame(TestFrame);
	EXPECT_TRUE(Manager->Sessions.IsEmpty());
	EXPECT_TRUE(Character->SpeakingTimer.IsSpeaking());
	Frame(TestFrame);
	EXPECT_FALSE(Character->SpeakingTimer.IsSpeaking());
	EXPECT_EQ(FaceInstance->AnimationCache, nullptr);

	// The one player plays every sound, in index order.
	ASSERT_TRUE(PumpUntil([] {}, [] { return FVeskAudioDevice::GetPlayed().Num() >= 3; }));
	const TArray<FVeskPlayedSound> Played = FVeskAudioDevice::GetPlayed();
	EXPECT_TRUE(Played[0].Path.EndsWith(TEXT("Sound/Local/a.wav"))) << TCHAR_TO_UTF8(*Played[0].Path);
	EXPECT_TRUE(Played[1].Path.EndsWith(TEXT("Sound/Local/b.wav"))) << TCHAR_TO_UTF8(*Played[1].Path);
	EXPECT_TRUE(Played[2].Path.EndsWith(TEXT("Sound/Local/c.wav"))) << TCHAR_TO_UTF8(*Played[2].Path);
}

TEST_F(ZARUSessionPlayback, HeadWaitsThirtyIdleSecondsThenIsDroppedAndTheNextPlays)
{
	Queue(2);
	// The server never answers the head: it never completes.
	Result(1, WriteSound(TEXT("b")), WriteResult(TEXT("b"), 26));
	EXPECT_FALSE(Manager->Sessions[0].IsComplete());
	ASSERT_TRUE(Manager->Sessions[1].IsComplete());

	// Frames with speaking off do not count.
	Settings->bPlaySpeaking = false;
	// 200 frames of 0.25 s make 50 s, well past the limit, yet the head's time must stay at 0.
	for (int32 i = 0; i < 200; ++i)
	{
		Frame(TestFrame);
	}
	EXPECT_EQ(Manager->Sessions[0].CurrentTime, 0.0f);
	Settings->bPlaySpeaking = true;
	for (int32 i = 0; i < 119; ++i)
	{
		Frame(TestFrame);
	}
	ASSERT_TRUE(Manager->Sessions.Contains(0));
	// 119 frames of 0.25 s give 29.75 s. A quarter is exact in binary floating point, so the sum
	// can be compared for equality.
	EXPECT_EQ(Manager->Sessions[0].CurrentTime, 29.75f);
	// Only the head ages.
	EXPECT_EQ(Manager->Sessions[1].CurrentTime, 0.0f);
	Frame(TestFrame); // 30 s reached
	EXPECT_FALSE(Manager->Sessions.Contains(0));
	// Sentence 1 lasts 26 / 25 = 1.04 s. Whether it starts in the frame of the drop or in this
	// one, it is still speaking at this check.
	Frame(TestFrame);
	EXPECT_TRUE(Character->SpeakingTimer.IsSpeaking());
	EXPECT_TRUE(Manager->Sessions.IsEmpty());
}

TEST_F(ZARUSessionPlayback, FailedOrForeignResultsNeverPlay)
{
	Queue(4);
	// A result code other than 0 removes the session at once, so it does not hold up the sentences
	// behind it.
	Result(0, TEXT("[]"), TEXT("[]"), (uint8)EIdentifySynthesisResults::ISR_Timeout);
	EXPECT_FALSE(Manager->Sessions.Contains(0));
	// An empty sound path also ends the sentence, although its curve file is valid.
	Result(1, FString(), WriteResult(TEXT("x"), 5));
	EXPECT_FALSE(Manager->Sessions.Contains(1));
	// A curve file outside the server's result folder is not read; without a
	// face animation the sentence is skipped at once instead of waiting out its time.
	FVeskLogCapture Log;
	Result(2, WriteSound(TEXT("a")), WriteResult(TEXT("outside"), 5, TEXT("Other")));
	EXPECT_FALSE(Manager->Sessions.Contains(2));
	EXPECT_TRUE(Log.Contains(TEXT("Sentence 2: no face animation could be built from its curve file; it is skipped")));
	// Not Base64.
	Result(3, WriteSound(TEXT("a")), TEXT("%%%"));
	EXPECT_FALSE(Manager->Sessions.Contains(3));
	// An index nobody holds.
	Result(99, WriteSound(TEXT("a")), WriteResult(TEXT("y"), 5));
	EXPECT_FALSE(Manager->Sessions.Contains(99));

	// A sound path outside the results, or a path with a quote, is never handed to MCI.
	const FString Outside = FBase64::Encode(Project.Get() + TEXT("Config/DefaultZARUSettings.ini"));
	EXPECT_TRUE(MirevoSession::DecodeServerFile(Outside, Project.Get() + TEXT("Saved/"), TEXT("Sound/Local"), 1 << 20).IsEmpty());
	// The path begins with the permitted folder, but its two ".." steps lead up and out of it to
	// Saved/Config.
	const FString Escape = FBase64::Encode(Project.Get() + TEXT("Saved/Sound/Local/../../Config/DefaultZARUSettings.ini"));
	EXPECT_TRUE(MirevoSession::DecodeServerFile(Escape, Project.Get() + TEXT("Saved/"), TEXT("Sound/Local"), 1 << 20).IsEmpty());
	const FString Sound = WriteSound(TEXT("ok"));
	EXPECT_FALSE(MirevoSession::DecodeServerFile(Sound, Project.Get() + TEXT("Saved/"), TEXT("Sound/Local"), 1 << 20).IsEmpty());
	// The same file that was just accepted is refused by size: it has 44 header bytes and 80
	// samples, 124 in total, against a limit of 10.
	EXPECT_TRUE(MirevoSession::DecodeServerFile(Sound, Project.Get() + TEXT("Saved/"), TEXT("Sound/Local"), 10).IsEmpty());
	// The permitted folder itself is not a file and gives an empty result too.
	EXPECT_TRUE(MirevoSession::DecodeServerFile(FBase64::Encode(Project.Get() + TEXT("Saved/Sound/Local")), Project.Get() + TEXT("Saved/"), TEXT("Sound/Local"), 1 << 20).IsEmpty());
	EXPECT_FALSE(PlaySoundFile(TEXT("/tmp/a\"b.wav")));
}

TEST_F(ZARUSessionPlayback, ReplacingTheCharacterDestroysTheOldOne)
{
	AMetaHumanCharacter* Second = Harness->GetWorld()->SpawnActor<AMetaHumanCharacter>();
	Manager->SetCharacter(Second);
	EXPECT_TRUE(Character->IsActorBeingDestroyed());
	// Leaves the manager without a character, so a completed sentence has nobody to play it.
	Manager->SetCharacter(nullptr);
	Queue(1);
	Result(0, WriteSound(TEXT("a")), WriteResult(TEXT("a"), 5));
	Frame(TestFrame);
	EXPECT_FALSE(Character->SpeakingTimer.IsSpeaking());
	// Five frames last 0.2 s, less than one tick, so a played sentence would already be silent
	// again. The entry still in the queue is what shows that it never started.
	EXPECT_TRUE(Manager->Sessions.Contains(0));
	Character = nullptr;
}

TEST(ZARUSpeakingTimer, ZeroLengthEndsOnTheNextTickAndAMontageEndEndsAtOnce)
{
	FSpeakingTimer Timer;
	int32 Finished = 0;
	Timer.OnFinished.BindLambda([&] { ++Finished; });
	Timer.SetSpeaking(true);
	Timer.SetRemainingTime(0.0f);
	// A length of 0 does not end the speech when it is set. The end, and with it OnFinished, comes
	// from the next tick, so callers see one way of finishing for any length.
	Timer.Tick(TestFrame);
	EXPECT_FALSE(Timer.IsSpeaking());
	EXPECT_EQ(Finished, 1);
	// Idle ticks run nothing.
	Timer.Tick(TestFrame);
	EXPECT_EQ(Finished, 1);
	Timer.SetSpeaking(true);
	Timer.SetRemainingTime(0.5f);
	Timer.Tick(TestFrame);
	EXPECT_TRUE(Timer.IsSpeaking());
	// Two ticks of 0.25 s use up 0.5 s exactly, and reaching zero is enough to finish.
	Timer.Tick(TestFrame);
	EXPECT_FALSE(Timer.IsSpeaking());
	EXPECT_EQ(Finished, 2);
}

TEST_F(ZARUSessionPlayback, AFaceMontageEndingEndsTheSentenceAtOnce)
{
	Queue(1);
	// 50 frames last 2 s, so about 1.75 s remain after one frame and the end seen below can only
	// come from the broadcast.
	Result(0, WriteSound(TEXT("a")), WriteResult(TEXT("a"), 50));
	Frame(TestFrame);
	ASSERT_TRUE(Character->SpeakingTimer.IsSpeaking());
	FaceInstance->OnMontageEnded.Broadcast(nullptr, true);
	EXPECT_FALSE(Character->SpeakingTimer.IsSpeaking());
	EXPECT_EQ(FaceInstance->AnimationCache, nullptr);
}

TEST_F(ZARUSessionPlayback, TheSentencesFaceKeepsTheNeckAndEyeMotion)
{
	Queue(1);
	Result(0, WriteSound(TEXT("a")), WriteResult(TEXT("a"), 10, TEXT("BlendShape/Local"), true));
	ASSERT_TRUE(Manager->Sessions[0].IsComplete());
	UAnimSequence* Face = Manager->Sessions[0].Animation;
	ASSERT_NE(Face, nullptr);
	const auto* Codec = Cast<UVisemeSDKBoneCompressionCodec>(Face->CompressedData.BoneCompressionCodec);
	ASSERT_NE(Codec, nullptr);
	EXPECT_EQ(Codec->RawTracks.Num(), 3);
	// Ten frames are ten intervals of 0.04 s, and eleven keys are needed to bound them. This
	// matches the play length of Frames / 25 seconds.
	EXPECT_EQ(Codec->NumberOfKeys, 11);
	TArray<FTransform> Pose;
	ASSERT_TRUE(Face->GetBonePose(0.1f, Pose));
	const int32 Eye = Face->GetSkeleton()->GetReferenceSkeleton().FindBoneIndex(TEXT("FACIAL_R_Eye"));
	ASSERT_NE(Eye, INDEX_NONE);
	// The file names the bone r_eye_bind, while the skeleton calls it FACIAL_R_Eye. A rotation
	// that differs from the reference pose shows that the track reached the right bone.
	EXPECT_FALSE(Pose[Eye].GetRotation().Equals(Face->GetSkeleton()->GetReferenceSkeleton().GetRefBonePose()[Eye].GetRotation(), 1e-4));
}
