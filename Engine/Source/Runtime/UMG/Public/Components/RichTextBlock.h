// A text in the engine's rich-text markup ("<Style>text</>", `<img id="x">`),
// kept as given: nothing is drawn, so the markup is not parsed.
#pragma once

#include "Components/Widget.h"

UCLASS()
class URichTextBlock : public UWidget
{
	GENERATED_BODY()
	VESK_CLASS(URichTextBlock, UWidget)

public:
	virtual void SetText(const FText& InText) { Text = InText; }
	FText GetText() const { return Text; }

	UPROPERTY() FText Text;

	virtual bool VeskGetText(FString& OutText) const override;
};
