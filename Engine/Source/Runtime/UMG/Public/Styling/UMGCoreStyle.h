// Stand-in for the engine's core widget style set: every named widget style
// is the style type's defaults (nothing is drawn).
#pragma once

#include "CoreMinimal.h"

class FUMGCoreStyle
{
public:
	static const FUMGCoreStyle& Get()
	{
		static const FUMGCoreStyle Instance;
		return Instance;
	}

	template <typename StyleType>
	const StyleType& GetWidgetStyle(const FName& /*StyleName*/) const
	{
		static const StyleType Default;
		return Default;
	}
};
