// The MCI command strings of sound playback on the null audio device: the
// commands the system sends, the error codes MCI gives, and a stop from
// another thread ending a blocking playback.
#include "Windows/MMSystem.h"
#include "Windows/VeskAudioDevice.h"
#include "VeskTestWave.h"

#include "Containers/StringConv.h"
#include "Misc/FileHelper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace
{
	// Gives each test a directory of its own, the null device and an empty record of played
	// sounds. The record is reached through static calls and outlives a test, as an open alias
	// would, so both ends of a test clean up.
	class MCI : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			setenv("VESK_AUDIO_DEVICE", "null", 1);
			// Process id and test name together keep two runs, or two tests of one run, from
			// writing into the same directory.
			Dir = std::filesystem::temp_directory_path() / ("vesk-mci-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
			std::filesystem::create_directories(Dir);
			FVeskAudioDevice::ClearPlayed();
		}
		void TearDown() override
		{
			// A test that stopped at a failed ASSERT may leave the alias open, and the next open
			// would then give MCIERR_DUPLICATE_ALIAS. When the test closed it already, this
			// returns an error that is ignored.
			Send(TEXT("close music"));
			std::filesystem::remove_all(Dir);
		}
		FString File(const char* Name, const TArray<uint8>& Bytes)
		{
			const FString Path = FString(UTF8_TO_TCHAR((Dir / Name).string().c_str()));
			FFileHelper::SaveArrayToFile(Bytes, *Path);
			return Path;
		}
		// Static, so the player thread's lambda further down can call it without capturing the
		// fixture.
		static MCIERROR Send(const FString& Command) { return mciSendStringW(*Command, nullptr, 0, nullptr); }

		std::filesystem::path Dir;
	};
}

TEST_F(MCI, OpenPlayCloseAsTheSoundHandleSendsThem)
{
	const FString Path = File("a.wav", VeskTestWave::SilentMonoWav(16000, 160));
	EXPECT_EQ(Send(FString::Printf(TEXT("open %s alias music "), *Path)), 0u);
	EXPECT_EQ(Send(TEXT("play music wait")), 0u);
	EXPECT_EQ(Send(TEXT("close music")), 0u);
	const TArray<FVeskPlayedSound> Played = FVeskAudioDevice::GetPlayed();
	ASSERT_EQ(Played.Num(), 1);
	EXPECT_EQ(Played[0].Path, Path);
	// 160 samples at 16000 per second are 0.01 seconds.
	EXPECT_DOUBLE_EQ(Played[0].Seconds, 0.01);
	EXPECT_TRUE(Played[0].bCompleted);
}

TEST_F(MCI, FailuresGiveTheErrorCodesOfMCI)
{
	const FString Wav = File("b.wav", VeskTestWave::SilentMonoWav(8000, 8));
	// Readable, but no RIFF data: the 11 characters of the text without the terminating zero. It
	// separates MCIERR_INVALID_FILE from MCIERR_FILE_NOT_FOUND.
	const FString Text = File("c.wav", TArray<uint8>((const uint8*)"{\"error\":1}", 11));
	struct FCase
	{
		FString Command;
		MCIERROR Expected;
	};
	// The order matters, as the commands share one alias. The first four need it closed, the
	// failed opens must leave it free for the good one, and the second good open fails because the
	// first still holds the name. After the first close the name is unknown again.
	const FCase Cases[] = {
		{TEXT("play music wait"), MCIERR_INVALID_DEVICE_NAME},
		{TEXT("stop music"), MCIERR_INVALID_DEVICE_NAME},
		{TEXT("resume music"), MCIERR_INVALID_DEVICE_NAME},
		{TEXT("close music"), MCIERR_INVALID_DEVICE_NAME},
		{TEXT("open  alias music "), MCIERR_MISSING_DEVICE_NAME},
		{FString::Printf(TEXT("open %s/missing.wav alias music "), UTF8_TO_TCHAR(Dir.string().c_str())), MCIERR_FILE_NOT_FOUND},
		{FString::Printf(TEXT("open %s alias music "), *Text), MCIERR_INVALID_FILE},
		{TEXT("jump music"), MCIERR_UNRECOGNIZED_COMMAND},
		{TEXT(""), MCIERR_MISSING_COMMAND_STRING},
		{FString::Printf(TEXT("open %s alias music "), *Wav), 0u},
		{FString::Printf(TEXT("open %s alias music "), *Wav), MCIERR_DUPLICATE_ALIAS},
		{TEXT("play music"), MCIERR_UNSUPPORTED_FUNCTION},
		{TEXT("play music fast"), MCIERR_UNRECOGNIZED_KEYWORD},
		{TEXT("resume music"), 0u},
		{TEXT("stop music"), 0u},
		{TEXT("close music"), 0u},
		{TEXT("close music"), MCIERR_INVALID_DEVICE_NAME},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Send(Case.Command), Case.Expected) << TCHAR_TO_UTF8(*Case.Command);
	}
	// The one complete play command came before the open, and those sent on the open alias were
	// refused, so nothing may have reached the device.
	EXPECT_EQ(FVeskAudioDevice::GetPlayed().Num(), 0);
}

