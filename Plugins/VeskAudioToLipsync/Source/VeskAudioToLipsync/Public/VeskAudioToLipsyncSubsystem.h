// The engine subsystem through which scripts turn speech audio into a face
// animation via the cloud lip-sync service, and which keeps its token fresh.
#pragma once

#include "CoreMinimal.h"
#include "Animation/AnimSequence.h"
#include "Animation/PoseAsset.h"
#include "Curves/RichCurve.h"
#include "Subsystems/EngineSubsystem.h"
#include "UObject/ScriptDelegates.h"
#include "VeskAudioToLipsyncBlendShape.h"

DECLARE_DYNAMIC_DELEGATE_ThreeParams(AudioToLipsyncBPDelegate, UAnimSequence*, InAnimSequence, int32, Index, const FString&, InMsg);
DECLARE_DELEGATE_ThreeParams(FAudioToLipsyncCompleteDelegate, UAnimSequence*, int32, const FString&);

USTRUCT(BlueprintType)
struct FVeskATLAnimInfo
{
	VESK_STRUCT(FVeskATLAnimInfo)
	UPROPERTY(EditAnywhere, BlueprintReadWrite) USkeleton* Skeleton = nullptr;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) UPoseAsset* PoseAsset = nullptr;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) ERichCurveInterpMode InterpMode = RCIM_Linear;
	UPROPERTY() UObject* Parent = nullptr;
	UPROPERTY() FString Name;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 Index = -1;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) AudioToLipsyncBPDelegate OnAudioToLipsyncCompleteBPDelegate;
	FAudioToLipsyncCompleteDelegate OnAudioToLipsyncCompleteDelegate;
};

// Builds a sequence from a blend-shape JSON text for Info's skeleton and pose
// asset; null when nothing can be built. The client's fallback when the vendor
// factory yields nothing.
UAnimSequence* CreateAnimSequenceFromJson(const FString& JsonText, const FVeskATLAnimInfo& Info);

// The service's bone names to the face skeleton's bones (neck and both eyes);
// keys ignore case. Both builders of the client map bones through it.
const TMap<FString, FString>& FaceBoneNameTable();

UCLASS()
class UVeskAudioToLipsyncSubsystem : public UEngineSubsystem
{
	GENERATED_BODY()
	VESK_CLASS(UVeskAudioToLipsyncSubsystem, UEngineSubsystem)

public:
	UVeskAudioToLipsyncSubsystem();
	virtual ~UVeskAudioToLipsyncSubsystem() override;

	UFUNCTION(BlueprintCallable) bool AudioToAnimationByFile(const FVeskATLRequest& InATLInfo, const FVeskATLAnimInfo& InATLAnimInfo, FString InAudioPath);
	UFUNCTION(BlueprintCallable) bool AudioToAnimationByMemory(const FVeskATLRequest& InATLInfo, const FVeskATLAnimInfo& InATLAnimInfo, const TArray<uint8>& InAudioData);
	UFUNCTION(BlueprintCallable) bool VeskAudioToAnimationByFile(const FVeskATLAnimInfo& InATLAnimInfo, FString InAudioPath);
	UFUNCTION(BlueprintCallable) bool VeskAudioToAnimationByMemory(const FVeskATLAnimInfo& InATLAnimInfo, const TArray<uint8>& InAudioData);
	// Blocking guest-token fetch; the settings are not touched.
	UFUNCTION(BlueprintCallable) void GenerateToken(FString& OutToken);
	// Empties the stored token, fetches a fresh one (blocking), stamps the time and saves it.
	UFUNCTION(BlueprintCallable) void RegenerationToken();
	// The same renewal without blocking the game thread: the token is emptied
	// now; the fresh one, the time stamp and the save follow when the answer
	// arrives. A renewal still running is replaced. For the chat screen's close.
	void RegenerationTokenInBackground();
	bool IsTokenRenewalRunning() const { return TokenRenewal.IsValid(); }

	void OnATLRequestComplete(FHttpRequestPtr Request, FHttpResponsePtr Response, bool bConnectedSuccessfully);

	// Whether an upload must fetch a token first: none stored, or stored at
	// least 24 hours (864,000,000,000 ticks) before NowTicks.
	static bool NeedsNewToken(const FString& Token, int64 TimeStamp, int64 NowTicks);

	int32 NumPendingRequests() const { return PendingRequests.Num(); }
	const TSharedPtr<FVeskAudioToLipsyncBlendShape>& GetClient() const { return Client; }

	static void AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector);

private:
	TSharedPtr<FVeskAudioToLipsyncBlendShape> Client;
	TMap<FGuid, FVeskATLAnimInfo> PendingRequests;
	// The background renewal's request; released with the subsystem, so a late
	// answer is dropped.
	TSharedPtr<FVeskATLHttp> TokenRenewal;
};
