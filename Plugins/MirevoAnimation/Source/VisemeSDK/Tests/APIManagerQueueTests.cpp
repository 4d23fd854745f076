// The API manager's action queue in virtual frames: one action at a time in
// call order, the node's output fired once per call, a destroyed target
// cancelling its action, entries that cannot run freed (ASan sees every
// action deleted), a target without a world failing its call; the chat id
// drawn over the whole range; and loading an animation from a file.
#include "BasePendingAction.h"
#include "VisemeSDKAPIManager.h"

#include "Engine/World.h"
#include "FaceFixture.h"
#include "Logging/LogCapture.h"
#include "Misc/FileHelper.h"
#include "UObject/GarbageCollection.h"
#include "VendorTestHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
	// Finishes FramesToFinish updates after it was sent.
	class FTestAction : public FBasePendingAction
	{
	public:
		FTestAction(const FString& InName, int32 InFramesToFinish) : Name(InName), FramesToFinish(InFramesToFinish) {}
		// Logging from the destructor puts the moment the action is freed in the same event list
		// as sends and completions, so a test can check both that it happened and when.
		virtual ~FTestAction() override { VendorTest::Events().Add(Name + TEXT(" deleted")); }
		// Called again for each update of a running action: the first call logs the send, and
		// every call counts. That first call counts too, so with FramesToFinish 3 the action is
		// finished after the third call, and with 1 right after the send.
		virtual void SendRequest() override
		{
			if (!bSent)
			{
				bSent = true;
				VendorTest::Events().Add(Name + TEXT(" sent"));
			}
			++Updates;
		}
		// Only logs. The action does not become finished by this, so its removal has to come from
		// the queue.
		virtual void NotifyObjectDestroyed() override { VendorTest::Events().Add(Name + TEXT(" cancelled")); }
		// A failed action counts as finished though it was never sent; without bFailed here it
		// would wait for updates that never come.
		virtual bool IsFinished() const override { return bFailed || (bSent && Updates >= FramesToFinish); }
		virtual bool IsSuccess() const override { return !bFailed; }
		virtual void FailUnsent(const FString& InError) override
		{
			bFailed = true;
			Error = InError;
		}
		FString Name;
		FString Error;
		int32 FramesToFinish = 1;
		int32 Updates = 0;
		bool bSent = false;
		bool bFailed = false;
	};

	class APIManagerQueue : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE(Engine.IsReady());
			Manager = Engine.Manager;
			Harness = Engine.Harness.Get();
		}

		UVendorTestNode* Target(const FString& Name) { return Engine.Node(Name); }

		// Queues an action that completes its call as the latent functions do.
		FTestAction* Queue(UVendorTestNode* ForTarget, const FString& Name, int32 Frames, int32 UUID = 1)
		{
			// The queue takes over the raw pointer and deletes the action later, so callers may
			// use the returned pointer only until the frames run.
			FTestAction* Action = new FTestAction(Name, Frames);
			// 7 is the linkage that comes back in the "node fired 7" events.
			const FLatentActionInfo Info(7, UUID, TEXT("OnDone"), ForTarget);
			// Info and Name are captured by value because the handler runs in a later frame, after
			// this function has returned.
			Action->OnCompleted.AddLambda([Info, Name](FBasePendingAction* Completed) {
				VendorTest::Events().Add(Name + TEXT(" completed"));
				Completed->SetLatentInfo(Info);
			});
			Manager->QueueAction(Info, Action);
			return Action;
		}

		// Position of the first such event, or INDEX_NONE when it did not happen.
		int32 IndexOf(const TCHAR* Event) const { return VendorTest::Events().Find(FString(Event)); }

		VendorTest::FEngine Engine;
		FVeskEngineTestHarness* Harness = nullptr;
		UVisemeSDKAPIManager* Manager = nullptr;

	};
}

TEST_F(APIManagerQueue, OneActionAtATimeInCallOrderEachOutputFiredOnce)
{
	UVendorTestNode* Node = Target(TEXT("node"));
	Queue(Node, TEXT("A"), 3);
	Queue(Node, TEXT("B"), 1);
	Queue(Node, TEXT("C"), 2);
	Harness->Frames(20, 1.f / 30.f);

	// Each action is deleted before its node's output fires, and the next one is sent only after
	// that. The lists are compared as joined text, so an extra, missing or swapped event fails the
	// test.
	const TArray<FString> Expected = {TEXT("A sent"), TEXT("A completed"), TEXT("A deleted"), TEXT("node fired 7"), TEXT("B sent"), TEXT("B completed"),
		TEXT("B deleted"), TEXT("node fired 7"), TEXT("C sent"), TEXT("C completed"), TEXT("C deleted"), TEXT("node fired 7")};
	EXPECT_EQ(VendorTest::Joined(VendorTest::Events()), VendorTest::Joined(Expected));
	EXPECT_FALSE(Manager->VeskHasRunningAction());
}

