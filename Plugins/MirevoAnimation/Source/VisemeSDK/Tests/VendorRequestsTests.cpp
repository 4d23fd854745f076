// The five latent request functions and the stream node against the local
// cloud's vendor service, in virtual frames: each call's outputs written and
// its node's output fired once, on success and on each failure; the chat
// history; speech as a sound wave; the combined reply's text, sound and
// animation from a real zip; one sequence per streamed chunk, in order.
#include "ATLActions.h"
#include "BaseStreamAction.h"
#include "FaceFixture.h"
#include "LocalCloudProcess.h"
#include "SoundWaveFactory.h"
#include "UObject/GarbageCollection.h"
#include "VendorTestHarness.h"
#include "VeskATLTestAudio.h"
#include "VisemeSDKRequestsManager.h"
#include "VisemeSDKSettings.h"

#include <gtest/gtest.h>

namespace
{
	// SetUp writes this text both into the cloud's configuration and into Settings->APIToken, so
	// the requests carry the token that the vendor service was started with.
	constexpr const char* Token = "vendor-test-token";

	// Content sets both assets through the editor; the structure keeps them protected.
	void SetMappings(FVisemeSDKATLInput& Input)
	{
		// Reflection gets past the protected access: the field is looked up by name and its type
		// writes a new, empty mappings asset at the field's place inside MappingsInfo. The text
		// must match the property's name exactly.
		const UScriptStruct* Struct = FATLMappingsInfo::StaticStruct();
		const FVeskField* Field = Struct->FindFieldByName(TEXT("MappingsAsset"));
		Field->Type->SetObject(Struct->ContainerPtrToValuePtr(*Field, &Input.MappingsInfo), NewObject<UVisemeSDKMappingsAsset>());
	}

	// Googletest makes a new fixture for each test, so each one has its own engine, cloud and
	// callback node. Members are destroyed in reverse order: Cloud goes first, then Engine with
	// its world and the temporary project.
	class VendorRequests : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE(Engine.IsReady());
			// Small chunks of 10 frames, 5 ms apart, make the stream tests quick. The two extra
			// zip entries serve the combined-reply test: one name climbs out of the folder, the
			// other is harmless but not asked for.
			ASSERT_TRUE(Cloud.Start(std::string(R"({"services": {"vendor": {"token": ")") + Token
				+ R"(", "stream_chunk_frames": 10, "stream_pause_ms": 5, "combo_extra_entries": [{"name": "../outside.txt", "text": "x"}, {"name": "extra.json", "text": "{}"}]}}})"))
				<< Cloud.Error();
			// This is the class default object, shared by the whole process. What is set here
			// outlives the test, which is why TearDown empties the token again.
			Settings = GetMutableDefault<UVisemeSDKSettings>();
			Settings->APIURL = VisemeSDKTest::Wide(Cloud.Url("vendor", "/"));
			Settings->APIToken = VisemeSDKTest::Wide(Token);
			Manager = Engine.Manager;
			Node = Engine.Node(TEXT("node"));
			Skeleton = FaceFixture::LoadSkeleton();
			Poses = FaceFixture::LoadPoseAsset();
			FString Error;
			// Three parts of 0.3, 0.7 and 0.3 s make 1.3 s, loud from 0.3 to 1.0 s and silent
			// around it. The length checks, the chunk count and the curve sample at 0.6 s below
			// depend on these numbers.
			Sound = FSoundWaveFactory::CreateSoundWave(VeskATLTestAudio::MakeWav({{0.3, 0.0}, {0.7, 0.9}, {0.3, 0.0}}), Error, nullptr, FString());
			ASSERT_NE(Sound, nullptr) << VisemeSDKTest::Utf8(Error);
			// The fixture is not a UObject, so the collector does not see its pointers. Without
			// the root, the CollectGarbage calls in the tests would free the sound.
			Sound->AddToRoot();
		}
		void TearDown() override
		{
			// Sound can be null here: TearDown still runs after SetUp has stopped at its check of
			// the created sound.
			for (UObject* Object : {static_cast<UObject*>(Skeleton), static_cast<UObject*>(Poses), static_cast<UObject*>(Sound)})
			{
				if (Object)
				{
					Object->RemoveFromRoot();
				}
			}
			Settings->APIToken.Empty();
		}

		// Linkage 3 is what OnDone receives. Each call takes a new UUID, because the engine tells
		// a target's pending latent actions apart by it; with one number for both, a second call
		// from the same node could pass for the first.
		FLatentActionInfo Info(UVendorTestNode* For = nullptr) { return FLatentActionInfo(3, NextUUID++, TEXT("OnDone"), For ? For : Node); }

		// Returns by value an input that passes the start checks, so a test can spoil one field
		// without touching the next call's input.
		FVisemeSDKATLInput ATLInput() const
		{
			FVisemeSDKATLInput Input;
			Input.Skeleton = Skeleton;
			Input.Sound = Sound;
			Input.BlendShapeCurveInterpMode = RCIM_Linear;
			Input.MappingsInfo = FATLMappingsInfo(Poses, nullptr, true);
			return Input;
		}

		// Count is the node's total since it was made, not the firings of one call, so a test's
		// second call waits for 2. A surplus firing also satisfies the comparison; tests that need
		// exactly one run a few more frames and compare Fired itself.
		bool WaitFired(int32 Count, UVendorTestNode* For = nullptr)
		{
			UVendorTestNode* Watched = For ? For : Node;
			return Engine.RunUntil([&] { return Watched->Fired >= Count; });
		}

		// Filters the service's records by path and keeps their order, so index 1 is the second
		// request to that path. A record without a path reads as empty text and is skipped.
		nlohmann::json Posts(const std::string& Path) const
		{
			nlohmann::json Out = nlohmann::json::array();
			for (const nlohmann::json& Record : Cloud.Records("vendor"))
			{
				if (Record.value("path", std::string()) == Path)
				{
					Out.push_back(Record);
				}
			}
			return Out;
		}

		VendorTest::FEngine Engine;
		LocalCloud::FLocalCloudProcess Cloud;
		UVisemeSDKSettings* Settings = nullptr;
		UVisemeSDKAPIManager* Manager = nullptr;
		UVendorTestNode* Node = nullptr;
		USkeleton* Skeleton = nullptr;
		UPoseAsset* Poses = nullptr;
		USoundWave* Sound = nullptr;
		int32 NextUUID = 1;
	};
}

