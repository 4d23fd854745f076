// Sound waves from WAV bytes and audio bytes back out of them: the Ogg Vorbis
// encoding decodes back to the input, bad WAVs are refused, each source of a
// wave's bytes is taken in its order, and waves made at run time are collected.
#include "SoundLibrary_BP.h"
#include "SoundUtilityLibrary.h"
#include "SoundWaveFactory.h"

#include "Logging/LogCapture.h"
#include "Misc/FileHelper.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/WeakObjectPtrTemplates.h"
#include "VisemeSDKTestSupport.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>

using VisemeSDKTest::Utf8;

namespace
{
	// Interleaved 16-bit samples: a different tone per channel.
	TArray<uint8> MakePcm(int32 Channels, int32 Rate, int32 Frames)
	{
		// Holds Frames * Channels * 2 bytes, so 48000 stereo frames give 192000. Samples of one
		// frame sit side by side, channel 0 first.
		TArray<uint8> Pcm;
		for (int32 i = 0; i < Frames; ++i)
		{
			for (int32 c = 0; c < Channels; ++c)
			{
				// Distinct tones make swapped or duplicated channels show up as noise in the
				// round-trip test.
				const double Hz = c == 0 ? 330.0 : 550.0;
				const int16 Sample = int16(12000.0 * std::sin(2.0 * 3.14159265358979 * Hz * i / Rate));
				// Low byte first, as WAV stores it. Going through uint16 keeps the shift from
				// dragging in sign bits: -2 is 0xfffe and goes out as fe, ff.
				Pcm.Add(uint8(uint16(Sample) & 0xff));
				Pcm.Add(uint8(uint16(Sample) >> 8));
			}
		}
		return Pcm;
	}

	TArray<uint8> MakeWav(int32 Channels, int32 Rate, int32 Frames)
	{
		const TArray<uint8> Pcm = MakePcm(Channels, Rate, Frames);
		TArray<uint8> Wav;
		SerializeWaveFile(Wav, Pcm.GetData(), Pcm.Num(), Channels, Rate);
		return Wav;
	}

	struct FOggMemory
	{
		// Borrowed, so the array must outlive the decoder reading from it. Position stays at or
		// below its size because OggRead clamps each read.
		const TArray<uint8>* Bytes;
		size_t Position = 0;
	};

	size_t OggRead(void* Ptr, size_t Size, size_t Count, void* Source)
	{
		FOggMemory& Memory = *static_cast<FOggMemory*>(Source);
		// Near the end only the remainder is copied: with 10 bytes left, a request for 2048 yields
		// 10. After that the result is 0, which libvorbisfile takes as end of stream.
		const size_t Bytes = std::min(Size * Count, size_t(Memory.Bytes->Num()) - Memory.Position);
		std::memcpy(Ptr, Memory.Bytes->GetData() + Memory.Position, Bytes);
		Memory.Position += Bytes;
		// The callback follows fread and returns whole items, not bytes; the test on Size avoids
		// dividing by zero.
		return Size ? Bytes / Size : 0;
	}

	// The Ogg Vorbis stream decoded by libvorbisfile to interleaved 16-bit samples.
	bool DecodeOgg(const TArray<uint8>& Ogg, int32& OutChannels, int32& OutRate, TArray<int16>& OutSamples)
	{
		FOggMemory Memory{&Ogg};
		OggVorbis_File File;
		// With no seek or tell callback the stream is read once, front to back. With no close
		// callback the bytes stay the caller's.
		ov_callbacks Callbacks = {&OggRead, nullptr, nullptr, nullptr};
		if (ov_open_callbacks(&Memory, &File, nullptr, 0, Callbacks) != 0)
		{
			return false;
		}
		const vorbis_info* Info = ov_info(&File, -1);
		OutChannels = Info->channels;
		OutRate = int32(Info->rate);
		char Buffer[8192];
		int Section = 0;
		long Got;
		// The arguments 0, 2, 1 ask for little-endian, two-byte, signed samples. ov_read returns a
		// byte count, 0 at the end and a negative value on an error, so both of the latter leave
		// the loop.
		while ((Got = ov_read(&File, Buffer, sizeof(Buffer), 0, 2, 1, &Section)) > 0)
		{
			// Got counts bytes over all channels: 4096 bytes are 2048 samples, or 1024 stereo
			// frames.
			OutSamples.Append(reinterpret_cast<const int16*>(Buffer), int32(Got / 2));
		}
		// The comments belong to File, so they have to be examined before ov_clear frees them.
		const vorbis_comment* Comment = ov_comment(&File, -1);
		const bool bTagged = Comment && Comment->comments > 0 && std::strcmp(Comment->user_comments[0], "ENCODER=UnrealEngine4") == 0;
		ov_clear(&File);
		// Got still holds the last result here, which separates a clean end from a stream that
		// broke off midway. The encoder tag must also be the first comment, so false can mean
		// either problem.
		return Got == 0 && bTagged;
	}
}

