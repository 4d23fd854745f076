/*
 * Drives the timer and latent action managers by hand with chosen delta times, so that results
 * depend on no real clock. The timer tests count callback runs after each tick and cover due
 * times, restarting, clearing, pausing, changes made from inside callbacks and timers bound to an
 * object. The latent action test uses a small countdown action whose destructor counts deletions,
 * which shows when the manager lets go of an action.
 */
#include "TimerManager.h"
#include "EngineTestTypes.h"
#include "LatentActions.h"

#include <gtest/gtest.h>

namespace
{
	// Deltas and Calls run in parallel, and Calls holds running totals, not calls per tick. A
	// FirstDelay of -1 means none is given, so the first call comes after Rate.
	struct FTimerCase
	{
		const char* Name;
		float Rate;
		bool bLoop;
		float FirstDelay;
		TArray<float> Deltas;
		// Calls seen after each tick.
		TArray<int32> Calls;
	};
}

TEST(TimerManager, FiresAfterSummedDeltaTime)
{
	// Due times are inclusive and a loop catches up within one tick. At rate 0.5, a tick of 1.6
	// passes 0.5, 1.0 and 1.5 for three calls, and 0.4 more reaches 2.0 for the fourth. In the
	// 0.01 s case the ticks end near 0.033, 0.067 and 0.1, giving totals of 3, 6 and 10. With a
	// first delay of 0.25 and rate 1, calls fall at 0.25 and 1.25.
	const FTimerCase Cases[] = {
		{"one shot after its rate", 1.0f, false, -1.f, {0.4f, 0.4f, 0.4f, 5.f}, {0, 0, 1, 1}},
		{"exactly on the rate", 0.5f, false, -1.f, {0.25f, 0.25f, 0.25f}, {0, 1, 1}},
		{"loop fires every period", 0.5f, true, -1.f, {0.5f, 0.5f, 0.25f, 0.25f}, {1, 2, 2, 3}},
		{"loop owes several periods in one long tick", 0.5f, true, -1.f, {1.6f, 0.4f}, {3, 4}},
		{"a 0.01 s loop runs once per elapsed period at 30 frames a second", 0.01f, true, -1.f, {1.f / 30.f, 1.f / 30.f, 1.f / 30.f}, {3, 6, 10}},
		{"first delay then rate", 1.0f, true, 0.25f, {0.25f, 0.5f, 0.5f}, {1, 1, 2}},
		{"zero first delay fires in the next tick", 1.0f, false, 0.f, {0.01f, 5.f}, {1, 1}},
		{"non-positive rate sets nothing", 0.f, false, -1.f, {10.f}, {0}},
		{"negative rate sets nothing", -1.f, true, -1.f, {10.f}, {0}},
	};
	for (const FTimerCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FTimerManager Timers;
		Timers.Tick(3.f); // time already passed before the timer is set does not count
		int32 Calls = 0;
		FTimerHandle Handle;
		Timers.SetTimer(Handle, [&] { ++Calls; }, Case.Rate, Case.bLoop, Case.FirstDelay);
		// A refused timer leaves the handle invalid; a zero first delay with a positive rate still
		// gives a valid one.
		EXPECT_EQ(Handle.IsValid(), Case.Rate > 0.f);
		for (int32 Index = 0; Index < Case.Deltas.Num(); ++Index)
		{
			Timers.Tick(Case.Deltas[Index]);
			EXPECT_EQ(Calls, Case.Calls[Index]) << "after tick " << Index;
		}
	}
}

