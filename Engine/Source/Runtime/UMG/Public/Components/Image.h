// An image: its brush is recorded (the texture is kept alive by it).
#pragma once

#include "Components/Widget.h"
#include "Styling/SlateBrush.h"
#include "Materials/MaterialInterface.h"

class UTexture2D;


UCLASS()
class UImage : public UWidget
{
	GENERATED_BODY()
	VESK_CLASS(UImage, UWidget)

public:
	const FSlateBrush& GetBrush() const { return Brush; }
	// With bMatchSize the brush takes the texture's size.
	void SetBrushFromTexture(UTexture2D* Texture, bool bMatchSize = false);
	void SetBrushFromMaterial(UMaterialInterface* Material) { Brush.SetResourceObject(Material); }
	void SetColorAndOpacity(FLinearColor InColorAndOpacity) { ColorAndOpacity = InColorAndOpacity; }
	FLinearColor GetColorAndOpacity() const { return ColorAndOpacity; }

	UPROPERTY() FSlateBrush Brush;
	FLinearColor ColorAndOpacity = FLinearColor::White;

	virtual bool VeskReadContentProperty(const FString& Key, const TSharedPtr<FJsonValue>& Value) override;
};
