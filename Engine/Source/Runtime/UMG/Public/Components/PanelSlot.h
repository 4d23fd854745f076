// A widget's place in its parent panel. Slots record what callers set
// (padding, alignment, size); nothing is laid out.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Layout/Margin.h"
#include "Types/SlateEnums.h"
#include "Components/SlateWrapperTypes.h"

class UWidget;
class FJsonValue;
class UPanelWidget;

UCLASS()
class UPanelSlot : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UPanelSlot, UObject)

public:
	UPROPERTY() UPanelWidget* Parent = nullptr;
	UPROPERTY() UWidget* Content = nullptr;

	// Content layout values that are not registered fields; false for an unknown key.
	virtual bool VeskReadContentProperty(const FString& Key, const TSharedPtr<FJsonValue>& Value) { return false; }
};

// Padding and alignments, shared by the box, overlay, scroll, switcher and
// wrap slots (each keeps its engine class name).
UCLASS()
class UVeskAlignedSlot : public UPanelSlot
{
	GENERATED_BODY()
	VESK_CLASS(UVeskAlignedSlot, UPanelSlot)

public:
	void SetPadding(FMargin InPadding) { Padding = InPadding; }
	FMargin GetPadding() const { return Padding; }
	void SetHorizontalAlignment(EHorizontalAlignment InAlignment) { HorizontalAlignment = InAlignment; }
	EHorizontalAlignment GetHorizontalAlignment() const { return HorizontalAlignment; }
	void SetVerticalAlignment(EVerticalAlignment InAlignment) { VerticalAlignment = InAlignment; }

	UPROPERTY() FMargin Padding;
	UPROPERTY() EHorizontalAlignment HorizontalAlignment = HAlign_Fill;
	UPROPERTY() EVerticalAlignment VerticalAlignment = VAlign_Fill;
};

// Box slots also carry a size rule.
UCLASS()
class UVeskBoxSlot : public UVeskAlignedSlot
{
	GENERATED_BODY()
	VESK_CLASS(UVeskBoxSlot, UVeskAlignedSlot)

public:
	void SetSize(FSlateChildSize InSize) { Size = InSize; }
	FSlateChildSize GetSize() const { return Size; }

	UPROPERTY() FSlateChildSize Size = FSlateChildSize(ESlateSizeRule::Automatic);
};
