/*
 * Drives latent actions that wait on a service request. Every latent update calls SendRequest
 * again and then tests IsFinished, so a subclass has to make repeated calls harmless. Once
 * finished, OnCompleted is broadcast and the latent node's output is triggered, which ends the
 * action.
 */
#include "BasePendingAction.h"

#include "Engine/Engine.h"
#include "HAL/PlatformTime.h"
#include "VisemeSDKAPIManager.h"

FBasePendingAction::FBasePendingAction() : AliveToken(MakeShared<bool>(true))
{
	APIManager = GEngine ? GEngine->GetEngineSubsystem<UVisemeSDKAPIManager>() : nullptr;
}

FBasePendingAction::~FBasePendingAction()
{
	AliveToken.Reset();
	OnDeleted.Broadcast(this);
}

void FBasePendingAction::UpdateOperation(FLatentResponse& Response)
{
	SendRequest();
	if (!IsFinished())
	{
		return;
	}
	if (!bCompletedBroadcast)
	{
		bCompletedBroadcast = true;
		OnCompleted.Broadcast(this);
	}
	// A node that named no function has nothing to fire: the action still ends.
	Response.FinishAndTriggerIf(true, LatentInfo.ExecutionFunction, LatentInfo.Linkage, LatentInfo.CallbackTarget);
}

TSharedPtr<FVisemeSDKRequestsManager> FBasePendingAction::GetRequestsManager() const
{
	UVisemeSDKAPIManager* Manager = GEngine ? GEngine->GetEngineSubsystem<UVisemeSDKAPIManager>() : nullptr;
	TSharedPtr<FVisemeSDKRequestsManager> RequestsManager = Manager ? Manager->GetRequestsManager() : nullptr;
	checkf(RequestsManager.IsValid(), TEXT("GetRequestsManager().IsValid()"));
	return RequestsManager;
}

void FBasePendingAction::ReleaseRequest(FHttpRequestPtr& Request, bool bSent)
{
	// Dropped before the cancel, so anything that tests the token while CancelRequest runs already
	// sees the action as gone.
	AliveToken.Reset();
	if (bSent && Request.IsValid())
	{
		Request->CancelRequest();
	}
	Request.Reset();
}

double FBasePendingAction::Now()
{
	return FPlatformTime::Seconds();
}

FString FBasePendingAction::ReplyError(const FString& ResponseError, bool bReplied)
{
	// The fallback text needs both no reply and no error text; a reply without error text gives an
	// empty string.
	if (bReplied || !ResponseError.IsEmpty())
	{
		return ResponseError;
	}
	return TEXT("The service sent no reply");
}
