// The comment settings kept across runs in save slot "BULLETCHAT_SGSLOT",
// user 0: whether comments are shown, and a font size and speed scale that
// are stored only.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/SaveGame.h"

UCLASS()
class UBulletChatSave : public USaveGame
{
	GENERATED_BODY()
	VESK_CLASS(UBulletChatSave, USaveGame)

public:
	static const TCHAR* const SlotName;

	// Writes a new save (24, 1.0, shown) when the slot holds none of this class.
	static void EnsureSave();
	static int32 LoadFontSize();
	static float LoadSpeedScale();
	static bool LoadIsOpened();
	static void SaveFontSize(int32 InFontSize);
	static void SaveSpeedScale(float InSpeedScale);
	static void SaveIsOpened(bool bInIsOpened);

private:
	static UBulletChatSave* LoadSave();

	UPROPERTY() int32 FontSize = 0;
	UPROPERTY() float SpeedScale = 0.f;
	UPROPERTY() bool bIsOpened = false;
};