TEST(VisemeSDKSoundWave, WavBecomesAWaveWhoseOggDecodesBackToTheInput)
{
	for (const int32 Channels : {1, 2})
	{
		const int32 Rate = 24000;
		const int32 Frames = 48000;
		const TArray<uint8> Pcm = MakePcm(Channels, Rate, Frames);
		TArray<uint8> Wav;
		SerializeWaveFile(Wav, Pcm.GetData(), Pcm.Num(), Channels, Rate);
		FString Error;
		USoundWave* Wave = FSoundWaveFactory::CreateSoundWave(Wav, Error, nullptr, TEXT("Speech"));
		ASSERT_NE(Wave, nullptr);
		EXPECT_TRUE(Error.IsEmpty()) << Utf8(Error);
		EXPECT_EQ(Wave->GetOuter(), GetTransientPackage());
		EXPECT_EQ(Utf8(Wave->GetName()), "Speech");
		EXPECT_TRUE(Wave->HasAnyFlags(RF_Public));
		// The standalone flag can keep an unreferenced object alive, and the collection test at
		// the end needs such a wave to go away.
		EXPECT_FALSE(Wave->HasAnyFlags(RF_Standalone));
		EXPECT_FLOAT_EQ(Wave->Duration, 2.0f);
		// TotalSamples counts frames, not samples times channels: the stereo pass has 96000
		// samples but still expects 48000.
		EXPECT_FLOAT_EQ(Wave->TotalSamples, 48000.f);
		EXPECT_EQ(Wave->NumChannels, Channels);
		EXPECT_EQ(Wave->GetSampleRateForCurrentPlatform(), float(Rate));
		// The size is asserted first so that the memcmp below can't run past the wave's buffer.
		ASSERT_EQ(Wave->RawPCMDataSize, Pcm.Num());
		EXPECT_EQ(std::memcmp(Wave->RawPCMData, Pcm.GetData(), size_t(Pcm.Num())), 0);
		ASSERT_TRUE(Wave->CookedPlatformData.Contains(TEXT("OGG")));
		ASSERT_EQ(Wave->CookedPlatformData[TEXT("OGG")]->Chunks.Num(), 1);

		// The wave's bytes are exactly its Ogg stream.
		TArray<uint8> Ogg;
		ASSERT_TRUE(FSoundUtilityLibrary::GetSoundWaveData(Wave, Ogg));
		const FStreamedAudioChunk& Chunk = Wave->CookedPlatformData[TEXT("OGG")]->Chunks[0];
		ASSERT_EQ(Chunk.DataSize, Ogg.Num());
		EXPECT_EQ(std::memcmp(Chunk.BulkData.LockReadOnly(), Ogg.GetData(), size_t(Ogg.Num())), 0);
		EXPECT_EQ(std::memcmp(Ogg.GetData(), "OggS", 4), 0);

		// Decoded, it is the input within what Vorbis loses at this quality.
		int32 DecodedChannels = 0, DecodedRate = 0;
		TArray<int16> Decoded;
		ASSERT_TRUE(DecodeOgg(Ogg, DecodedChannels, DecodedRate, Decoded));
		EXPECT_EQ(DecodedChannels, Channels);
		EXPECT_EQ(DecodedRate, Rate);
		// The codec is lossy in values but not in length: the stream's end position trims the
		// padding of the last block, so the count must match exactly.
		ASSERT_EQ(Decoded.Num(), Frames * Channels);
		const int16* Input = reinterpret_cast<const int16*>(Pcm.GetData());
		double Signal = 0, Noise = 0;
		for (int32 i = 0; i < Decoded.Num(); ++i)
		{
			// Summed in double because one square can reach 144000000, and a few dozen of them
			// would overflow int32.
			Signal += double(Input[i]) * Input[i];
			Noise += double(Decoded[i] - Input[i]) * (Decoded[i] - Input[i]);
		}
		// Signal-to-noise ratio in decibels. Above 20 means the error energy is under a hundredth
		// of the signal's. The floor of 1.0 avoids a division by zero when the output is
		// identical.
		EXPECT_GT(10.0 * std::log10(Signal / std::max(Noise, 1.0)), 20.0) << Channels << " channel(s)";
	}
}

