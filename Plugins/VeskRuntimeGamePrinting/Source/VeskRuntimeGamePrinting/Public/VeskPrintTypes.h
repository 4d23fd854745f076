#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

// One piece of a message as content builds it.
USTRUCT(BlueprintType)
struct FVeskPrintSlot
{
	VESK_STRUCT(FVeskPrintSlot)

	// Rich-text style of Content.
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Color;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Content;
	// Inline image id; empty for none.
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString ImgID;
};

// Markup accumulated in code; each operation returns the element so calls chain.
struct FVeskPrintText
{
	FString Text;
	FString Color;

	FVeskPrintText& SetColor(const FString& InColor);
	// "<Color>Content</>" with the content's markup characters escaped; nothing while Color is empty.
	FVeskPrintText& AppendContent(const FString& InContent);
	// <img id="ImgID">, whatever Color holds (a quote in the id escaped).
	FVeskPrintText& AppendImage(const FString& InImgID);
};

// Text as rich-text markup shows it: & < > and " as their entities.
FString EscapePrintMarkup(const FString& InText);

// The Text fields in order, nothing between them.
FString JoinPrintTexts(const TArray<FVeskPrintText>& InTexts);
// Appends the joined texts to InOutString; true when it is then non-empty.
bool JoinPrintTexts(const TArray<FVeskPrintText>& InTexts, FString& InOutString);
// Copies InString into OutString; true when it is non-empty.
bool JoinPrintTexts(const FString& InString, FString& OutString);