TEST_F(MCI, AQuotedFileIsOneWordWithoutItsQuotes)
{
	std::filesystem::create_directories(Dir / "a b");
	const FString Path = File("a b/c d.wav", VeskTestWave::SilentMonoWav(8000, 80));
	const FString D = UTF8_TO_TCHAR(Dir.string().c_str());
	struct FCase
	{
		FString Command;
		MCIERROR Expected;
	};
	// Run in order on one alias: each open up to the one with tabs must fail and leave the name
	// free. That one also shows that a tab separates words, and "MUSIC" that an alias matches in
	// any case.
	const FCase Cases[] = {
		// Unquoted, the blanks split the path and the rest is no keyword.
		{FString::Printf(TEXT("open %s alias music "), *Path), MCIERR_UNRECOGNIZED_KEYWORD},
		{FString::Printf(TEXT("open \"%s alias music "), *Path), MCIERR_NO_CLOSING_QUOTE},
		{TEXT("open \""), MCIERR_NO_CLOSING_QUOTE},
		{FString::Printf(TEXT("open \"%s\"alias music "), *Path), MCIERR_EXTRA_CHARACTERS},
		{TEXT("open \"\" alias music "), MCIERR_MISSING_DEVICE_NAME},
		// A quoted word is a name, never a keyword.
		{FString::Printf(TEXT("open \"%s\" \"alias\" music "), *Path), MCIERR_UNRECOGNIZED_KEYWORD},
		{FString::Printf(TEXT("open \"%s\" alias \"\""), *Path), MCIERR_MISSING_STRING_ARGUMENT},
		{TEXT("\"open\" music"), MCIERR_UNRECOGNIZED_COMMAND},
		// A quote inside an unquoted word is part of the name.
		{FString::Printf(TEXT("open %s/x\"y.wav alias music "), *D), MCIERR_FILE_NOT_FOUND},
		{FString::Printf(TEXT("open\t\"%s\"\talias music "), *Path), 0u},
		{TEXT("play music \"wait\""), MCIERR_UNRECOGNIZED_KEYWORD},
		{TEXT("play \"MUSIC\" wait"), 0u},
		{TEXT("close \"music\""), 0u},
		{FString::Printf(TEXT("open \"%s\" alias music "), *Path), 0u},
		{TEXT("play music wait"), 0u},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Send(Case.Command), Case.Expected) << TCHAR_TO_UTF8(*Case.Command);
	}
	const TArray<FVeskPlayedSound> Played = FVeskAudioDevice::GetPlayed();
	// Two plays succeed, one after each good open; the play with the quoted "wait" is refused and
	// must leave no record.
	ASSERT_EQ(Played.Num(), 2);
	for (const FVeskPlayedSound& Sound : Played)
	{
		EXPECT_EQ(Sound.Path, Path);
		EXPECT_TRUE(Sound.bCompleted);
	}
}

