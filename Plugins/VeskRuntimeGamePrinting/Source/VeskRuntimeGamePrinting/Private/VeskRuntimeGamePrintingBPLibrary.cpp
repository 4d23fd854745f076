/*
 * Turns text or slots into message widgets, for code and for Blueprint. The K2_ functions find the
 * world from a context object and pass on to the versions that take a world, with slots first
 * turned into one marked-up text. SpawnGamePrint creates and starts the widget, and GamePrint also
 * puts it on screen. A missing world or class, or a widget that cannot be created, comes back as
 * false or null.
 */
#include "VeskRuntimeGamePrintingBPLibrary.h"
#include "Blueprint/UserWidget.h"
#include "Engine/Engine.h"
#include "Engine/World.h"

namespace
{
	UWorld* WorldOf(UObject* WorldContextObject)
	{
		return GEngine ? GEngine->GetWorldFromContextObject(WorldContextObject, EGetWorldErrorMode::LogAndReturnNull) : nullptr;
	}

	FText SlotsToText(const TArray<FVeskPrintSlot>& InSlot)
	{
		TArray<FVeskPrintText> Texts;
		UVeskRuntimeGamePrintingBPLibrary::SlotsToPrintTexts(InSlot, Texts);
		return FText::FromString(JoinPrintTexts(Texts));
	}

	// Messages stand above the screens and below popups.
	constexpr int32 GamePrintZOrder = 100;
}

// Appends to OutTexts without clearing it. A slot gives one element for its content, even an empty
// one when it has no colour, and a second if it names an image, so the image follows the text.
void UVeskRuntimeGamePrintingBPLibrary::SlotsToPrintTexts(const TArray<FVeskPrintSlot>& InSlot, TArray<FVeskPrintText>& OutTexts)
{
	for (const FVeskPrintSlot& Slot : InSlot)
	{
		// This reference is finished with before the next Emplace_GetRef, which may move the
		// array's storage and leave it dangling.
		FVeskPrintText& Element = OutTexts.Emplace_GetRef();
		Element.SetColor(Slot.Color).AppendContent(Slot.Content);
		if (!Slot.ImgID.IsEmpty())
		{
			OutTexts.Emplace_GetRef().AppendImage(Slot.ImgID);
		}
	}
}

// The caller has to place the returned widget on screen. Its timer is already running by then, so
// time spent before placing it is taken from the time it can be seen.
UUI_GamePrintf* UVeskRuntimeGamePrintingBPLibrary::SpawnGamePrint(UWorld* World, TSubclassOf<UUI_GamePrintf> GamePrintfClass, const FText& InText, float InDieDelayTime)
{
	if (!World || !GamePrintfClass)
	{
		return nullptr;
	}
	UUI_GamePrintf* Widget = CreateWidget<UUI_GamePrintf>(World, GamePrintfClass);
	if (!Widget)
	{
		return nullptr;
	}
	// The delay has to be set before StartDieTimer, which reads it once when it arms the timer.
	Widget->SetDieDelayTime(InDieDelayTime);
	Widget->SetPrintText(InText);
	Widget->StartDieTimer();
	return Widget;
}

bool UVeskRuntimeGamePrintingBPLibrary::GamePrint(UWorld* World, TSubclassOf<UUI_GamePrintf> GamePrintfClass, const FText& InText, float InDieDelayTime)
{
	UUI_GamePrintf* Widget = SpawnGamePrint(World, GamePrintfClass, InText, InDieDelayTime);
	if (!Widget)
	{
		return false;
	}
	Widget->AddToViewport(GamePrintZOrder);
	return true;
}

bool UVeskRuntimeGamePrintingBPLibrary::GamePrint(UWorld* World, TSubclassOf<UUI_GamePrintf> GamePrintfClass, const TArray<FVeskPrintText>& InTexts, float InDieDelayTime)
{
	return GamePrint(World, GamePrintfClass, FText::FromString(JoinPrintTexts(InTexts)), InDieDelayTime);
}

bool UVeskRuntimeGamePrintingBPLibrary::K2_GamePrint(UObject* WorldContextObject, TSubclassOf<UUI_GamePrintf> GamePrintfClass, const TArray<FVeskPrintSlot>& InSlot, float InDieDelayTime)
{
	UWorld* World = WorldOf(WorldContextObject);
	// Without a world the right side is not evaluated, so the slots are not converted either.
	return World && GamePrint(World, GamePrintfClass, SlotsToText(InSlot), InDieDelayTime);
}

bool UVeskRuntimeGamePrintingBPLibrary::K2_GamePrintText(UObject* WorldContextObject, TSubclassOf<UUI_GamePrintf> GamePrintfClass, const FText& InText, float InDieDelayTime)
{
	UWorld* World = WorldOf(WorldContextObject);
	return World && GamePrint(World, GamePrintfClass, InText, InDieDelayTime);
}

UUI_GamePrintf* UVeskRuntimeGamePrintingBPLibrary::K2_SpawnGamePrint(UObject* WorldContextObject, TSubclassOf<UUI_GamePrintf> GamePrintfClass, const TArray<FVeskPrintSlot>& InSlot, float InDieDelayTime)
{
	UWorld* World = WorldOf(WorldContextObject);
	// Like SpawnGamePrint, this leaves placing the widget to the Blueprint that called it.
	return World ? SpawnGamePrint(World, GamePrintfClass, SlotsToText(InSlot), InDieDelayTime) : nullptr;
}

IMPLEMENT_VESK_CLASS(UVeskRuntimeGamePrintingBPLibrary, "/Script/VeskRuntimeGamePrinting")
{
	VESK_FUNCTION(K2_GamePrint);
	VESK_FUNCTION(K2_GamePrintText);
	VESK_FUNCTION(K2_SpawnGamePrint);
}