TEST_F(VendorRequests, ChatRepliesKeepTheHistoryAndTwoCallsRunOneAfterTheOther)
{
	// The history is compared as a whole at the end, so it has to start empty.
	Manager->ResetChat();
	bool bFirst = false, bSecond = false;
	FString FirstError, SecondError;
	FVisemeSDKChatOutput FirstOut, SecondOut;
	FVisemeSDKChatInput Input;
	Input.Text = TEXT("Hello there");
	Manager->ChatBot(Input, bFirst, FirstOut, FirstError, Info(), Node);
	// Changing the shared Input straight after the first call must not reach the first request:
	// the history below still has to begin with "Hello there". Both calls are made before any
	// frame runs, so the second has to wait its turn.
	Input.Text = TEXT("How are you?");
	Manager->ChatBot(Input, bSecond, SecondOut, SecondError, Info(), Node);
	ASSERT_TRUE(WaitFired(2));
	// Three more frames give a surplus firing time to show before the exact count.
	Engine.Harness->Frames(3, 1.f / 30.f);
	EXPECT_EQ(Node->Fired, 2);

	EXPECT_TRUE(bFirst) << VisemeSDKTest::Utf8(FirstError);
	EXPECT_TRUE(bSecond) << VisemeSDKTest::Utf8(SecondError);
	EXPECT_FALSE(FirstOut.Text.IsEmpty());
	EXPECT_FALSE(SecondOut.Text.IsEmpty());
	const TArray<FString> History = {TEXT("Hello there"), FirstOut.Text, TEXT("How are you?"), SecondOut.Text};
	EXPECT_EQ(VendorTest::Joined(Manager->GetChatHistory()), VendorTest::Joined(History));

	// The second request went out with the whole history, after the first reply.
	const nlohmann::json Chats = Posts("/dh/api/v1/chat");
	ASSERT_EQ(Chats.size(), 2u);
	// The record holds the request body as text, so it needs a parse of its own before its fields
	// can be read.
	const nlohmann::json Chat = nlohmann::json::parse(Chats[1]["body"].get<std::string>())["data"]["attributes"]["chat"];
	EXPECT_EQ(Chat["chatID"], Manager->GetChatID());
	// The three entries are the first question, its reply and the second question; the second
	// reply does not exist yet when this request leaves. Index 1 is therefore the first reply,
	// which proves the second call waited for it.
	ASSERT_EQ(Chat["history"].size(), 3u);
	EXPECT_EQ(Chat["history"][1], VisemeSDKTest::Utf8(FirstOut.Text));
}

