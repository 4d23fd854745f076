// Stand-in for the engine's UMG widget system: headless user widgets and the widget kinds the system uses, widget animations, the viewport, and synthetic input.
#pragma once

#include "CoreMinimal.h"
#include "Blueprint/UserWidget.h"
#include "Blueprint/WidgetBlueprintGeneratedClass.h"
#include "Blueprint/WidgetBlueprintLibrary.h"
#include "Blueprint/VeskViewport.h"
#include "Components/Widget.h"
#include "Components/PanelWidget.h"
#include "Automation/VeskWidgetAutomation.h"