// The player thread blocks in its play command while this thread sends stops. The record gains its
// entry when the playback ends, so its count tells this thread when to go on.
TEST_F(MCI, StopFromAnotherThreadEndsABlockingPlayback)
{
	// An hour of silence: only the stop can end it.
	const FString Path = File("long.wav", VeskTestWave::SilentMonoWav(8000, 8000 * 3600));
	ASSERT_EQ(Send(FString::Printf(TEXT("open %s alias music "), *Path)), 0u);
	std::thread Player([] { EXPECT_EQ(Send(TEXT("play music wait")), 0u); });
	// One stop would not do: sent before the playback has begun, it ends nothing and the player
	// would then wait out the hour. So stops are repeated until the record shows the ended sound.
	while (FVeskAudioDevice::GetPlayed().Num() == 0)
	{
		Send(TEXT("stop music"));
		std::this_thread::yield();
	}
	Player.join();
	const TArray<FVeskPlayedSound> Played = FVeskAudioDevice::GetPlayed();
	ASSERT_EQ(Played.Num(), 1);
	// The play command itself still returned 0 in the other thread; this flag is what tells a
	// stopped sound from a finished one.
	EXPECT_FALSE(Played[0].bCompleted);
	EXPECT_EQ(Send(TEXT("close music")), 0u);
}

TEST(WaveData, ReadsTheFormatAndRefusesWhatIsNoWave)
{
	FVeskWaveData Wave;
	// 441 samples at 22050 per second give the 0.02 seconds expected below.
	TArray<uint8> Bytes = VeskTestWave::SilentMonoWav(22050, 441);
	ASSERT_TRUE(FVeskWaveData::Parse(Bytes, Wave));
	EXPECT_EQ(Wave.SampleRate, 22050);
	EXPECT_EQ(Wave.Channels, 1);
	EXPECT_EQ(Wave.BitsPerSample, 16);
	EXPECT_DOUBLE_EQ(Wave.GetSeconds(), 0.02);
	// Offset 20 is the low byte of the format tag: 12 bytes of RIFF header, then 8 of chunk id and
	// size, come before it.
	Bytes[20] = 2; // format tag 2 (ADPCM) is not played
	EXPECT_FALSE(FVeskWaveData::Parse(Bytes, Wave));
	EXPECT_FALSE(FVeskWaveData::Parse(TArray<uint8>((const uint8*)"RIFF", 4), Wave));
}

TEST(WaveData, ChunkSizesAreBoundByTheBytesPresent)
{
	// An extra chunk before "fmt " whose size field a hostile file sets anywhere.
	auto WithChunkBefore = [](uint32 Size) {
		// Builds the 12-byte RIFF header, a LIST chunk with the given size field and two real
		// bytes, then the untouched rest of the wave. The RIFF size is copied as it was and does
		// not count the 10 added bytes.
		const TArray<uint8> Wave = VeskTestWave::SilentMonoWav(8000, 8);
		TArray<uint8> Out;
		Out.Append(Wave.GetData(), 12);
		Out.Append((const uint8*)"LIST", 4);
		for (int32 i = 0; i < 4; ++i)
		{
			// Chunk sizes are little-endian, so the lowest byte goes first.
			Out.Add((uint8)(Size >> (8 * i)));
		}
		Out.AddZeroed(2);
		Out.Append(Wave.GetData() + 12, Wave.Num() - 12);
		return Out;
	};
	struct FCase
	{
		uint32 Size;
		bool bReads;
	};
	// Size 2 matches the bytes present, and size 1 reads too because chunks are padded to an even
	// length. The others point far past the end: those just below 0x80000000 would overflow a
	// signed 32-bit offset once added to it, and those from there up turn negative as int32.
	const FCase Cases[] = {{2, true}, {1, true}, {0x7FFFFFF0u, false}, {0x7FFFFFF7u, false}, {0x7FFFFFFFu, false}, {0x80000000u, false}, {0xFFFFFFFFu, false}};
	for (const FCase& Case : Cases)
	{
		FVeskWaveData Wave;
		EXPECT_EQ(FVeskWaveData::Parse(WithChunkBefore(Case.Size), Wave), Case.bReads) << Case.Size;
	}
	// A data chunk that claims more than the file holds gives the bytes present.
	TArray<uint8> Cut = VeskTestWave::SilentMonoWav(8000, 8);
	// Bytes 40 to 43 are the data chunk's size in the 44-byte header; they become 0x7FFFFFF0.
	Cut[40] = 0xF0;
	Cut[41] = Cut[42] = 0xFF;
	Cut[43] = 0x7F;
	FVeskWaveData Wave;
	ASSERT_TRUE(FVeskWaveData::Parse(Cut, Wave));
	// 8 samples of 2 bytes each, whatever the size field claims.
	EXPECT_EQ(Wave.Samples.Num(), 16);
}
