// Where a media player's media comes from: a file or a URL.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

UCLASS(Abstract)
class UMediaSource : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UMediaSource, UObject)

public:
	// The URL the player opens ("file:///abs/path" for files).
	virtual FString GetUrl() const { return FString(); }
	virtual bool Validate() const { return !GetUrl().IsEmpty(); }
};

UCLASS()
class UFileMediaSource : public UMediaSource
{
	GENERATED_BODY()
	VESK_CLASS(UFileMediaSource, UMediaSource)

public:
	// A path relative to the project's content folder, or absolute.
	void SetFilePath(const FString& Path) { FilePath = Path; }
	FString GetFullPath() const;
	virtual FString GetUrl() const override;

	UPROPERTY() FString FilePath;
};

UCLASS()
class UStreamMediaSource : public UMediaSource
{
	GENERATED_BODY()
	VESK_CLASS(UStreamMediaSource, UMediaSource)

public:
	virtual FString GetUrl() const override { return StreamUrl; }

	UPROPERTY() FString StreamUrl;
};