TEST_F(VendorRequests, SpeechBecomesASoundWaveThatHoldsItsSamples)
{
	bool bSuccess = false;
	FString Error;
	// Refers to a reflected property of the rooted node. A sound held only by a local variable
	// would be freed by the collection below.
	FVisemeSDKTTSOutput& Out = Node->TTSOut;
	FVisemeSDKTTSInput Input;
	Input.Text = TEXT("Good morning, how can I help?");
	Manager->TTSTextToSpeech(Input, bSuccess, Out, Error, Info(), Node);
	ASSERT_TRUE(WaitFired(1));
	// A collection after the reply keeps what the caller holds.
	CollectGarbage();
	ASSERT_TRUE(bSuccess) << VisemeSDKTest::Utf8(Error);
	ASSERT_NE(Out.Sound, nullptr);
	EXPECT_GT(Out.Sound->GetDuration(), 0.5f);
	EXPECT_GT(Out.Sound->NumChannels, 0);
	ASSERT_NE(Out.Sound->RawPCMData, nullptr);
	// Raw size is duration times rate times 2 bytes a sample times channels: one second of mono at
	// 16000 Hz would be 32000 bytes. The margin of 4 bytes is one 16-bit stereo sample pair,
	// enough for the rounding of the float duration.
	EXPECT_NEAR(Out.Sound->RawPCMDataSize, Out.Sound->GetDuration() * Out.Sound->GetSampleRateForCurrentPlatform() * 2 * Out.Sound->NumChannels, 4.0);
	EXPECT_TRUE(Out.Sound->CookedPlatformData.Contains(TEXT("OGG")));
}

