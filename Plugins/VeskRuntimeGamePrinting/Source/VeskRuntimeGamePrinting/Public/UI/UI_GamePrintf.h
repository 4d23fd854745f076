#pragma once

#include "CoreMinimal.h"
#include "UI/UI_GamePrintingBase.h"
#include "VeskPrintTypes.h"
#include "Engine/TimerHandle.h"
#include "UObject/ScriptDelegates.h"

class URichTextBlock;
class UWidgetAnimation;

DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FDeletedDynamicMulticast, UObject*, InOldGamePrintf);

// One message. Its layout must hold the rich text block "TextBlock".
UCLASS()
class UUI_GamePrintf : public UUI_GamePrintingBase
{
	GENERATED_BODY()
	VESK_CLASS(UUI_GamePrintf, UUI_GamePrintingBase)

public:
	UPROPERTY(BlueprintAssignable) FDeletedDynamicMulticast DeletedDelegate;

	// Clears the die timer, leaves the screen and tells DeletedDelegate.
	UFUNCTION() void Die();
	UFUNCTION() void PlayTextAnim();
	// The running die timer keeps the time it was started with.
	UFUNCTION() void SetDieDelayTime(float InTime) { DieDelayTime = InTime; }
	UFUNCTION() void SetImage(FString InImgID);

	// A one-shot timer of DieDelayTime that calls Die, then the intro animation.
	void StartDieTimer();
	UWidgetAnimation* FindTextAnim(const FString& InName) const;
	void PlayTextAnimByName(const FString& InName);
	void SetPrintText(const TArray<FVeskPrintText>& InTexts);
	void SetPrintText(const FText& InText);
	void SetPrintText(const FText& InText, const FString& InColor);

	float GetDieDelayTime() const { return DieDelayTime; }
	const FTimerHandle& GetDieTimerHandle() const { return DieTimerHandle; }
	URichTextBlock* GetTextBlock() const { return TextBlock; }

protected:
	virtual void NativeConstruct() override;
	virtual void NativeDestruct() override;

private:
	UPROPERTY(Instanced) URichTextBlock* TextBlock = nullptr;
	UPROPERTY(EditDefaultsOnly) FString StartAnimName;
	float DieDelayTime = 7.0f;
	FTimerHandle DieTimerHandle;
};
