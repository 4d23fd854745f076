// Wire types of the cloud lip-sync service: the upload's parameters and JSON
// envelope, and the response that is also the blend-shape JSON file.
#pragma once

#include "CoreMinimal.h"
#include "Math/Vector.h"
#include "UObject/Object.h"

UENUM(BlueprintType)
enum class EVeskRigType : uint8
{
	METAHUMAN = 0,
	CUSTOM = 1,
};
VESK_ENUM(EVeskRigType, METAHUMAN, CUSTOM)

UENUM(BlueprintType)
enum class EVeskExplicitEmotion : uint8
{
	SEE_Angry,
	SEE_Calm,
	SEE_Curious,
	SEE_Disgust,
	SEE_Doubt,
	SEE_Dreamy,
	SEE_Embarrassment,
	SEE_Fear,
	SEE_Flirt,
	SEE_Happy,
	SEE_Playful,
	SEE_Positive,
	SEE_Resentment,
	SEE_Shame,
	SEE_Sorrow,
	SEE_Strict,
	SEE_Supplication,
	SEE_Surprise,
	SEE_Wrath,
};
VESK_ENUM(EVeskExplicitEmotion, SEE_Angry, SEE_Calm, SEE_Curious, SEE_Disgust, SEE_Doubt, SEE_Dreamy, SEE_Embarrassment, SEE_Fear, SEE_Flirt,
	SEE_Happy, SEE_Playful, SEE_Positive, SEE_Resentment, SEE_Shame, SEE_Sorrow, SEE_Strict, SEE_Supplication, SEE_Surprise, SEE_Wrath)

// Correlation values and the guest token of one upload; they travel as headers.
USTRUCT(BlueprintType)
struct FVeskATLRequestParam
{
	VESK_STRUCT(FVeskATLRequestParam)
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FGuid ID;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 Index = -1;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Token;
};

USTRUCT(BlueprintType)
struct FEyeMovementParameters
{
	VESK_STRUCT(FEyeMovementParameters)
	UPROPERTY(EditAnywhere, BlueprintReadWrite) bool bEyeMovementMode = false;
};

USTRUCT(BlueprintType)
struct FNeckMovementParameters
{
	VESK_STRUCT(FNeckMovementParameters)
	UPROPERTY(EditAnywhere, BlueprintReadWrite) bool bNeckMovementMode = false;
};

USTRUCT(BlueprintType)
struct FVeskATLInfo
{
	VESK_STRUCT(FVeskATLInfo)
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly) FString Platform = TEXT("unreal");
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString RigVersion = TEXT("shapes_2.0");
	UPROPERTY(EditAnywhere, BlueprintReadWrite) EVeskRigType RigType = EVeskRigType::METAHUMAN;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Engine = TEXT("latest");
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString AnswerFormat = TEXT("json-anim");
	UPROPERTY(EditAnywhere, BlueprintReadWrite) EVeskExplicitEmotion ExplicitEmotion = EVeskExplicitEmotion::SEE_Calm;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FEyeMovementParameters EyeMovementParameters;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FNeckMovementParameters NeckMovementParameters;
};

USTRUCT(BlueprintType)
struct FVeskIOAttributes
{
	VESK_STRUCT(FVeskIOAttributes)
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FVeskATLInfo Atl;
};

USTRUCT(BlueprintType)
struct FVeskIORequestData
{
	VESK_STRUCT(FVeskIORequestData)
	FVeskIORequestData();
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FGuid ID;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Type = TEXT("audioToLipSync");
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FVeskIOAttributes Attributes;
};

USTRUCT(BlueprintType)
struct FVeskIORequestMeta
{
	VESK_STRUCT(FVeskIORequestMeta)
	FVeskIORequestMeta();
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly) FString Platform = TEXT("unreal");
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly) FString PlatformVersion = TEXT("5.1");
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly) bool bEditor = false;
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly) FString PluginVersion;
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly) FString OS = TEXT("Windows");
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly) FString Local;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString PrevType = TEXT("atl");
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 PrevSize = 0;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) float Latency = 0.f;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 PrevAudioLength = 0;
};

// The JSON envelope of one upload.
USTRUCT(BlueprintType)
struct FVeskATLRequest
{
	VESK_STRUCT(FVeskATLRequest)
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FVeskIORequestData Data;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FVeskIORequestMeta Meta;
};

USTRUCT(BlueprintType)
struct FVeskATLBones
{
	VESK_STRUCT(FVeskATLBones)
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString BoneName;
	// X, Y, Z of the bone's "eul" triple.
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FVector BoneValue = FVector(0, 0, 0);
};

USTRUCT(BlueprintType)
struct FVeskFaceFrames
{
	VESK_STRUCT(FVeskFaceFrames)
	// Percent weights, one per entry of BlendShapesNames.
	UPROPERTY(EditAnywhere, BlueprintReadWrite) TArray<double> Blendshapes;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) TArray<FVeskATLBones> Bones;
};

struct FVeskATLAnimInfo;
class UAnimSequence;

// A lip-sync reply, and the content of a blend-shape JSON file.
USTRUCT(BlueprintType)
struct FVeskATLResponse
{
	VESK_STRUCT(FVeskATLResponse)
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Version;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Platform;
	// -1 until a response has been read into the structure.
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 FPS = -1;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) TArray<FVeskFaceFrames> Frames;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) TArray<FString> BlendShapesNames;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) TArray<FString> BonesNames;

	// Builds a face animation sequence from this response; defined by the
	// client's lip-sync module (VeskAudioToLipsync), which owns the animation side.
	UAnimSequence* BuildAnimSequence(const FVeskATLAnimInfo& InATLAnimInfo) const;
};