TEST_F(VendorRequests, CombinedRepliesGiveTextSoundAndAnimationByMode)
{
	// What each mode must give besides the sound, which all three return and which therefore has
	// no flag.
	struct FCase
	{
		EComboMode Mode;
		bool bText;
		bool bAnimation;
	};
	const FCase Cases[] = {{EComboMode::ECHAT_TTS_ATL, true, true}, {EComboMode::ETTS_ATL, false, true}, {EComboMode::ECHAT_TTS, true, false}};
	// Fired is not reset between the cases, so the count to wait for grows by one with each.
	int32 Calls = 0;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(testing::Message() << "mode " << int(Case.Mode));
		bool bSuccess = false;
		FString Error;
		FVisemeSDKComboOutput& Out = Node->ComboOut;
		// The same property serves all cases. Without this reset, the animation of an earlier mode
		// could still be there when the last mode expects none.
		Out = FVisemeSDKComboOutput();
		FVisemeSDKComboInput Input;
		Input.ComboMode = Case.Mode;
		Input.ChatInput.Text = TEXT("Tell me about the sea");
		Input.TTSInput.Text = TEXT("The sea is wide and deep");
		Input.ATLInput = ATLInput();
		// The lip-sync call refuses an input without a sound; the combined call has to succeed
		// without one.
		Input.ATLInput.Sound = nullptr;
		// The history keeps growing from case to case, so each checks the growth and not the
		// total.
		const int32 HistoryBefore = Manager->GetChatHistory().Num();
		Manager->Combo(Input, bSuccess, Out, Error, Info(), Node);
		ASSERT_TRUE(WaitFired(++Calls));
		CollectGarbage();
		ASSERT_TRUE(bSuccess) << VisemeSDKTest::Utf8(Error);
		ASSERT_NE(Out.TTSOutput.Sound, nullptr);
		EXPECT_EQ(!Out.ChatOutput.Text.IsEmpty(), Case.bText);
		EXPECT_EQ(Out.ATLOutput.Animation != nullptr, Case.bAnimation);
		if (Out.ATLOutput.Animation)
		{
			EXPECT_FALSE(Out.ATLOutput.Animation->EvaluateCurves(0.5f).IsEmpty());
		}
		// The chat text joins the history whatever the mode; a reply follows it.
		EXPECT_EQ(Manager->GetChatHistory().Num(), HistoryBefore + (Case.bText ? 2 : 1));
		// The duration is a float widened to double, so the statistic must hold exactly this
		// sound's length, not a rounded or earlier one.
		EXPECT_DOUBLE_EQ(FVisemeSDKRequestsManager::GetStats().PrevAudioLength, double(Out.TTSOutput.Sound->GetDuration()));

		// Only the three entries are written, in their own folder; nothing climbs out.
		const std::string Folder = VisemeSDKTest::Utf8(FPaths::ProjectSavedDir()) + "VisemeSDK/Temp";
		// Every mode returns speech, so this entry is expected each time.
		EXPECT_TRUE(std::filesystem::exists(Folder + "/input.wav"));
		// The second case expects no response.json although the first one wrote it, so a file left
		// over from an earlier call must be gone by then.
		EXPECT_EQ(std::filesystem::exists(Folder + "/response.json"), Case.bText);
		EXPECT_FALSE(std::filesystem::exists(Folder + "/extra.json"));
		// From the Temp folder, "../outside.txt" would land one level up, at this path.
		EXPECT_FALSE(std::filesystem::exists(VisemeSDKTest::Utf8(FPaths::ProjectSavedDir()) + "VisemeSDK/outside.txt"));
		EXPECT_TRUE(std::filesystem::exists(VisemeSDKTest::Utf8(FPaths::ProjectSavedDir()) + "VisemeSDK/combo_response.zip"));
	}
}

TEST_F(VendorRequests, LipsyncOfASoundBuildsItsAnimation)
{
	bool bSuccess = false;
	FString Error;
	FVisemeSDKATLOutput& Out = Node->ATLOut;
	Manager->ATLAudioToLipsync(ATLInput(), bSuccess, Out, Error, Info(), Node);
	ASSERT_TRUE(WaitFired(1));
	CollectGarbage();
	ASSERT_TRUE(bSuccess) << VisemeSDKTest::Utf8(Error);
	ASSERT_NE(Out.Animation, nullptr);
	// The animation lasts as long as the whole sound, 0.3 + 0.7 + 0.3 s, give or take a few
	// frames.
	EXPECT_NEAR(Out.Animation->GetPlayLength(), 1.3f, 0.1f);
	float Loudest = 0.f;
	// 0.6 s lies inside the loud part. Taking the largest value over all curves keeps the check
	// independent of which shape the mouth uses there.
	for (const TPair<FName, float>& Curve : Out.Animation->EvaluateCurves(0.6f))
	{
		Loudest = FMath::Max(Loudest, Curve.Value);
	}
	EXPECT_GT(Loudest, 0.1f);
}

