// Response objects of the lip-sync vendor's service; the lip-sync one is also
// the in-memory form of a blend-shape JSON file.
#pragma once

#include "CoreMinimal.h"
#include "Math/Vector.h"

class FVisemeSDKResponseBase
{
public:
	virtual ~FVisemeSDKResponseBase() = default;
	// The reply body as text; taken by value so it can be moved into the reader.
	virtual void ParseContentString(FString Content) {}
	virtual void ParseContentBytes(const TArray<uint8>& Content) {}
	virtual bool IsBinaryContent() const { return true; }

	bool bSuccess = true;
	FString Error;
};

struct FVisemeSDKATLFrame
{
	double Time = 0.0;
	// Percent, one per blend-shape name.
	TArray<float> Blendshapes;
	// One per bone element that carries at least three "eul" values.
	TArray<FVector> Bones;
};

class FVisemeSDKATLResponse : public FVisemeSDKResponseBase
{
public:
	// Fills the fields and rejects content that cannot drive an animation
	// (bSuccess false, Error "Invalid ATL response json: <content>").
	virtual void ParseContentString(FString Content) override;
	virtual bool IsBinaryContent() const override { return false; }

	FString Version;
	FString Platform;
	int32 FPS = 0;
	TArray<FString> BlendShapesNames;
	TArray<FString> BonesNames;
	TArray<FVisemeSDKATLFrame> Frames;
};
