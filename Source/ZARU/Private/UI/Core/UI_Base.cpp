/*
 * Plays a widget animation by its plain name, once and forward from the start; an unknown name
 * does nothing.
 */
#include "UI/Core/UI_Base.h"
#include "Blueprint/WidgetBlueprintGeneratedClass.h"

void UUI_Base::PlayAnimationByName(const FString& Name)
{
	const UWidgetBlueprintGeneratedClass* WidgetClass = Cast<UWidgetBlueprintGeneratedClass>(GetClass());
	if (!WidgetClass)
	{
		return;
	}
	const TArray<UWidgetAnimation*> Animations = WidgetClass->Animations;
	// Compiled widget animations carry this suffix, so "LoginIn" finds "LoginIn_INST".
	const FString Wanted = Name + TEXT("_INST");
	for (UWidgetAnimation* Animation : Animations)
	{
		if (Animation && Animation->GetName().Equals(Wanted, ESearchCase::IgnoreCase))
		{
			PlayAnimation(Animation, 0.f, 1, EUMGSequencePlayMode::Forward, 1.0f, false);
			return;
		}
	}
}

IMPLEMENT_VESK_CLASS(UUI_Base, "/Script/ZARU")
{
	VESK_CONFIG("Engine");
	VESK_PROPERTY(ParentWidget);
}
