// What the game viewport shows: the user widgets added to the screen, by
// z-order. Once per frame (the engine loop's viewport-widget step) the
// widgets are laid out (each top-level widget gets the viewport's size, see
// UWidget::VeskArrange), then every painted user widget ticks: top-level
// widgets from the lowest z-order up, each tree parent first. A widget added
// during a frame has no size until the next frame's layout. The widgets on screen are garbage-collection
// roots. When a world is torn down (level change, exit), the widgets of
// that world leave the screen. A map's level script adds the widgets it
// names ("LevelScript": {"Widgets": [{"Class": ..., "ZOrder": n}]}),
// owned by the world's first player controller.
#pragma once

#include "CoreMinimal.h"

class UUserWidget;
class UWorld;

class FVeskViewport
{
public:
	static FVeskViewport& Get();

	// Bottom to top.
	TArray<UUserWidget*> GetWidgets() const;
	bool Contains(const UUserWidget* Widget) const;

	// Removes every widget (of World, or all for null) from the screen.
	void RemoveAll(const UWorld* World = nullptr);
	// One frame's layout and widget ticks; the engine loop calls it, tests may too.
	void Tick(float DeltaTime);
	// The layout step alone.
	void LayOut();

private:
	friend class UUserWidget;
	FVeskViewport();
	void Add(UUserWidget* Widget, int32 ZOrder);
	bool Remove(UUserWidget* Widget);

	struct FEntry
	{
		UUserWidget* Widget = nullptr;
		int32 ZOrder = 0;
	};
	TArray<FEntry> Entries;
};
