/*
 * Turns speech audio into a face animation through the cloud service. An upload checks the
 * animation info, renews the token if it is missing or a day old, files the info under a new GUID
 * in PendingRequests and hands the audio to the client. The completion finds that entry by the
 * GUID in the request's header, builds the sequence from the reply and calls both delegates, with
 * a null sequence on failure. The token and its time stamp sit in the default settings object,
 * which uploads and renewals share.
 */
#include "VeskAudioToLipsyncSubsystem.h"

#include "HAL/PlatformProcess.h"
#include "Interfaces/IHttpResponse.h"
#include "Misc/CString.h"
#include "Misc/DateTime.h"
#include "Misc/FileHelper.h"
#include "UObject/GarbageCollection.h"
#include "VeskAudioToLipsync.h"
#include "VeskAudioToLipsyncJson.h"
#include "VeskAudioToLipsyncSetting.h"

IMPLEMENT_VESK_STRUCT(FVeskATLAnimInfo, "/Script/VeskAudioToLipsync")
{
	VESK_PROPERTY(Skeleton);
	VESK_PROPERTY(PoseAsset);
	VESK_PROPERTY(InterpMode);
	VESK_PROPERTY(Parent);
	VESK_PROPERTY(Name);
	VESK_PROPERTY(Index);
	VESK_PROPERTY(OnAudioToLipsyncCompleteBPDelegate);
}

IMPLEMENT_VESK_CLASS(UVeskAudioToLipsyncSubsystem, "/Script/VeskAudioToLipsync")
{
	VESK_FUNCTION(AudioToAnimationByFile);
	VESK_FUNCTION(AudioToAnimationByMemory);
	VESK_FUNCTION(VeskAudioToAnimationByFile);
	VESK_FUNCTION(VeskAudioToAnimationByMemory);
	VESK_FUNCTION(GenerateToken);
	VESK_FUNCTION(RegenerationToken);
}

namespace
{
	// One tick short of 24 hours, because NeedsNewToken compares with a strict greater-than: an
	// age of 864,000,000,000 ticks renews the token, one tick less keeps it.
	constexpr int64 TokenLifetimeTicks = 863999999999;
}

UVeskAudioToLipsyncSubsystem::UVeskAudioToLipsyncSubsystem()
{
	Client = MakeShared<FVeskAudioToLipsyncBlendShape>();
	// A weak binding: a completion after the subsystem is gone reaches nobody.
	Client->RequestCompleteDelegate.BindUObject(this, &UVeskAudioToLipsyncSubsystem::OnATLRequestComplete);
	Client->RequestProgressDelegate.BindLambda([](FHttpRequestPtr, int32, int32) {});
	Client->HeaderReceivedDelegate.BindLambda([](FHttpRequestPtr, const FString&, const FString&) {});
}

UVeskAudioToLipsyncSubsystem::~UVeskAudioToLipsyncSubsystem()
{
	PendingRequests.Empty();
	if (Client.IsValid())
	{
		Client->RequestCompleteDelegate.Unbind();
	}
}

// PendingRequests is not a UPROPERTY, so the garbage collector learns of the objects in it only
// through this method.
void UVeskAudioToLipsyncSubsystem::AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector)
{
	Super::AddReferencedObjects(InThis, Collector);
	UVeskAudioToLipsyncSubsystem* This = static_cast<UVeskAudioToLipsyncSubsystem*>(InThis);
	// What an upload in flight will build with must outlive the wait.
	for (TPair<FGuid, FVeskATLAnimInfo>& Pending : This->PendingRequests)
	{
		Collector.AddReferencedObject(Pending.Value.Skeleton, This);
		Collector.AddReferencedObject(Pending.Value.PoseAsset, This);
		Collector.AddReferencedObject(Pending.Value.Parent, This);
	}
}

bool UVeskAudioToLipsyncSubsystem::NeedsNewToken(const FString& Token, int64 TimeStamp, int64 NowTicks)
{
	// The token is never saved and starts out empty in each run, so a recent time stamp from the
	// file cannot by itself spare an upload the fetch.
	return Token.IsEmpty() || NowTicks - TimeStamp > TokenLifetimeTicks;
}

bool UVeskAudioToLipsyncSubsystem::AudioToAnimationByFile(const FVeskATLRequest& InATLInfo, const FVeskATLAnimInfo& InATLAnimInfo, FString InAudioPath)
{
	TArray<uint8> Audio;
	// An unreadable file ends here, before anything is filed, so no delegate is called.
	if (!FFileHelper::LoadFileToArray(Audio, *InAudioPath))
	{
		return false;
	}
	return AudioToAnimationByMemory(InATLInfo, InATLAnimInfo, Audio);
}

bool UVeskAudioToLipsyncSubsystem::AudioToAnimationByMemory(const FVeskATLRequest& InATLInfo, const FVeskATLAnimInfo& InATLAnimInfo, const TArray<uint8>& InAudioData)
{
	// A missing skeleton alone is refused silently; when both are missing, the next check reports
	// the pose asset.
	if (InATLAnimInfo.Skeleton == nullptr && InATLAnimInfo.PoseAsset != nullptr)
	{
		return false;
	}
	if (InATLAnimInfo.PoseAsset == nullptr)
	{
		UE_LOG(VeskAudioToLipsyncLog, Error, TEXT("PoseAsset = NULL; Double click to open it in the editor and load it into memory."));
		return false;
	}

	UVeskAudioToLipsyncSetting* Settings = GetMutableDefault<UVeskAudioToLipsyncSetting>();
	if (NeedsNewToken(Settings->Token, Settings->TimeStamp, FDateTime::Now().GetTicks()))
	{
		RegenerationToken();
	}
	// Read only after the possible renewal, which replaces the stored token.
	const FString Token = Settings->Token;

	const FGuid Guid = FGuid::NewGuid();
	// Filed before the request goes out, since the completion looks this entry up and treats a
	// missing one as an error. From here on the collector also keeps the info's objects alive.
	PendingRequests.Add(Guid, InATLAnimInfo);

	FVeskATLRequestParam Param;
	Param.ID = Guid;
	Param.Index = InATLAnimInfo.Index;
	Param.Token = Token;
	FVeskATLRequest Request = InATLInfo;
	return Client->RequestATL(Request, Param, InAudioData);
}