TEST_F(VendorRequests, CallsThatCannotStartFireAtOnceWithTheirError)
{
	struct FCase
	{
		const char* Name;
		// Takes both arguments by reference, so that a case can change the input or swap the
		// context; the token case changes the shared settings instead.
		TFunction<void(FVisemeSDKATLInput&, UObject*&)> Spoil;
		const TCHAR* Error;
	};
	// Each row breaks one precondition, except the second, which breaks two and so fixes the
	// order: a missing sound is reported before a missing skeleton.
	const FCase Cases[] = {
		{"both assets", [this](FVisemeSDKATLInput& In, UObject*&) { In.MappingsInfo = FATLMappingsInfo(Poses, nullptr, false); SetMappings(In); },
			TEXT("You should not provide both mappings and pose asset!")},
		{"no sound nor skeleton", [](FVisemeSDKATLInput& In, UObject*&) { In.Sound = nullptr; In.Skeleton = nullptr; }, TEXT("Provide valid Sound for ATL request!")},
		{"no skeleton", [](FVisemeSDKATLInput& In, UObject*&) { In.Skeleton = nullptr; }, TEXT("Provide valid Skeleton for ATL request!")},
		{"no world", [](FVisemeSDKATLInput&, UObject*& Context) { Context = nullptr; }, TEXT("World is not valid!")},
		{"no token", [this](FVisemeSDKATLInput&, UObject*&) { Settings->APIToken.Empty(); }, TEXT("Fill API token via Project Settings!")},
	};
	int32 Fired = 0;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Puts back what the token case empties, so that no row depends on its place in the list.
		Settings->APIToken = VisemeSDKTest::Wide(Token);
		FVisemeSDKATLInput Input = ATLInput();
		UObject* Context = Node;
		Case.Spoil(Input, Context);
		// Starts as true, so the check below passes only if the refused call writes false itself.
		bool bSuccess = true;
		FString Error;
		FVisemeSDKATLOutput Out;
		// Context may be null while Info still names Node: the output fires on the callback target
		// even when no world can be found.
		Manager->ATLAudioToLipsync(Input, bSuccess, Out, Error, Info(), Context);
		// In the same frame, before any update.
		EXPECT_EQ(Node->Fired, ++Fired);
		EXPECT_FALSE(bSuccess);
		EXPECT_EQ(Error, Case.Error);
	}
	// Neither a late second firing nor a delayed request may turn up in these frames.
	Engine.Harness->Frames(5, 1.f / 30.f);
	EXPECT_EQ(Node->Fired, Fired);
	EXPECT_TRUE(Posts("/dh/api/v2/atl").empty());

	// The other functions refuse the same way.
	Settings->APIToken = VisemeSDKTest::Wide(Token);
	bool bSuccess = true;
	FString Error;
	FVisemeSDKComboOutput ComboOut;
	// The input is empty as well, yet the missing world is the error that gets reported.
	Manager->Combo(FVisemeSDKComboInput(), bSuccess, ComboOut, Error, Info(), nullptr);
	EXPECT_FALSE(bSuccess);
	EXPECT_EQ(Error, TEXT("World is not valid!"));
	FVisemeSDKTTSOutput TTSOut;
	Manager->TTSTextToSpeech(FVisemeSDKTTSInput(), bSuccess, TTSOut, Error, Info(), Node);
	EXPECT_EQ(Error, TEXT("Provide text for TTS request!"));
	// Both refusals are counted without a frame in between, so they too fired inside the call.
	EXPECT_EQ(Node->Fired, Fired + 2);
}

TEST_F(VendorRequests, AFailedReplyReachesTheOutputOnceWithItsText)
{
	// The scripted reply fails the speech path with a 500 and a plain text body, and that body is
	// what the caller must find in Error.
	ASSERT_TRUE(Cloud.SetScript(R"([{"service": "vendor", "path": "/dh/api/v1/tts", "action": "status", "status": 500, "body": "speech is down"}])"));
	bool bSuccess = true;
	FString Error;
	FVisemeSDKTTSOutput Out;
	FVisemeSDKTTSInput Input;
	Input.Text = TEXT("Hello");
	Manager->TTSTextToSpeech(Input, bSuccess, Out, Error, Info(), Node);
	ASSERT_TRUE(WaitFired(1));
	Engine.Harness->Frames(3, 1.f / 30.f);
	EXPECT_EQ(Node->Fired, 1);
	EXPECT_FALSE(bSuccess);
	EXPECT_EQ(Out.Sound, nullptr);
	EXPECT_EQ(Error, TEXT("speech is down"));

	// No reply at all still says so.
	ASSERT_TRUE(Cloud.SetScript(R"([{"service": "vendor", "path": "/dh/api/v1/chat", "action": "refuse"}])"));
	FVisemeSDKChatOutput ChatOut;
	FVisemeSDKChatInput Chat;
	Chat.Text = TEXT("Anyone there?");
	Manager->ChatBot(Chat, bSuccess, ChatOut, Error, Info(), Node);
	ASSERT_TRUE(WaitFired(2));
	EXPECT_FALSE(bSuccess);
	EXPECT_FALSE(Error.IsEmpty());
}

