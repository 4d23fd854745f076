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

// Reply of the guest-token request: "token".
class FVisemeSDKTokenResponse : public FVisemeSDKResponseBase
{
public:
	// An empty or missing "token" is rejected (Error "Invalid API token response
	// json: " and the first 256 characters of the content).
	virtual void ParseContentString(FString Content) override;
	virtual bool IsBinaryContent() const override { return false; }

	FString Token;
};

// Reply of a chat request: "reply".
class FVisemeSDKChatResponse : public FVisemeSDKResponseBase
{
public:
	// An empty or missing "reply" is rejected (Error "Invalid Chat response
	// json: " and the first 256 characters of the content).
	virtual void ParseContentString(FString Content) override;
	virtual bool IsBinaryContent() const override { return false; }

	FString Reply;
};

// Reply of a speech request: the bytes of a WAV file.
class FVisemeSDKTTSResponse : public FVisemeSDKResponseBase
{
public:
	virtual void ParseContentBytes(const TArray<uint8>& InContent) override { Content = InContent; }

	TArray<uint8> Content;
};

// Reply of a combined request: the bytes of a zip archive (see VisemeSDKComboArchive.h).
class FVisemeSDKComboResponse : public FVisemeSDKResponseBase
{
public:
	virtual void ParseContentBytes(const TArray<uint8>& InContent) override { Content = InContent; }

	TArray<uint8> Content;
};
