#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Math/Color.h"

// The rectangle parameter of CreateBitmap: minimum (X, Y), maximum (Z, W),
// in the engine's four-component vector form.
struct FVeskVector4
{
	double X = 0;
	double Y = 0;
	double Z = 0;
	double W = 0;
};

UENUM(BlueprintType)
enum class EVeskHashOptions : uint8
{
	None = 0,
	EnableVerify = 1,
	ErrorMissingHash = 2,
};
VESK_ENUM(EVeskHashOptions, None, EnableVerify, ErrorMissingHash)

UENUM(BlueprintType)
enum class EVeskEncodingOptions : uint8
{
	AutoDetect = 0,
	ForceAnsi = 1,
	ForceUnicode = 2,
	ForceUTF8 = 3,
	ForceUTF8WithoutBOM = 4,
};
VESK_ENUM(EVeskEncodingOptions, AutoDetect, ForceAnsi, ForceUnicode, ForceUTF8, ForceUTF8WithoutBOM)

UCLASS()
class UVeskFileHelperBPLibrary : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UVeskFileHelperBPLibrary, UObject)

public:
	// A BMP file of DataWidth x DataHeight pixels, every pixel Data (the one
	// colour given is all the pixel data there is). With a Pattern ending in
	// ".bmp" the file is Pattern, else the next free numbered name for it.
	// SubRectangle (min X, Y, max Z, W) is used when X, Y or Z is not 0; a
	// rectangle of zero area means the whole image. OutFilename receives the
	// name only when it is not empty on entry.
	UFUNCTION(BlueprintCallable) static bool CreateBitmap(const FString& Pattern, int32 DataWidth, int32 DataHeight, const FColor& Data,
		const FVeskVector4& SubRectangle, FString& OutFilename, bool bInWriteAlpha = false);
	UFUNCTION(BlueprintCallable) static bool GenerateNextBitmapFilename(const FString& Pattern, const FString& Extension, FString& OutFilename);
	// The newest file below FilePath (bRecurse) or matching the wildcard
	// FilePath, among those whose listed path contains one of the comma
	// separated parts of InSuffix (ASCII case ignored; all when none).
	UFUNCTION(BlueprintCallable) static bool GetRecentlyModifiedFile(FString& OutPath, const FString& FilePath, bool bRecurse, const FString& InSuffix);
	UFUNCTION(BlueprintCallable) static bool IsFilenameValidForSaving(const FString& Filename, FText& OutError);
	UFUNCTION(BlueprintCallable) static bool LoadANSITextFileToStrings(const FString& InFilename, TArray<FString>& OutStrings);
	UFUNCTION(BlueprintCallable) static bool LoadFileToArray(TArray<uint8>& Result, const FString& Filename, int32 Flags);
	UFUNCTION(BlueprintCallable) static bool LoadFileToString(FString& Result, const FString& Filename, EVeskHashOptions VerifyFlags);
	UFUNCTION(BlueprintCallable) static bool LoadFileToStringArray(TArray<FString>& Result, const FString& Filename, EVeskHashOptions VerifyFlags);
	UFUNCTION(BlueprintCallable) static bool SaveArrayToFile(const TArray<uint8>& Array, const FString& Filename, int32 WriteFlags);
	UFUNCTION(BlueprintCallable) static bool SaveStringArrayToFile(const TArray<FString>& Lines, const FString& Filename, EVeskEncodingOptions EncodingOptions, int32 WriteFlags);
	UFUNCTION(BlueprintCallable) static bool SaveStringToFile(const FString& String, const FString& Filename, EVeskEncodingOptions EncodingOptions, int32 WriteFlags);
};
