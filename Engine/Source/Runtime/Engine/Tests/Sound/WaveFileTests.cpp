// WAV files in and out: which ones the reader takes, what it keeps of them, and
// that the writer's files read back through libsndfile as written.
#include "Audio.h"
#include "Sound/SoundWave.h"
#include "UObject/GarbageCollection.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

namespace
{
	// A WAV file written by libsndfile to a temporary file and read back as bytes.
	TArray<uint8> MakeWavFile(int Format, int Channels, int Rate, int Frames)
	{
		char Path[] = "/tmp/vesk-wav-XXXXXX";
		const int Fd = mkstemp(Path);
		close(Fd);
		SF_INFO Info = {};
		Info.channels = Channels;
		Info.samplerate = Rate;
		Info.format = Format;
		SNDFILE* File = sf_open(Path, SFM_WRITE, &Info);
		std::vector<double> Samples(size_t(Frames) * size_t(Channels));
		for (size_t i = 0; i < Samples.size(); ++i)
		{
			Samples[i] = 0.5 * double(int(i % 200) - 100) / 100.0;
		}
		if (File)
		{
			sf_writef_double(File, Samples.data(), Frames);
			sf_close(File);
		}
		TArray<uint8> Bytes;
		if (FILE* In = std::fopen(Path, "rb"))
		{
			uint8 Buffer[4096];
			size_t Got;
			while ((Got = std::fread(Buffer, 1, sizeof(Buffer), In)) > 0)
			{
				Bytes.Append(Buffer, int32(Got));
			}
			std::fclose(In);
		}
		std::remove(Path);
		return Bytes;
	}

	void PutLE32(TArray<uint8>& Bytes, int32 At, uint32 Value)
	{
		for (int i = 0; i < 4; ++i)
		{
			Bytes[At + i] = uint8(Value >> (8 * i));
		}
	}
}

TEST(VeskWaveFile, ReaderTakesOnlyWholeSixteenBitMonoOrStereo)
{
	const TArray<uint8> Mono = MakeWavFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 16000, 800);
	TArray<uint8> TooLong = Mono;
	PutLE32(TooLong, 40, 1602); // the data chunk claims more than the file holds
	TArray<uint8> Odd = Mono;
	PutLE32(Odd, 40, 1599);
	const TArray<uint8> Text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'a', 'v'};
	const struct
	{
		const char* Name;
		TArray<uint8> Bytes;
		bool bRead;
		int Channels;
		int Rate;
		uint32 DataSize;
	} Cases[] = {
		{"mono 16-bit", Mono, true, 1, 16000, 1600},
		{"stereo 16-bit", MakeWavFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 24000, 480), true, 2, 24000, 1920},
		{"8-bit", MakeWavFile(SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 8000, 100), false, 0, 0, 0},
		{"24-bit", MakeWavFile(SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 8000, 100), false, 0, 0, 0},
		{"float", MakeWavFile(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 8000, 100), false, 0, 0, 0},
		{"three channels", MakeWavFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, 8000, 100), false, 0, 0, 0},
		{"not a WAV", MakeWavFile(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 8000, 100), false, 0, 0, 0},
		{"data past the end", TooLong, false, 0, 0, 0},
		{"half a sample", Odd, false, 0, 0, 0},
		{"text", Text, false, 0, 0, 0},
		{"cut header", TArray<uint8>(Mono.GetData(), 30), false, 0, 0, 0},
	};
	for (const auto& Case : Cases)
	{
		FWaveModInfo Info;
		FString Error;
		EXPECT_EQ(Info.ReadWaveInfo(Case.Bytes.GetData(), Case.Bytes.Num(), &Error), Case.bRead) << Case.Name;
		if (Case.bRead)
		{
			EXPECT_TRUE(Error.IsEmpty()) << Case.Name;
			EXPECT_EQ(Info.Channels, Case.Channels) << Case.Name;
			EXPECT_EQ(Info.SamplesPerSec, uint32(Case.Rate)) << Case.Name;
			EXPECT_EQ(Info.BitsPerSample, 16) << Case.Name;
			ASSERT_EQ(Info.SampleDataSize, Case.DataSize) << Case.Name;
			// The data chunk unchanged: it is the file's tail after the 44-byte header.
			EXPECT_EQ(std::memcmp(Info.SampleDataStart, Case.Bytes.GetData() + 44, Case.DataSize), 0) << Case.Name;
		}
		else
		{
			EXPECT_FALSE(Error.IsEmpty()) << Case.Name;
			EXPECT_EQ(Info.SampleDataStart, nullptr) << Case.Name;
		}
	}
	// An empty buffer is no WAV and gives no reason.
	FWaveModInfo Empty;
	FString Error;
	EXPECT_FALSE(Empty.ReadWaveInfo(nullptr, 0, &Error));
	EXPECT_TRUE(Error.IsEmpty());
}

