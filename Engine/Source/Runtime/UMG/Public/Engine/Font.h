// Stand-in for the engine's font asset: only its identity matters, since no
// text is drawn. The engine's default font is the object at
// UWidget::GetDefaultFontName(), made when first asked for.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

UCLASS()
class UFont : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UFont, UObject)
};
