/*
 * Keeps three bullet chat settings in one save slot, with no copy held in memory between calls.
 * The loaders and savers first have EnsureSave write a default save if none can be loaded, then
 * read the slot again. A saver changes one field of that fresh object and writes it back whole, so
 * the other two settings survive.
 */
#include "SaveGame/BulletChatSave.h"
#include "Kismet/GameplayStatics.h"

const TCHAR* const UBulletChatSave::SlotName = TEXT("BULLETCHAT_SGSLOT");

namespace
{
	constexpr int32 UserIndex = 0;
}

UBulletChatSave* UBulletChatSave::LoadSave()
{
	// Null when nothing was loaded or the slot holds another class.
	return Cast<UBulletChatSave>(UGameplayStatics::LoadGameFromSlot(SlotName, UserIndex));
}

void UBulletChatSave::EnsureSave()
{
	if (LoadSave())
	{
		return;
	}
	UBulletChatSave* Save = Cast<UBulletChatSave>(UGameplayStatics::CreateSaveGameObject(UBulletChatSave::StaticClass()));
	// These defaults are repeated as fallbacks in the three loaders; change them together.
	Save->FontSize = 24;
	Save->SpeedScale = 1.0f;
	Save->bIsOpened = true;
	UGameplayStatics::SaveGameToSlot(Save, SlotName, UserIndex);
}

// A slot that still cannot be read (its file could not be written) reads as
// a new save's values.
int32 UBulletChatSave::LoadFontSize()
{
	EnsureSave();
	const UBulletChatSave* Save = LoadSave();
	return Save ? Save->FontSize : 24;
}

float UBulletChatSave::LoadSpeedScale()
{
	EnsureSave();
	const UBulletChatSave* Save = LoadSave();
	return Save ? Save->SpeedScale : 1.0f;
}

bool UBulletChatSave::LoadIsOpened()
{
	EnsureSave();
	const UBulletChatSave* Save = LoadSave();
	return Save ? Save->bIsOpened : true;
}

void UBulletChatSave::SaveFontSize(int32 InFontSize)
{
	EnsureSave();
	if (UBulletChatSave* Save = LoadSave())
	{
		Save->FontSize = InFontSize;
		// Without the reload above, this write would put stale values over the other settings.
		UGameplayStatics::SaveGameToSlot(Save, SlotName, UserIndex);
	}
}

void UBulletChatSave::SaveSpeedScale(float InSpeedScale)
{
	EnsureSave();
	if (UBulletChatSave* Save = LoadSave())
	{
		Save->SpeedScale = InSpeedScale;
		UGameplayStatics::SaveGameToSlot(Save, SlotName, UserIndex);
	}
}

void UBulletChatSave::SaveIsOpened(bool bInIsOpened)
{
	EnsureSave();
	if (UBulletChatSave* Save = LoadSave())
	{
		Save->bIsOpened = bInIsOpened;
		UGameplayStatics::SaveGameToSlot(Save, SlotName, UserIndex);
	}
}

IMPLEMENT_VESK_CLASS(UBulletChatSave, "/Script/VeskTutoria")
{
	VESK_PROPERTY(FontSize);
	VESK_PROPERTY(SpeedScale);
	VESK_PROPERTY(bIsOpened);
}