TEST_F(APIManagerQueue, TheNextActionStartsOnlyAfterThePreviousCompletion)
{
	UVendorTestNode* Node = Target(TEXT("node"));
	Queue(Node, TEXT("A"), 4);
	Queue(Node, TEXT("B"), 1);
	for (int32 Frame = 0; Frame < 4; ++Frame)
	{
		// A needs four updates, so B must still be unsent after each of these four frames.
		Harness->Frame(1.f / 30.f);
		EXPECT_EQ(IndexOf(TEXT("B sent")), INDEX_NONE) << "frame " << Frame;
	}
	Harness->Frames(3, 1.f / 30.f);
	ASSERT_NE(IndexOf(TEXT("B sent")), INDEX_NONE);
	EXPECT_LT(IndexOf(TEXT("A completed")), IndexOf(TEXT("B sent")));
}

TEST_F(APIManagerQueue, ADestroyedTargetCancelsItsActionAndTheQueueMovesOn)
{
	UVendorTestNode* Doomed = Target(TEXT("doomed"));
	UVendorTestNode* Node = Target(TEXT("node"));
	// 100 updates keep A running well past the three frames before its target goes.
	Queue(Doomed, TEXT("A"), 100);
	Queue(Doomed, TEXT("B"), 1); // its target is gone before its turn
	Queue(Node, TEXT("C"), 1);
	Harness->Frames(3, 1.f / 30.f);
	ASSERT_NE(IndexOf(TEXT("A sent")), INDEX_NONE);

	// The node has to be let go first, since a collection destroys only objects that nothing holds
	// any more. Doomed must not be used after it.
	Engine.Forget(Doomed);
	CollectGarbage();
	Harness->Frames(6, 1.f / 30.f);

	EXPECT_NE(IndexOf(TEXT("A cancelled")), INDEX_NONE);
	EXPECT_NE(IndexOf(TEXT("A deleted")), INDEX_NONE);
	EXPECT_NE(IndexOf(TEXT("B deleted")), INDEX_NONE);
	EXPECT_EQ(IndexOf(TEXT("B sent")), INDEX_NONE);
	EXPECT_NE(IndexOf(TEXT("C sent")), INDEX_NONE);
	// Fired outputs are logged under the node's name, so an event containing "doomed" would mean a
	// call into the destroyed target.
	EXPECT_EQ(VendorTest::Events().FilterByPredicate([](const FString& Event) { return Event.Contains(TEXT("doomed")); }).Num(), 0);
}

TEST_F(APIManagerQueue, EntriesThatCannotRunAreFreedAndADeadWorldFailsTheCall)
{
	UVendorTestNode* Node = Target(TEXT("node"));
	UVendorTestNode* Worldless = Target(TEXT("worldless"));
	Worldless->World = nullptr;
	Queue(Node, TEXT("NoUUID"), 1, -1);
	FTestAction* Failing = Queue(Worldless, TEXT("NoWorld"), 1);
	FString FailedWith;
	// A second handler beside the one from Queue. It copies the error text out because the action
	// is deleted soon after, and may capture FailedWith by reference because the frames run inside
	// this test.
	Failing->OnCompleted.AddLambda([&FailedWith](FBasePendingAction* Completed) { FailedWith = static_cast<FTestAction*>(Completed)->Error; });
	Queue(Node, TEXT("Next"), 1);
	Harness->Frames(6, 1.f / 30.f);

	// The entry with UUID -1 is deleted without being sent or completed. The one without a world
	// is completed and fires its output before it is deleted, the reverse of the order for an
	// action that ran.
	const TArray<FString> Expected = {TEXT("NoUUID deleted"), TEXT("NoWorld completed"), TEXT("worldless fired 7"), TEXT("NoWorld deleted"), TEXT("Next sent"),
		TEXT("Next completed"), TEXT("Next deleted"), TEXT("node fired 7")};
	EXPECT_EQ(VendorTest::Joined(VendorTest::Events()), VendorTest::Joined(Expected));
	EXPECT_EQ(FailedWith, TEXT("World is not valid!"));
}

TEST_F(APIManagerQueue, DeinitializeFreesTheWaitingActions)
{
	UVendorTestNode* Node = Target(TEXT("node"));
	Queue(Node, TEXT("A"), 1000);
	Queue(Node, TEXT("B"), 1);
	Queue(Node, TEXT("C"), 1);
	Harness->Frames(2, 1.f / 30.f);
	// At this point A is still running and B and C are waiting; all three must be freed, and B
	// must not be sent on the way out.
	Harness->Stop();
	EXPECT_NE(IndexOf(TEXT("A deleted")), INDEX_NONE);
	EXPECT_NE(IndexOf(TEXT("B deleted")), INDEX_NONE);
	EXPECT_NE(IndexOf(TEXT("C deleted")), INDEX_NONE);
	EXPECT_EQ(IndexOf(TEXT("B sent")), INDEX_NONE);
}

