// Stand-in for Slate's widgets, as far as engine-level screens use them (the
// movie player's loading screen). Nothing is drawn: painting a widget reads
// every attribute it would draw with, so the values a user would see can be
// checked, and it may happen on another thread than the one that made the
// widget (the movie player paints on its loading thread).
#pragma once

#include "CoreMinimal.h"
#include "Misc/Attribute.h"

class SWidget : public TSharedFromThis<SWidget>
{
public:
	virtual ~SWidget() = default;

	// Paints this widget, then its children.
	void VeskPaint() const
	{
		OnPaint();
		TArray<TSharedRef<SWidget>> Children;
		GetChildren(Children);
		for (const TSharedRef<SWidget>& Child : Children)
		{
			Child->VeskPaint();
		}
	}

	virtual void GetChildren(TArray<TSharedRef<SWidget>>& OutChildren) const {}

protected:
	// Reads what this widget draws.
	virtual void OnPaint() const {}
};

// A widget with one child slot.
class SCompoundWidget : public SWidget
{
public:
	struct FSimpleSlot
	{
		FSimpleSlot& operator[](const TSharedRef<SWidget>& InWidget)
		{
			Widget = InWidget;
			return *this;
		}
		TSharedPtr<SWidget> Widget;
	};

	virtual void GetChildren(TArray<TSharedRef<SWidget>>& OutChildren) const override
	{
		if (ChildSlot.Widget.IsValid())
		{
			OutChildren.Add(ChildSlot.Widget.ToSharedRef());
		}
	}
	TSharedPtr<SWidget> GetContent() const { return ChildSlot.Widget; }

protected:
	FSimpleSlot ChildSlot;
};