TEST(VisemeSDKSoundWave, VorbisQualityAndOuter)
{
	// The expected values fit 0.85 * quality / 100, so 40 gives 0.34. For -50 that would be
	// -0.425, which is held at -0.1, the lowest quality Vorbis accepts.
	EXPECT_FLOAT_EQ(FSoundWaveFactory::VorbisQuality(40), 0.34f);
	EXPECT_FLOAT_EQ(FSoundWaveFactory::VorbisQuality(100), 0.85f);
	EXPECT_FLOAT_EQ(FSoundWaveFactory::VorbisQuality(-50), -0.1f);
	FString Error;
	UPackage* Package = CreatePackage(TEXT("/Game/Sounds"));
	USoundWave* InPackage = FSoundWaveFactory::CreateSoundWave(MakeWav(1, 16000, 1600), Error, Package, FString());
	ASSERT_NE(InPackage, nullptr);
	EXPECT_EQ(InPackage->GetOuter(), Package);
	EXPECT_FALSE(InPackage->GetName().IsEmpty()); // the engine named it
	// A valid object that isn't a package is not used as the outer; the wave lands in the
	// transient package, as with null.
	UObject* NotAPackage = NewObject<USoundWave>();
	EXPECT_EQ(FSoundWaveFactory::CreateSoundWave(MakeWav(1, 16000, 1600), Error, NotAPackage, FString())->GetOuter(), GetTransientPackage());
}

TEST(VisemeSDKSoundWave, BadWavsAreRefused)
{
	TArray<uint8> Truncated = MakeWav(1, 16000, 1000);
	// The header still announces 2000 bytes of samples, but only 1990 follow.
	Truncated.SetNum(Truncated.Num() - 10);
	TArray<uint8> ThreeChannels = MakeWav(1, 16000, 300);
	// Bytes 22 and 23 of the header are the channel count, low byte first, so this alone turns 1
	// into 3.
	ThreeChannels[22] = 3;
	TArray<uint8> EightBit = MakeWav(1, 16000, 300);
	// Byte 34 is the low byte of the bits per sample, 16 before this.
	EightBit[34] = 8;
	const TArray<uint8> Text = {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e'};
	const struct
	{
		const char* Name;
		TArray<uint8> Bytes;
		// Whether Error must be filled. Empty input is refused and logged too, but leaves Error
		// empty.
		bool bReason;
	} Cases[] = {
		{"truncated data", Truncated, true},
		{"three channels", ThreeChannels, true},
		{"8-bit", EightBit, true},
		{"text", Text, true},
		{"empty", TArray<uint8>(), false},
	};
	for (const auto& Case : Cases)
	{
		// A fresh capture per case, so a message logged for an earlier one can't satisfy the
		// check.
		FVeskLogCapture Log;
		FString Error;
		EXPECT_EQ(FSoundWaveFactory::CreateSoundWave(Case.Bytes, Error, nullptr, FString()), nullptr) << Case.Name;
		EXPECT_EQ(!Error.IsEmpty(), Case.bReason) << Case.Name;
		EXPECT_TRUE(Log.Contains(TEXT("Can't Read Wave Info"))) << Case.Name;
	}
}

TEST(VisemeSDKSoundWave, LoadSoundFromFile)
{
	VisemeSDKTest::FTempProject Project;
	const FString Folder = VisemeSDKTest::Wide(Project.Folder + "/");
	const FString Good = Folder + TEXT("good.wav");
	const FString Empty = Folder + TEXT("empty.wav");
	const FString Text = Folder + TEXT("text.wav");
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(MakeWav(2, 16000, 320), *Good));
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(TArray<uint8>(), *Empty));
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("this is text"), *Text));

	USoundWave* Sound = nullptr;
	EXPECT_TRUE(USoundLibrary_BP::LoadSoundFromFile(Good, Sound));
	ASSERT_NE(Sound, nullptr);
	EXPECT_EQ(Sound->NumChannels, 2);

	// An empty file is no sound.
	Sound = nullptr;
	EXPECT_FALSE(USoundLibrary_BP::LoadSoundFromFile(Empty, Sound));
	EXPECT_EQ(Sound, nullptr);

	FVeskLogCapture Log;
	EXPECT_FALSE(USoundLibrary_BP::LoadSoundFromFile(Text, Sound));
	EXPECT_EQ(Sound, nullptr);
	EXPECT_TRUE(Log.Contains(TEXT("USoundLibrary_BP::LoadSoundFromFile -- Can't Create Sound Wave : ")));
	EXPECT_FALSE(USoundLibrary_BP::LoadSoundFromFile(Folder + TEXT("missing.wav"), Sound));
}