TEST_F(APIManagerQueue, ResetChatDrawsIdsOverTheWholeRangeAndEmptiesTheHistory)
{
	EXPECT_EQ(Manager->GetChatID(), -1);
	Manager->AddChatHistory(TEXT("hello"));
	Manager->ResetChat();
	EXPECT_TRUE(Manager->GetChatHistory().IsEmpty());
	TSet<int32> Ids;
	bool bAboveSmallRange = false;
	for (int32 Draw = 0; Draw < 50; ++Draw)
	{
		Manager->ResetChat();
		EXPECT_GE(Manager->GetChatID(), 0);
		// 32767 is the smallest RAND_MAX the C++ standard allows, so a larger id shows that the
		// draw is not confined to that range.
		bAboveSmallRange = bAboveSmallRange || Manager->GetChatID() > 32767;
		Ids.Add(Manager->GetChatID());
	}
	EXPECT_TRUE(bAboveSmallRange);
	// Leaves room for up to four repeats among the 50 draws.
	EXPECT_GT(Ids.Num(), 45);
	// Differently seeded runs draw different conversations.
	Manager->VeskSeedChatIds(1);
	Manager->ResetChat();
	const int32 First = Manager->GetChatID();
	Manager->VeskSeedChatIds(2);
	Manager->ResetChat();
	EXPECT_NE(Manager->GetChatID(), First);
}

TEST_F(APIManagerQueue, LoadAnimationFromFileReportsEachFailureAndBuildsTheSequence)
{
	USkeleton* Skeleton = FaceFixture::LoadSkeleton();
	UPoseAsset* Poses = FaceFixture::LoadPoseAsset();
	const FString Good = VisemeSDKTest::Wide(Engine.Project.Folder + "/good.json");
	const FString Bad = VisemeSDKTest::Wide(Engine.Project.Folder + "/bad.json");
	ASSERT_TRUE(FFileHelper::SaveStringToFile(VisemeSDKTest::Wide(FaceFixture::MakeResponse().ToJson()), *Good));
	FaceFixture::FResponse Short = FaceFixture::MakeResponse();
	// Frame 0 loses its last weight and the names gain one of 600 characters, so the counts
	// disagree and the text is far longer than a 256-character excerpt.
	Short.Weights[0].pop_back();
	Short.Shapes.push_back(std::string(600, 'x'));
	ASSERT_TRUE(FFileHelper::SaveStringToFile(VisemeSDKTest::Wide(Short.ToJson()), *Bad));

	UAnimSequence* Sequence = nullptr;
	// Starts as true so that the first check proves the failing call wrote it.
	bool bSuccess = true;
	FString Error;
	// Skeleton and path are both unusable here; the expected text shows that the skeleton is
	// checked first.
	Manager->LoadAnimationFromFile(TEXT("/no/such/file.json"), nullptr, 2, Sequence, bSuccess, Error, FATLMappingsInfo());
	EXPECT_FALSE(bSuccess);
	EXPECT_EQ(Error, TEXT("Provide valid skeleton!"));

	Manager->LoadAnimationFromFile(TEXT("/no/such/file.json"), Skeleton, 2, Sequence, bSuccess, Error, FATLMappingsInfo());
	EXPECT_FALSE(bSuccess);
	EXPECT_TRUE(Error.StartsWith(TEXT("File /no/such/file.json does not exist: "))) << VisemeSDKTest::Utf8(Error);

	{
		// The capture lives in its own block, so the warning count below covers this one call.
		FVeskLogCapture Capture;
		Manager->LoadAnimationFromFile(Bad, Skeleton, 2, Sequence, bSuccess, Error, FATLMappingsInfo());
		EXPECT_FALSE(bSuccess);
		EXPECT_TRUE(Error.StartsWith(TEXT("Invalid ATL response json: "))) << VisemeSDKTest::Utf8(Error);
		for (const FVeskLogLine& Line : Capture.Lines())
		{
			EXPECT_LE(Line.Message.Len(), 256 + 3) << "a rejected file is logged whole";
		}
		EXPECT_EQ(Capture.Count(TEXT("LogVisemeSDKAPIManager"), ELogVerbosity::Warning), 1);
	}

	Manager->LoadAnimationFromFile(Good, Skeleton, 2, Sequence, bSuccess, Error, FATLMappingsInfo(Poses, nullptr, true));
	EXPECT_TRUE(bSuccess);
	ASSERT_NE(Sequence, nullptr);
	EXPECT_GT(Sequence->GetPlayLength(), 0.f);
	Skeleton->RemoveFromRoot();
	Poses->RemoveFromRoot();
}