bool UVeskAudioToLipsyncSubsystem::VeskAudioToAnimationByFile(const FVeskATLAnimInfo& InATLAnimInfo, FString InAudioPath)
{
	return AudioToAnimationByFile(FVeskATLRequest(), InATLAnimInfo, InAudioPath);
}

bool UVeskAudioToLipsyncSubsystem::VeskAudioToAnimationByMemory(const FVeskATLAnimInfo& InATLAnimInfo, const TArray<uint8>& InAudioData)
{
	return AudioToAnimationByMemory(FVeskATLRequest(), InATLAnimInfo, InAudioData);
}

void UVeskAudioToLipsyncSubsystem::GenerateToken(FString& OutToken)
{
	Client->GenerateToken(OutToken);
}

namespace
{
	// The end of a renewal: the outcome is not examined, the time is stamped and saved.
	void StoreRenewedToken(const FString& Token)
	{
		UVeskAudioToLipsyncSetting* Settings = GetMutableDefault<UVeskAudioToLipsyncSetting>();
		Settings->Token = Token;
		// An empty token is stamped as well, but NeedsNewToken also tests for emptiness, so the
		// next upload still fetches one.
		Settings->TimeStamp = FDateTime::Now().GetTicks();
		Settings->SaveSettings();
	}
}

void UVeskAudioToLipsyncSubsystem::RegenerationToken()
{
	GetMutableDefault<UVeskAudioToLipsyncSetting>()->Token.Empty();
	FString Token;
	Client->GenerateToken(Token);
	StoreRenewedToken(Token);
}

void UVeskAudioToLipsyncSubsystem::RegenerationTokenInBackground()
{
	// An upload started before the answer arrives finds the token empty and makes its own blocking
	// fetch.
	GetMutableDefault<UVeskAudioToLipsyncSetting>()->Token.Empty();
	// The settings object outlives every subsystem; the answer touches nothing else.
	TokenRenewal = Client->RequestGuestToken([](const FString& Token) { StoreRenewedToken(Token); });
}

void UVeskAudioToLipsyncSubsystem::OnATLRequestComplete(FHttpRequestPtr Request, FHttpResponsePtr Response, bool bConnectedSuccessfully)
{
	FString Message;
	UAnimSequence* Sequence = nullptr;

	FGuid Guid;
	FGuid::Parse(Request.IsValid() ? Request->GetHeader(TEXT("ATLGuid")) : FString(), Guid);
	// Taken out of the table first: the delegates may start new uploads.
	FVeskATLAnimInfo Pending;
	if (!PendingRequests.RemoveAndCopyValue(Guid, Pending))
	{
		UE_LOG(VeskAudioToLipsyncLog, Error, TEXT("ATLGuid Error"));
		Client->PrevAudioLength = 0;
		return;
	}

	// The flag speaks for the transport only. The response status is not looked at, so a reply
	// with an unusable body shows up as a null sequence with a message.
	if (bConnectedSuccessfully)
	{
		FVeskATLResponse ATLResponse;
		JsonToATLResponse(Response.IsValid() ? Response->GetContentAsString() : FString(), ATLResponse);
		Sequence = ATLResponse.BuildAnimSequence(Pending);
		if (Sequence == nullptr)
		{
			Message = TEXT("InAnimSequence Error.");
		}
	}
	else
	{
		// Message stays empty on this path, which lets a listener tell a failed transfer from a
		// failed build.
		UE_LOG(VeskAudioToLipsyncLog, Error,
			TEXT("The server protocol has changed. Please download the latest plugin. If downloading the latest plugin still does not solve the "
				 "problem, please notify the plugin author."));
		const FString HelpURL = GetDefault<UVeskAudioToLipsyncSetting>()->HelpURL;
		if (!HelpURL.IsEmpty() && FPlatformProcess::CanLaunchURL(*HelpURL))
		{
			FString LaunchError;
			FPlatformProcess::LaunchURL(*HelpURL, nullptr, &LaunchError);
			UE_LOG(VeskAudioToLipsyncLog, Error, TEXT("%s"), *LaunchError);
		}
		ensure(false);
	}

	const int32 Index = FCString::Atoi(Request.IsValid() ? *Request->GetHeader(TEXT("ATLIndex")) : TEXT(""));
	Pending.OnAudioToLipsyncCompleteDelegate.ExecuteIfBound(Sequence, Index, Message);
	Pending.OnAudioToLipsyncCompleteBPDelegate.ExecuteIfBound(Sequence, Index, Message);

	if (Sequence != nullptr)
	{
		// The length is counted in units of 100 ns: 3.5 s gives 35,000,000. From about 214.7 s the
		// value no longer fits an int32, so it is capped before the cast.
		const float Units = Sequence->GetPlayLength() * 10000000.0f;
		Client->PrevAudioLength = Units >= 2147483647.0f ? MAX_int32 : int32(Units);
	}
	else
	{
		Client->PrevAudioLength = 0;
	}
}