TEST_F(VendorRequests, ADestroyedCallerCancelsItsRequestInFlight)
{
	// The service takes the request and leaves it unanswered, which keeps the call in flight for
	// as long as the test needs.
	ASSERT_TRUE(Cloud.SetScript(R"([{"service": "vendor", "path": "/dh/api/v2/atl", "action": "stall"}])"));
	UVendorTestNode* Doomed = Engine.Node(TEXT("doomed"));
	bool bSuccess = false;
	FString Error;
	FVisemeSDKATLOutput Out;
	// The doomed node is both callback target and context, so no other node ties this call to the
	// world.
	Manager->ATLAudioToLipsync(ATLInput(), bSuccess, Out, Error, Info(Doomed), Doomed);
	// Waits until the cloud has recorded the request. Dropping the node earlier would test a call
	// that had not been sent yet.
	ASSERT_TRUE(Engine.RunUntil([&] { return Posts("/dh/api/v2/atl").size() == 1; }));
	// Leaves the engine's list as well as the root set; otherwise the engine's destructor would
	// call into a node that has been collected.
	Engine.Forget(Doomed);
	CollectGarbage();
	Engine.Harness->Frames(10, 1.f / 30.f);
	EXPECT_FALSE(Manager->VeskHasRunningAction());

	// The queue goes on with the next call.
	ASSERT_TRUE(Cloud.SetScript("[]"));
	FVisemeSDKChatOutput ChatOut;
	FVisemeSDKChatInput Chat;
	Chat.Text = TEXT("Next");
	Manager->ChatBot(Chat, bSuccess, ChatOut, Error, Info(), Node);
	// Node has not fired before in this test, so the first firing belongs to the new call.
	ASSERT_TRUE(WaitFired(1));
	EXPECT_TRUE(bSuccess) << VisemeSDKTest::Utf8(Error);
}

TEST_F(VendorRequests, TheStreamedLatentCallGivesTheLastChunksAnimation)
{
	bool bSuccess = false;
	FString Error;
	FVisemeSDKATLOutput& Out = Node->ATLOut;
	Manager->ATLStreamAudioToLipsync(ATLInput(), bSuccess, Out, Error, Info(), Node);
	ASSERT_TRUE(WaitFired(1));
	CollectGarbage();
	EXPECT_TRUE(bSuccess) << VisemeSDKTest::Utf8(Error);
	ASSERT_NE(Out.Animation, nullptr);
	// 1.3 s at 30 frames a second is 39 frames, sent as 10, 10, 10 and 9. The last chunk lasts
	// about 0.3 s, so a length under 0.5 s tells it from the full animation of 1.3 s.
	EXPECT_LT(Out.Animation->GetPlayLength(), 0.5f);
}

// ---------------------------------------------------------------------------
// The stream node

namespace
{
	// Binds the three pins and hands back the same action, so that Activate can follow in one
	// expression. Binding has to come first, because a refused action fires its pins inside
	// Activate.
	UBaseStreamAction* BindNode(UBaseStreamAction* Stream, UVendorTestNode* Listener)
	{
		Stream->Started.AddDynamic(Listener, &UVendorTestNode::OnStarted);
		Stream->Chunk.AddDynamic(Listener, &UVendorTestNode::OnChunk);
		Stream->Completed.AddDynamic(Listener, &UVendorTestNode::OnCompleted);
		return Stream;
	}
}

