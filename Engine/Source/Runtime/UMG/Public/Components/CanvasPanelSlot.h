// A child's slot in a canvas: position, size, auto-size and z-order. The
// canvas's layout step sizes the child from them.
#pragma once

#include "Components/PanelSlot.h"
#include "Math/Vector2D.h"

UCLASS()
class UCanvasPanelSlot : public UPanelSlot
{
	GENERATED_BODY()
	VESK_CLASS(UCanvasPanelSlot, UPanelSlot)

public:
	void SetPosition(FVector2D InPosition) { Position = InPosition; }
	FVector2D GetPosition() const { return Position; }
	void SetSize(FVector2D InSize) { Size = InSize; }
	FVector2D GetSize() const { return Size; }
	void SetAutoSize(bool InbAutoSize) { bAutoSize = InbAutoSize; }
	// The child's size follows its content (its desired size).
	void SetSizeToContent(bool bInSizeToContent) { bAutoSize = bInSizeToContent; }
	int32 GetZOrder() const { return ZOrder; }

	// "Position" and "Size" as [x, y].
	virtual bool VeskReadContentProperty(const FString& Key, const TSharedPtr<FJsonValue>& Value) override;

	UPROPERTY() bool bAutoSize = false;
	UPROPERTY() int32 ZOrder = 0;
	FVector2D Position;
	FVector2D Size = FVector2D(100, 30);
};
