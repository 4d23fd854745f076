// Images of the chat service: base64 PNG text to textures and files, textures and raw BGRA pixels to PNG.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class UTexture2D;

UCLASS()
class VESKCHATGPTHANDLEIMAGE_API UVeskChatGPTHandleImageLibrary : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UVeskChatGPTHandleImageLibrary, UObject)

public:
	// The first InSizeX * InSizeY pixels (blue, green, red, alpha) as a PNG; true when there are bytes.
	UFUNCTION(BlueprintCallable)
	static bool CompressImageArray(int32 InSizeX, int32 InSizeY, const TArray<uint8>& InUncompressedBGRA, TArray<uint8>& OutCompressedBtye);

	// A new transient BGRA texture of a base64 PNG; null when it does not decode.
	UFUNCTION(BlueprintCallable)
	static UTexture2D* IamgeBase64DataToTexture2D(FString InIamgeBase64String);

	// The decoded image written again as a PNG file.
	UFUNCTION(BlueprintCallable)
	static bool SaveIamgeBase64DataToLocalDisk(FString InIamgeBase64String, FString InFileName);

	// The texture's first mip written as a PNG file.
	UFUNCTION(BlueprintCallable)
	static bool SaveTexture2DToLocalDisk(UTexture2D* InTexture2D, const FString& InFileName);
};
