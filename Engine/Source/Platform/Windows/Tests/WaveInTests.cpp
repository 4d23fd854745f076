// The waveIn microphone: a WAV file played in real time with captures that
// follow each other without a gap, silence without one, and the event told.
#include "Windows/WaveIn.h"
#include "VeskTestWave.h"

#include "HAL/Event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
	std::string WavOf(const std::vector<int16>& Samples, int Rate)
	{
		TArray<uint8> Pcm;
		Pcm.Append(reinterpret_cast<const uint8*>(Samples.data()), (int32)(Samples.size() * 2));
		const TArray<uint8> Wav = VeskTestWave::MonoWav(Pcm, Rate);
		return std::string(reinterpret_cast<const char*>(Wav.GetData()), (size_t)Wav.Num());
	}

	WAVEFORMATEX Mono16k()
	{
		WAVEFORMATEX Format;
		Format.wFormatTag = WAVE_FORMAT_PCM;
		Format.nChannels = 1;
		Format.nSamplesPerSec = 16000;
		Format.nAvgBytesPerSec = 32000;
		Format.nBlockAlign = 2;
		Format.wBitsPerSample = 16;
		return Format;
	}

	// One capture of about Ms milliseconds, as the recorder makes it.
	std::vector<int16> Capture(HWAVEIN Device, int Ms, std::vector<uint8>& Buffer)
	{
		WAVEHDR Header;
		Header.lpData = (LPSTR)Buffer.data();
		Header.dwBufferLength = (DWORD)Buffer.size();
		EXPECT_EQ(waveInPrepareHeader(Device, &Header, sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
		EXPECT_EQ(waveInAddBuffer(Device, &Header, sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_NOERROR);
		waveInStart(Device);
		std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
		waveInReset(Device);
		EXPECT_TRUE(Header.dwFlags & WHDR_DONE);
		const int16* Samples = (const int16*)Buffer.data();
		return std::vector<int16>(Samples, Samples + Header.dwBytesRecorded / 2);
	}
}

class WaveIn : public ::testing::Test
{
protected:
	void SetUp() override
	{
		setenv("VESK_AUDIO_DEVICE", "null", 1);
		Dir = std::filesystem::temp_directory_path() / ("vesk-wavein-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
		std::filesystem::create_directories(Dir);
	}
	void TearDown() override
	{
		unsetenv("VESK_MIC_FILE");
		std::filesystem::remove_all(Dir);
	}
	std::filesystem::path Dir;
};

TEST_F(WaveIn, AFileIsPlayedInRealTimeAndCapturesFollowEachOtherWithoutAGap)
{
	// A ramp, so every sample tells where in the file it came from.
	std::vector<int16> Ramp(16000);
	for (size_t i = 0; i < Ramp.size(); ++i)
	{
		Ramp[i] = (int16)(i % 30000);
	}
	const std::string File = (Dir / "mic.wav").string();
	std::ofstream(File, std::ios::binary) << WavOf(Ramp, 16000);
	setenv("VESK_MIC_FILE", File.c_str(), 1);
	HANDLE Event = CreateEventW(nullptr, 0, 0, nullptr);
	HWAVEIN Device = nullptr;
	const WAVEFORMATEX Format = Mono16k();
	ASSERT_EQ(waveInOpen(&Device, WAVE_MAPPER, &Format, (DWORD_PTR)Event, 0, CALLBACK_EVENT), (MMRESULT)MMSYSERR_NOERROR);
	std::vector<uint8> Buffer(10240);
	std::vector<int16> Heard;
	for (int Pass = 0; Pass < 4; ++Pass)
	{
		const std::vector<int16> Chunk = Capture(Device, 60, Buffer);
		// About the time that passed, never more than the buffer holds.
		EXPECT_GE(Chunk.size(), 60u * 16);
		EXPECT_LE(Chunk.size() * 2, Buffer.size());
		EXPECT_TRUE(((FEvent*)Event)->Wait(0));
		Heard.insert(Heard.end(), Chunk.begin(), Chunk.end());
		// Time spent between captures (sending, say) loses nothing.
		std::this_thread::sleep_for(std::chrono::milliseconds(30));
	}
	ASSERT_LE(Heard.size(), Ramp.size());
	for (size_t i = 0; i < Heard.size(); ++i)
	{
		ASSERT_EQ(Heard[i], Ramp[i]) << "sample " << i;
	}
	// Past the end of the file: silence.
	size_t Total = Heard.size();
	std::vector<int16> Rest;
	while (Total <= Ramp.size())
	{
		Rest = Capture(Device, 300, Buffer);
		ASSERT_FALSE(Rest.empty());
		Total += Rest.size();
	}
	EXPECT_EQ(Rest.back(), 0);
	EXPECT_EQ(waveInClose(Device), (MMRESULT)MMSYSERR_NOERROR);
	EXPECT_EQ(CloseHandle(Event), 1);
}

TEST_F(WaveIn, AFileDeclaringAnImplausibleRateIsNotReadAndTheMicrophoneIsSilent)
{
	// At 1 Hz a second of the file would be resampled into 16,000 of the
	// opened format for every sample: gigabytes for a small file.
	for (const int Rate : {1, 999, 768001})
	{
		const std::string File = (Dir / "odd-rate.wav").string();
		std::ofstream(File, std::ios::binary) << WavOf(std::vector<int16>(200000, 1234), Rate);
		setenv("VESK_MIC_FILE", File.c_str(), 1);
		HWAVEIN Device = nullptr;
		const WAVEFORMATEX Format = Mono16k();
		ASSERT_EQ(waveInOpen(&Device, WAVE_MAPPER, &Format, 0, 0, 0), (MMRESULT)MMSYSERR_NOERROR) << Rate;
		std::vector<uint8> Buffer(3200, 0x55);
		for (int16 Sample : Capture(Device, 50, Buffer))
		{
			ASSERT_EQ(Sample, 0) << Rate;
		}
		EXPECT_EQ(waveInClose(Device), (MMRESULT)MMSYSERR_NOERROR);
	}
}

TEST_F(WaveIn, WithoutAFileTheMicrophoneIsSilentAndOnlyPcm16Opens)
{
	HWAVEIN Device = nullptr;
	WAVEFORMATEX Format = Mono16k();
	ASSERT_EQ(waveInOpen(&Device, WAVE_MAPPER, &Format, 0, 0, 0), (MMRESULT)MMSYSERR_NOERROR);
	std::vector<uint8> Buffer(3200, 0x55);
	const std::vector<int16> Chunk = Capture(Device, 50, Buffer);
	ASSERT_FALSE(Chunk.empty());
	for (int16 Sample : Chunk)
	{
		ASSERT_EQ(Sample, 0);
	}
	EXPECT_EQ(waveInClose(Device), (MMRESULT)MMSYSERR_NOERROR);
	Format.wBitsPerSample = 8;
	HWAVEIN Refused = nullptr;
	EXPECT_EQ(waveInOpen(&Refused, WAVE_MAPPER, &Format, 0, 0, 0), (MMRESULT)WAVERR_BADFORMAT);
	EXPECT_EQ(Refused, nullptr);
	// A header that was not prepared is refused.
	WAVEHDR Header;
	EXPECT_EQ(waveInAddBuffer((HWAVEIN)nullptr, &Header, sizeof(WAVEHDR)), (MMRESULT)MMSYSERR_INVALHANDLE);
}
