// A text shown to the user.
#pragma once

#include "Components/Widget.h"
#include "Styling/SlateColor.h"
#include "Fonts/SlateFontInfo.h"

UCLASS()
class UTextBlock : public UWidget
{
	GENERATED_BODY()
	VESK_CLASS(UTextBlock, UWidget)

public:
	UTextBlock();

	virtual void SetText(FText InText) { Text = InText; }
	FText GetText() const { return Text; }
	void SetColorAndOpacity(FSlateColor InColorAndOpacity) { ColorAndOpacity = InColorAndOpacity; }
	FSlateColor GetColorAndOpacity() const { return ColorAndOpacity; }
	void SetFont(FSlateFontInfo InFontInfo) { Font = InFontInfo; }

	UPROPERTY() FText Text;
	UPROPERTY() FSlateFontInfo Font;
	FSlateColor ColorAndOpacity;

	virtual bool VeskReadContentProperty(const FString& Key, const TSharedPtr<FJsonValue>& Value) override;
	virtual bool VeskGetText(FString& OutText) const override;
	// Without a set size: half the font size per character, 1.2 font sizes high.
	virtual FVector2D VeskComputeDesiredSize() const override;
};