TEST(VeskWaveFile, WriterKeepsTheBytesAndTheFormat)
{
	TArray<uint8> Pcm;
	for (int i = 0; i < 64; ++i)
	{
		Pcm.Add(uint8(i * 7));
	}
	for (const bool bFloat : {false, true})
	{
		TArray<uint8> Wav;
		ASSERT_TRUE(VeskWave::WriteWav(Pcm.GetData(), Pcm.Num(), 2, 22050, bFloat, Wav));
		// libsndfile as the oracle: the header says what was asked, the data is the bytes.
		char Path[] = "/tmp/vesk-wav-XXXXXX";
		const int Fd = mkstemp(Path);
		ASSERT_EQ(write(Fd, Wav.GetData(), size_t(Wav.Num())), ssize_t(Wav.Num()));
		close(Fd);
		SF_INFO Info = {};
		SNDFILE* File = sf_open(Path, SFM_READ, &Info);
		ASSERT_NE(File, nullptr);
		EXPECT_EQ(Info.channels, 2);
		EXPECT_EQ(Info.samplerate, 22050);
		EXPECT_EQ(Info.format, SF_FORMAT_WAV | (bFloat ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16));
		std::vector<uint8> Back(Pcm.Num());
		EXPECT_EQ(sf_read_raw(File, Back.data(), sf_count_t(Back.size())), sf_count_t(Back.size()));
		EXPECT_EQ(std::memcmp(Back.data(), Pcm.GetData(), Back.size()), 0);
		sf_close(File);
		std::remove(Path);
	}
	// The 16-bit writer's file reads back through the engine's reader.
	TArray<uint8> Wav;
	SerializeWaveFile(Wav, Pcm.GetData(), Pcm.Num(), 1, 8000);
	FWaveModInfo Info;
	ASSERT_TRUE(Info.ReadWaveInfo(Wav.GetData(), Wav.Num()));
	EXPECT_EQ(Info.SampleDataSize, uint32(Pcm.Num()));
	EXPECT_EQ(std::memcmp(Info.SampleDataStart, Pcm.GetData(), size_t(Pcm.Num())), 0);
	// No WAV of no channels.
	EXPECT_FALSE(VeskWave::WriteWav(Pcm.GetData(), Pcm.Num(), 0, 8000, false, Wav));
	EXPECT_EQ(Wav.Num(), 0);
}

TEST(VeskSoundWave, ProceduralWaveHandsOutWhatWasQueued)
{
	USoundWaveProcedural* Wave = NewObject<USoundWaveProcedural>();
	const uint8 Bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
	Wave->QueueAudio(Bytes, 10);
	uint8 Out[16] = {};
	EXPECT_EQ(Wave->GeneratePCMData(Out, 3), 6); // three 16-bit samples
	EXPECT_EQ(Out[5], 6);
	EXPECT_EQ(Wave->GeneratePCMData(Out, 8), 4);
	EXPECT_EQ(Out[0], 7);
	EXPECT_EQ(Wave->GeneratePCMData(Out, 8), 0);
	// A wave owns its raw data and compressed records; collecting it frees them.
	USoundWave* Owning = NewObject<USoundWave>();
	Owning->RawPCMData = static_cast<uint8*>(std::malloc(8));
	Owning->RawPCMDataSize = 8;
	Owning->CookedPlatformData.Add(TEXT("OGG"), new FStreamedAudioPlatformData());
	CollectGarbage();
}