TEST(VisemeSDKSoundWave, BytesOfAWaveComeFromItsBestSource)
{
	// Raw PCM only: a 16-bit WAV of it.
	USoundWave* Raw = NewObject<USoundWave>();
	const TArray<uint8> Pcm = MakePcm(1, 8000, 100);
	Raw->RawPCMData = static_cast<uint8*>(std::malloc(size_t(Pcm.Num())));
	std::memcpy(Raw->RawPCMData, Pcm.GetData(), size_t(Pcm.Num()));
	Raw->RawPCMDataSize = Pcm.Num();
	Raw->NumChannels = 1;
	Raw->SetSampleRate(8000);
	TArray<uint8> Wav;
	ASSERT_TRUE(FSoundUtilityLibrary::GetSoundWaveData(Raw, Wav));
	FWaveModInfo Info;
	ASSERT_TRUE(Info.ReadWaveInfo(Wav.GetData(), Wav.Num()));
	EXPECT_EQ(Info.SampleDataSize, uint32(Pcm.Num()));

	// Packaged chunks of another format than Bink Audio: the chunk bytes unchanged.
	USoundWave* Packaged = NewObject<USoundWave>();
	// Different fill bytes reveal the order in which the chunks are joined, not just their total
	// size.
	for (const uint8 Fill : {uint8(1), uint8(2)})
	{
		FStreamedAudioChunk& Chunk = Packaged->RunningPlatformData.Chunks.Emplace_GetRef();
		Chunk.DataSize = Chunk.AudioDataSize = 3;
		std::memset(Chunk.BulkData.Realloc(3), Fill, 3);
	}
	TArray<uint8> Bytes;
	ASSERT_TRUE(FSoundUtilityLibrary::GetSoundWaveData(Packaged, Bytes));
	EXPECT_EQ(Bytes, TArray<uint8>({1, 1, 1, 2, 2, 2}));

	// Nothing at all.
	Bytes.Empty();
	EXPECT_FALSE(FSoundUtilityLibrary::GetSoundWaveData(NewObject<USoundWave>(), Bytes));
	EXPECT_FALSE(FSoundUtilityLibrary::GetSoundWaveData(nullptr, Bytes));

	// A procedural wave: what it generated, as WAV.
	USoundWaveProcedural* Procedural = NewObject<USoundWaveProcedural>();
	Procedural->NumChannels = 1;
	Procedural->SetSampleRate(8000);
	Procedural->QueueAudio(Pcm.GetData(), Pcm.Num());
	ASSERT_TRUE(FSoundUtilityLibrary::GetSoundWaveData(Procedural, Wav));
	ASSERT_TRUE(Info.ReadWaveInfo(Wav.GetData(), Wav.Num()));
	EXPECT_EQ(std::memcmp(Info.SampleDataStart, Pcm.GetData(), size_t(Pcm.Num())), 0);

	// Float PCM goes out as a float WAV, bytes unchanged.
	FPcmFormatInfo Format;
	Format.NumChannels = 1;
	Format.SampleRate = 8000;
	// In bytes: four floats of four bytes.
	Format.DataSize = 16;
	Format.bIsFloat = true;
	const float Samples[4] = {0.f, 0.5f, -0.5f, 1.f};
	ASSERT_TRUE(FSoundUtilityLibrary::EncodePcmToWav(reinterpret_cast<const uint8*>(Samples), Format, Wav));
	// The samples are the last thing in the WAV, so its final 16 bytes must equal the input.
	EXPECT_EQ(std::memcmp(Wav.GetData() + Wav.Num() - 16, Samples, 16), 0);
	// Bytes 20 and 21 hold the format tag, low byte first; integer PCM would be 1.
	EXPECT_EQ(Wav[20] | (Wav[21] << 8), 3); // IEEE float
}

TEST(VisemeSDKSoundWave, WavesMadeAtRunTimeAreCollectedWhenNobodyHoldsThem)
{
	FString Error;
	// A weak pointer sees the wave without keeping it alive, so nothing in this test holds a
	// reference during the collection.
	TWeakObjectPtr<USoundWave> Weak = FSoundWaveFactory::CreateSoundWave(MakeWav(1, 16000, 800), Error, nullptr, FString());
	ASSERT_TRUE(Weak.IsValid());
	CollectGarbage();
	EXPECT_FALSE(Weak.IsValid());
}
