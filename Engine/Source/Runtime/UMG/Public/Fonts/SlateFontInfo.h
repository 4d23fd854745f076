// Stand-in for the engine's FSlateFontInfo: font object, typeface and size (recorded).
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

USTRUCT()
struct FSlateFontInfo
{
	VESK_STRUCT(FSlateFontInfo)

	FSlateFontInfo() = default;
	// The typeface may be left out: (nullptr, 10) records size 10 with neither font object nor
	// typeface.
	FSlateFontInfo(const UObject* InFontObject, float InSize, const FName& InTypefaceFontName = NAME_None)
		: FontObject(InFontObject), TypefaceFontName(InTypefaceFontName), Size(InSize)
	{
	}

	// The font object is compared by address and the size exactly, so two distinct font objects
	// never match.
	bool operator==(const FSlateFontInfo& Other) const { return FontObject == Other.FontObject && TypefaceFontName == Other.TypefaceFontName && Size == Other.Size; }

	UPROPERTY() const UObject* FontObject = nullptr;
	UPROPERTY() FName TypefaceFontName;
	UPROPERTY() float Size = 24.f;
};