TEST(TimerManager, ClearRefreshAndQueries)
{
	FTimerManager Timers;
	int32 A = 0, B = 0;
	FTimerHandle HandleA, HandleB;
	Timers.SetTimer(HandleA, [&] { ++A; }, 1.f, true);
	Timers.SetTimer(HandleB, [&] { ++B; }, 2.f, false);
	EXPECT_TRUE(Timers.IsTimerActive(HandleA));
	EXPECT_FLOAT_EQ(Timers.GetTimerRemaining(HandleB), 2.f);
	Timers.Tick(0.5f);
	EXPECT_FLOAT_EQ(Timers.GetTimerRemaining(HandleB), 1.5f);
	EXPECT_FLOAT_EQ(Timers.GetTimerElapsed(HandleB), 0.5f);

	// Setting a handle again restarts it.
	Timers.SetTimer(HandleB, [&] { B += 10; }, 2.f, false);
	// The clock is now at 2.1. The first HandleB timer would have fired at 2.0, but the restart at
	// 0.5 moved it to 2.5, while A has fired at 1.0 and 2.0.
	Timers.Tick(1.6f);
	EXPECT_EQ(B, 0);
	EXPECT_EQ(A, 2);
	Timers.ClearTimer(HandleA);
	EXPECT_FALSE(HandleA.IsValid());
	EXPECT_FALSE(Timers.TimerExists(HandleA));
	Timers.Tick(0.5f);
	EXPECT_EQ(A, 2);
	// Exactly 10 shows that the replaced callback, which would have added 1, never ran.
	EXPECT_EQ(B, 10);
	EXPECT_FALSE(Timers.TimerExists(HandleB)); // a fired one-shot is gone
	// -1 is the answer for a timer that no longer exists.
	EXPECT_FLOAT_EQ(Timers.GetTimerRemaining(HandleB), -1.f);

	// Paused timers keep their remaining time.
	FTimerHandle HandleC;
	int32 C = 0;
	Timers.SetTimer(HandleC, [&] { ++C; }, 1.f, false);
	Timers.PauseTimer(HandleC);
	EXPECT_FALSE(Timers.IsTimerActive(HandleC));
	EXPECT_TRUE(Timers.TimerExists(HandleC));
	Timers.Tick(5.f);
	EXPECT_EQ(C, 0);
	Timers.UnPauseTimer(HandleC);
	// The 5 seconds spent paused do not count, so the full second is still to run: 0.99 is too
	// short and 0.01 more completes it.
	Timers.Tick(0.99f);
	EXPECT_EQ(C, 0);
	Timers.Tick(0.01f);
	EXPECT_EQ(C, 1);
}

TEST(TimerManager, CallbacksMaySetAndClearTimersDuringTheTick)
{
	FTimerManager Timers;
	TArray<FString> Order;
	FTimerHandle First, Second, Third, Chained;
	// Set out of order on purpose: calls must follow due time, not the order of setting.
	Timers.SetTimer(Second, [&] { Order.Add(TEXT("second")); }, 1.0f, false);
	Timers.SetTimer(First, [&] { Order.Add(TEXT("first")); }, 0.5f, false);
	Timers.SetTimer(Third, [&] {
		Order.Add(TEXT("third"));
		// A timer set from a callback counts from now, not from the tick's start.
		Timers.SetTimer(Chained, [&] { Order.Add(TEXT("chained")); }, 0.1f, false);
		// Second is due at 1.0, inside the same 2.0 tick, yet clearing it at 0.75 must still stop
		// it.
		Timers.ClearTimer(Second);
	}, 0.75f, false);
	Timers.Tick(2.0f);
	EXPECT_EQ(Order, (TArray<FString>{TEXT("first"), TEXT("third")}));
	Timers.Tick(0.1f);
	EXPECT_EQ(Order, (TArray<FString>{TEXT("first"), TEXT("third"), TEXT("chained")}));

	// A next-tick timer that re-posts itself runs once per tick, not forever.
	int32 Reposts = 0;
	// Declared before it is assigned because the lambda captures the variable by reference to call
	// itself; it must stay alive while the timers tick.
	TFunction<void()> Repost;
	Repost = [&] { ++Reposts; Timers.SetTimerForNextTick([&] { Repost(); }); };
	Timers.SetTimerForNextTick([&] { Repost(); });
	Timers.Tick(0.f);
	Timers.Tick(0.f);
	EXPECT_EQ(Reposts, 2);
}

