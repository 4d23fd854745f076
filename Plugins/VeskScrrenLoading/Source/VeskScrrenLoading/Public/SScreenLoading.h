// The loading screen's widget: one progress bar filled with the load progress
// of the map it was made for. The movie player paints it on its loading
// thread, so it reads only its fixed map name and the engine's thread-safe
// load percentage.
#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/Notifications/SProgressBar.h"

class SScreenLoading : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(SScreenLoading)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs, const FString& InMapName);

	// The load percentage of the map's package as a fraction, kept within 0
	// to 1: a package that is not (or no longer) loading reads 0.
	TOptional<float> GetLoadPercent() const;
	const FString& GetMapName() const { return MapName; }

private:
	FString MapName;
};