TEST_F(VendorRequests, TheStreamNodeBuildsOneSequencePerChunkInOrder)
{
	UBaseStreamAction* Stream = BindNode(UBaseStreamAction::ATLStream(ATLInput()), Node);
	Stream->Activate();
	// Refused while it runs.
	UVendorTestNode* Second = Engine.Node(TEXT("second"));
	BindNode(UBaseStreamAction::ATLStream(ATLInput()), Second)->Activate();
	// Checked before any frame has run: the refusal fires two pins at once, Completed being the
	// second.
	ASSERT_EQ(Second->Pins.Num(), 2);
	EXPECT_EQ(Second->Pins[1].Pin, TEXT("Completed"));
	EXPECT_FALSE(Second->Pins[1].bSuccess);
	EXPECT_EQ(Second->Pins[1].Error, TEXT("Async action is already running"));

	ASSERT_TRUE(Engine.RunUntil([&] { return Node->Count(TEXT("Completed")) == 1; }));
	Engine.Harness->Frames(3, 1.f / 30.f);
	// The sequences and the buffer survive because the node adds them to its reflected Held array;
	// the pointers compared below stay valid.
	CollectGarbage();
	// The running state is shared by all stream actions, so it must be released at the end or
	// every later one would be refused.
	EXPECT_FALSE(UBaseStreamAction::VeskIsStreamActionRunning());

	// 1.3 s at 30 frames a second, 10 frames a chunk.
	ASSERT_EQ(Node->Count(TEXT("Started")), 1);
	EXPECT_EQ(Node->Pins[0].Pin, TEXT("Started"));
	EXPECT_TRUE(Node->Pins[0].bSuccess);
	UATLStreamBuffer* Buffer = Node->Pins[0].Buffer;
	ASSERT_NE(Buffer, nullptr);
	const int32 Chunks = Node->Count(TEXT("Chunk"));
	// 39 frames in tens make three full chunks and one of nine.
	EXPECT_EQ(Chunks, 4);
	ASSERT_EQ(Buffer->Buffer.Num(), Chunks);
	for (int32 Index = 0; Index < Chunks; ++Index)
	{
		// Pins[0] is Started, so chunk Index sits at 1 + Index: pins 1 to 4 here, with Completed
		// after them.
		const UVendorTestNode::FPin& Pin = Node->Pins[1 + Index];
		EXPECT_EQ(Pin.Pin, TEXT("Chunk"));
		EXPECT_TRUE(Pin.bSuccess);
		EXPECT_EQ(Pin.Animation, Buffer->GetChunk(Index));
	}
	const UVendorTestNode::FPin& End = Node->Pins.Last();
	EXPECT_EQ(End.Pin, TEXT("Completed"));
	EXPECT_TRUE(End.bSuccess);
	// Completed brings no new sequence; it hands over the last chunk's once more.
	EXPECT_EQ(End.Animation, Buffer->GetChunk(Chunks - 1));
}

TEST_F(VendorRequests, TheStreamNodesFailuresReachStartedAndCompletedOnce)
{
	// A sound with nothing to upload.
	FVisemeSDKATLInput Empty = ATLInput();
	// A newly made sound wave has no samples, so the request cannot be prepared and the failure
	// arises before anything is sent.
	Empty.Sound = NewObject<USoundWave>();
	BindNode(UBaseStreamAction::ATLStream(Empty), Node)->Activate();
	ASSERT_TRUE(Engine.RunUntil([&] { return Node->Count(TEXT("Completed")) == 1; }));
	ASSERT_EQ(Node->Count(TEXT("Started")), 1);
	EXPECT_FALSE(Node->Pins[0].bSuccess);
	EXPECT_EQ(Node->Pins[0].Error, TEXT("Can't prepare ATL streaming request with provided sound wave!"));
	EXPECT_FALSE(Node->Pins.Last().bSuccess);
	EXPECT_EQ(Node->Pins.Last().Error, TEXT("Can't prepare ATL streaming request with provided sound wave!"));

	// A reply with an error status.
	ASSERT_TRUE(Cloud.SetScript(R"([{"service": "vendor", "path": "/dh/api/v1/atl_stream", "action": "status", "status": 503, "body": "busy"}])"));
	UVendorTestNode* Other = Engine.Node(TEXT("other"));
	BindNode(UBaseStreamAction::ATLStream(ATLInput()), Other)->Activate();
	ASSERT_TRUE(Engine.RunUntil([&] { return Other->Count(TEXT("Completed")) == 1; }));
	// Leaves time for a second Completed to show before the exact count.
	Engine.Harness->Frames(3, 1.f / 30.f);
	EXPECT_EQ(Other->Count(TEXT("Completed")), 1);
	EXPECT_FALSE(Other->Pins.Last().bSuccess);
	EXPECT_EQ(Other->Pins.Last().Error, TEXT("busy"));
	EXPECT_EQ(Other->Pins.Last().Animation, nullptr);
}
