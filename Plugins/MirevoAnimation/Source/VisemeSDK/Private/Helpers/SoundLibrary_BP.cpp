/*
 * Reads a whole sound file into memory and has the wave factory build a sound wave from it,
 * logging the factory's error text on failure.
 */
#include "SoundLibrary_BP.h"

#include "Misc/FileHelper.h"
#include "SoundWaveFactory.h"
#include "UObject/Class.h"

DEFINE_LOG_CATEGORY(LogSoundLibrary_BP);

IMPLEMENT_VESK_CLASS(USoundLibrary_BP, "/Script/VisemeSDK")
{
	VESK_FUNCTION(LoadSoundFromFile);
}

bool USoundLibrary_BP::LoadSoundFromFile(const FString& FileName, USoundWave*& OutSound)
{
	TArray<uint8> Bytes;
	// An unreadable file returns without a log line and leaves OutSound as it was.
	if (!FFileHelper::LoadFileToArray(Bytes, *FileName))
	{
		return false;
	}
	FString Error;
	OutSound = FSoundWaveFactory::CreateSoundWave(Bytes, Error, nullptr, FString());
	if (!Error.IsEmpty())
	{
		UE_LOG(LogSoundLibrary_BP, Error, TEXT("%s -- Can't Create Sound Wave : %s"), TEXT("USoundLibrary_BP::LoadSoundFromFile"), *Error);
		return false;
	}
	// An empty file gives no wave and no reason: still no sound.
	return OutSound != nullptr;
}
