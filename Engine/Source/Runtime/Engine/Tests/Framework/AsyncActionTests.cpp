// Blueprint asynchronous nodes: a registered node outlives garbage
// collection until it is ready to be destroyed; script messages are log lines.
#include "Kismet/BlueprintAsyncActionBase.h"
#include "Logging/LogCapture.h"
#include "UObject/GarbageCollection.h"

#include <gtest/gtest.h>

namespace
{
	class UTestAsyncNode : public UBlueprintAsyncActionBase
	{
		VESK_CLASS(UTestAsyncNode, UBlueprintAsyncActionBase)
	};
}

IMPLEMENT_VESK_CLASS(UTestAsyncNode, "/Script/EngineFrameworkTests") {}

TEST(BlueprintAsyncAction, ARegisteredNodeLivesUntilItIsReadyToBeDestroyed)
{
	// A weak pointer does not keep its object alive, so surviving the first collection can only
	// come from the registration.
	TWeakObjectPtr<UTestAsyncNode> Node = NewObject<UTestAsyncNode>();
	Node->RegisterWithGameInstance(nullptr);
	// Registering and releasing are each done twice to show that a repeated call does no harm.
	Node->RegisterWithGameInstance(nullptr);
	CollectGarbage();
	ASSERT_TRUE(Node.IsValid());
	EXPECT_TRUE(Node->VeskIsRegistered());
	Node->SetReadyToDestroy();
	Node->SetReadyToDestroy();
	// The registration is gone and nothing else refers to the node, so this pass takes it.
	CollectGarbage();
	EXPECT_FALSE(Node.IsValid());
}

TEST(BlueprintAsyncAction, ScriptMessagesAreLinesOfTheirVerbosity)
{
	// The capture must exist before the messages are written. One line counted at each verbosity
	// shows that the two are kept apart.
	FVeskLogCapture Capture;
	FFrame::KismetExecutionMessage(TEXT("Async action is already running"), ELogVerbosity::Warning);
	FFrame::KismetExecutionMessage(TEXT("Activate!"), ELogVerbosity::Log);
	EXPECT_EQ(Capture.Count(TEXT("LogScript"), ELogVerbosity::Warning), 1);
	EXPECT_EQ(Capture.Count(TEXT("LogScript"), ELogVerbosity::Log), 1);
	EXPECT_TRUE(Capture.Contains(TEXT("Async action is already running")));
}
