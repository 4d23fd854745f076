// A widget with child widgets, each in a slot of the panel's slot class.
// Adding a child to a panel that is on screen puts the child on screen at
// once (a user widget child constructs then); removing it takes it off.
#pragma once

#include "Components/Widget.h"
#include "Components/PanelSlot.h"

UCLASS(Abstract)
class UPanelWidget : public UWidget
{
	GENERATED_BODY()
	VESK_CLASS(UPanelWidget, UWidget)

public:
	// Takes Content out of its old parent first. Null (nothing added) for a
	// null widget or when a single-child panel already holds one.
	UPanelSlot* AddChild(UWidget* Content);
	bool RemoveChild(UWidget* Content);
	bool RemoveChildAt(int32 Index);
	void ClearChildren();

	int32 GetChildrenCount() const { return Slots.Num(); }
	UWidget* GetChildAt(int32 Index) const;
	TArray<UWidget*> GetAllChildren() const;
	int32 GetChildIndex(const UWidget* Content) const;
	const TArray<UPanelSlot*>& GetSlots() const { return Slots; }

	virtual void VeskGetChildWidgets(TArray<UWidget*>& OutChildren) const override;
	// The set size, else the largest of the children's.
	virtual FVector2D VeskComputeDesiredSize() const override;

protected:
	virtual UClass* GetSlotClass() const { return UPanelSlot::StaticClass(); }
	virtual bool CanHaveMultipleChildren() const { return true; }
	virtual void OnSlotAdded(UPanelSlot* InSlot) {}
	virtual void OnSlotRemoved(UPanelSlot* InSlot) {}
	virtual void VeskOnEnterScreen() override;
	virtual void VeskOnLeaveScreen() override;
	virtual void VeskArrangeChildren(const FVector2D& Size) override;

	UPROPERTY() TArray<UPanelSlot*> Slots;
};
