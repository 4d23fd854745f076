// The character's blocking sentence playback hands MCI a quoted path, so a
// sound in a folder whose name holds blanks plays (null audio device).
#include "Character/MetaHumanSpeaking.h"
#include "Misc/FileHelper.h"
#include "Windows/VeskAudioDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
	// A mono 16-bit PCM WAV of Frames silent frames.
	TArray<uint8> MakeWav(uint32 SampleRate, uint32 Frames)
	{
		TArray<uint8> Out;
		auto Put = [&Out](uint32 Value, int32 Size) {
			for (int32 i = 0; i < Size; ++i)
			{
				Out.Add((uint8)(Value >> (8 * i)));
			}
		};
		const uint32 DataBytes = Frames * 2;
		Out.Append((const uint8*)"RIFF", 4);
		Put(36 + DataBytes, 4);
		Out.Append((const uint8*)"WAVEfmt ", 8);
		Put(16, 4);
		Put(1, 2);
		Put(1, 2);
		Put(SampleRate, 4);
		Put(SampleRate * 2, 4);
		Put(2, 2);
		Put(16, 2);
		Out.Append((const uint8*)"data", 4);
		Put(DataBytes, 4);
		Out.AddZeroed((int32)DataBytes);
		return Out;
	}
}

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
		ASSERT_TRUE(FFileHelper::SaveArrayToFile(MakeWav(8000, 80), *Path));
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