TEST(TimerManager, ObjectBoundTimersStopWithTheirObject)
{
	FTimerManager Timers;
	UTestGameInstance* Object = NewObject<UTestGameInstance>();
	// NumInit is static and shared with other users of the class, so it is zeroed before counting
	// and again at the end.
	UTestGameInstance::NumInit = 0;
	FTimerHandle Handle;
	Timers.SetTimer(Handle, Object, &UTestGameInstance::Init, 1.f, true);
	Timers.Tick(1.f);
	EXPECT_EQ(UTestGameInstance::NumInit, 1);
	Object->MarkAsGarbage();
	CollectGarbage();
	Timers.Tick(1.f);
	EXPECT_EQ(UTestGameInstance::NumInit, 1);
	EXPECT_FALSE(Timers.TimerExists(Handle));
	UTestGameInstance::NumInit = 0;
}

namespace
{
	// Counts down; finishes and fires its node's output when it reaches zero.
	class FCountdownAction : public FPendingLatentAction
	{
	public:
		FCountdownAction(int32 InFrames, const FLatentActionInfo& InInfo, int32* InDestroyed) : Frames(InFrames), Info(InInfo), Destroyed(InDestroyed) {}
		// Writes through Destroyed, so the counter must outlive the action.
		virtual ~FCountdownAction() override { ++*Destroyed; }
		virtual void UpdateOperation(FLatentResponse& Response) override
		{
			--Frames;
			// Counting comes before the test, so an action made with 2 finishes on its second
			// update, and one made with 1 or 0 on its first.
			Response.FinishAndTriggerIf(Frames <= 0, Info.ExecutionFunction, Info.Linkage, Info.CallbackTarget);
		}
		virtual void NotifyObjectDestroyed() override { bObjectGone = true; }
		int32 Frames;
		FLatentActionInfo Info;
		int32* Destroyed;
		bool bObjectGone = false;
	};
}

TEST(LatentActionManager, UpdatesEachFrameFiresTheOutputAndDeletesFinishedActions)
{
	FLatentActionManager Manager;
	UTestLatentTarget* Target = NewObject<UTestLatentTarget>();
	// Rooted so that the CollectGarbage below takes only Doomed.
	Target->AddToRoot();
	int32 Deleted = 0;
	const FLatentActionInfo Info(7, 1, TEXT("OnLatentDone"), Target);
	Manager.AddNewAction(Target, 1, new FCountdownAction(2, Info, &Deleted));
	EXPECT_NE(Manager.FindExistingAction<FCountdownAction>(Target, 1), nullptr);
	EXPECT_EQ(Manager.FindExistingAction<FCountdownAction>(Target, 2), nullptr);
	Manager.ProcessLatentActions(nullptr, 0.1f);
	EXPECT_TRUE(Target->Links.IsEmpty());
	Manager.ProcessLatentActions(nullptr, 0.1f);
	EXPECT_EQ(Target->Links, (TArray<int32>{7}));
	EXPECT_EQ(Deleted, 1);
	EXPECT_EQ(Manager.GetNumActionsForObject(Target), 0);

	// An action whose object dies is told so and deleted; an aborted one too.
	UTestLatentTarget* Doomed = NewObject<UTestLatentTarget>();
	Manager.AddNewAction(Doomed, 1, new FCountdownAction(5, FLatentActionInfo(), &Deleted));
	Manager.AddNewAction(Target, 3, new FCountdownAction(5, FLatentActionInfo(), &Deleted));
	CollectGarbage();
	// Doomed's action is deleted here, while Target's goes from 5 to 4 frames and stays until it
	// is removed.
	Manager.ProcessLatentActions(nullptr, 0.1f);
	EXPECT_EQ(Deleted, 2);
	Manager.RemoveActionsForObject(Target);
	EXPECT_EQ(Deleted, 3);
	EXPECT_EQ(Manager.GetNumActions(), 0);
	Target->RemoveFromRoot();
}
