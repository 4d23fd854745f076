#include "SScreenLoading.h"
#include "UObject/AsyncLoading.h"

void SScreenLoading::Construct(const FArguments& InArgs, const FString& InMapName)
{
	MapName = InMapName;
	ChildSlot[SNew(SProgressBar).Percent(this, &SScreenLoading::GetLoadPercent)];
}

TOptional<float> SScreenLoading::GetLoadPercent() const
{
	// The engine reads -1 for a package that is not loading: no negative fill.
	return FMath::Clamp(GetAsyncLoadPercentage(FName(*MapName)) * 0.01f, 0.0f, 1.0f);
}
