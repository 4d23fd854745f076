/*
 * Shows one message and takes itself off the screen after a while. StartDieTimer arms a one-shot
 * timer and plays the start animation; the timer ends in Die, which removes the widget and tells
 * the listeners. The setters for images, coloured text and lists build markup and all end in the
 * SetPrintText that takes a plain FText.
 */
#include "UI/UI_GamePrintf.h"
#include "Components/RichTextBlock.h"
#include "Blueprint/WidgetBlueprintGeneratedClass.h"
#include "Engine/World.h"
#include "TimerManager.h"

void UUI_GamePrintingBase::NativeConstruct()
{
	Super::NativeConstruct();
}

void UUI_GamePrintingBase::NativeDestruct()
{
	Super::NativeDestruct();
}

IMPLEMENT_VESK_CLASS(UUI_GamePrintingBase, "/Script/VeskRuntimeGamePrinting")
{
	VESK_PROPERTY(ParentWidget);
}

void UUI_GamePrintf::NativeConstruct()
{
	Super::NativeConstruct();
}

void UUI_GamePrintf::NativeDestruct()
{
	Super::NativeDestruct();
}

// May also be called early: clearing the timer keeps it from firing a second time. The broadcast
// comes last, so listeners get a widget that has already left its parent.
void UUI_GamePrintf::Die()
{
	if (UWorld* World = GetWorld())
	{
		if (World->GetTimerManager().TimerExists(DieTimerHandle))
		{
			World->GetTimerManager().ClearTimer(DieTimerHandle);
		}
	}
	RemoveFromParent();
	DeletedDelegate.Broadcast(this);
}

void UUI_GamePrintf::StartDieTimer()
{
	if (UWorld* World = GetWorld())
	{
		// DieDelayTime is read here, so a later change does not move a running timer. With 0 or
		// less the timer manager sets no timer, and the message stays until Die is called.
		World->GetTimerManager().SetTimer(DieTimerHandle, this, &UUI_GamePrintf::Die, DieDelayTime, false);
	}
	PlayTextAnim();
}

UWidgetAnimation* UUI_GamePrintf::FindTextAnim(const FString& InName) const
{
	const UWidgetBlueprintGeneratedClass* WidgetClass = Cast<UWidgetBlueprintGeneratedClass>(GetClass());
	if (!WidgetClass)
	{
		return nullptr;
	}
	// The class holds its animations under names ending in _INST, so "FadeIn" finds "FadeIn_INST",
	// in whatever case. An unknown name gives null and nothing plays.
	const FString Wanted = InName + TEXT("_INST");
	for (UWidgetAnimation* Animation : WidgetClass->Animations)
	{
		if (Animation && Animation->GetName().Equals(Wanted, ESearchCase::IgnoreCase))
		{
			return Animation;
		}
	}
	return nullptr;
}

void UUI_GamePrintf::PlayTextAnimByName(const FString& InName)
{
	if (UWidgetAnimation* Animation = FindTextAnim(InName))
	{
		PlayAnimation(Animation, 0.f, 1, EUMGSequencePlayMode::Forward, 1.0f, false);
	}
}

void UUI_GamePrintf::PlayTextAnim()
{
	if (StartAnimName.IsEmpty())
	{
		return;
	}
	PlayTextAnimByName(StartAnimName);
}

// Replaces the whole text with the image; it does not add to what is shown.
void UUI_GamePrintf::SetImage(FString InImgID)
{
	FVeskPrintText Element;
	Element.AppendImage(InImgID);
	SetPrintText(FText::FromString(Element.Text));
}

void UUI_GamePrintf::SetPrintText(const TArray<FVeskPrintText>& InTexts)
{
	SetPrintText(FText::FromString(JoinPrintTexts(InTexts)));
}

void UUI_GamePrintf::SetPrintText(const FText& InText)
{
	if (TextBlock)
	{
		TextBlock->SetText(InText);
	}
}

// An empty InColor leaves the message blank, because AppendContent adds nothing without a colour.
void UUI_GamePrintf::SetPrintText(const FText& InText, const FString& InColor)
{
	FVeskPrintText Element;
	Element.SetColor(InColor).AppendContent(InText.ToString());
	SetPrintText(FText::FromString(Element.Text));
}

IMPLEMENT_VESK_CLASS(UUI_GamePrintf, "/Script/VeskRuntimeGamePrinting")
{
	VESK_BIND_WIDGET(TextBlock);
	VESK_PROPERTY(StartAnimName);
	VESK_FUNCTION(Die);
	VESK_FUNCTION(PlayTextAnim);
	VESK_FUNCTION(SetDieDelayTime);
	VESK_FUNCTION(SetImage);
}
