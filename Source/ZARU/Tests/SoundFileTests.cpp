// The character's blocking sentence playback hands MCI a quoted path, so a
// sound in a folder whose name holds blanks plays (null audio device).
#include "Character/MetaHumanSpeaking.h"
#include "Misc/FileHelper.h"
#include "VeskTestWave.h"
#include "Windows/VeskAudioDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

TEST(ZARUSoundFile, ASoundInAFolderWithBlanksPlaysToItsEnd)
{
	setenv("VESK_AUDIO_DEVICE", "null", 1);
	const std::filesystem::path Dir = std::filesystem::temp_directory_path() / ("vesk-sound file " + std::to_string(::getpid()));
	std::filesystem::create_directories(Dir / "two  blanks\tand tab");
	FVeskAudioDevice::ClearPlayed();
	const FString Paths[] = {
		UTF8_TO_TCHAR((Dir / "plain.wav").string().c_str()),
		UTF8_TO_TCHAR((Dir / "two  blanks\tand tab" / "a b.wav").string().c_str()),
	};
	for (const FString& Path : Paths)
	{
		ASSERT_TRUE(FFileHelper::SaveArrayToFile(VeskTestWave::SilentMonoWav(8000, 80), *Path));
		EXPECT_TRUE(PlaySoundFile(Path)) << TCHAR_TO_UTF8(*Path);
	}
	// Refused before anything reaches MCI.
	EXPECT_FALSE(PlaySoundFile(FString(UTF8_TO_TCHAR((Dir / "a\"b.wav").string().c_str()))));
	const TArray<FVeskPlayedSound> Played = FVeskAudioDevice::GetPlayed();
	ASSERT_EQ(Played.Num(), 2);
	for (int32 i = 0; i < 2; ++i)
	{
		EXPECT_EQ(Played[i].Path, Paths[i]);
		EXPECT_TRUE(Played[i].bCompleted);
		EXPECT_DOUBLE_EQ(Played[i].Seconds, 0.01);
	}
	std::error_code Error;
	std::filesystem::remove_all(Dir, Error);
	unsetenv("VESK_AUDIO_DEVICE");
}
