/*
 * Makes a playable USoundWave from WAV bytes. CreateSoundWave reads the header, copies the samples
 * into the wave, derives its duration and format, and has EncodeOggVorbis produce the stream that
 * is attached as "OGG" data. Null is returned only when the header cannot be read; if encoding or
 * attaching fails, the wave still comes back with OutError set, so a caller has to look at both.
 */
#include "SoundWaveFactory.h"

#include "Audio.h"
#include "HAL/PlatformTime.h"
#include "SoundUtilityLibrary.h"
#include "Stats/Stats.h"
#include "UObject/Package.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

DEFINE_LOG_CATEGORY(LogVisemeSDKSoundWaveFactory);

namespace
{
	void AppendPage(const ogg_page& Page, TArray<uint8>& Out)
	{
		Out.Append(Page.header, int32(Page.header_len));
		Out.Append(Page.body, int32(Page.body_len));
	}

	// Frames handed to the encoder per pass.
	constexpr int32 FramesPerPass = 1024;
}

float FSoundWaveFactory::VorbisQuality(int32 CompressionQuality)
{
	// Maps the quality setting to the Vorbis scale of -0.1 to 1: 40 gives 0.34 and 100 gives 0.85,
	// while -20 would give -0.17 and is raised to -0.1.
	return FMath::Clamp(float(double(CompressionQuality) * 0.85) * 0.01f, -0.1f, 1.0f);
}

bool FSoundWaveFactory::EncodeOggVorbis(
	const uint8* Pcm, int32 PcmSize, int32 CompressionQuality, int32 NumChannels, int32 SampleRate, TArray<uint8>& OutOgg)
{
	// Emptied before the arguments are tested, so a refused call leaves no bytes of an earlier
	// stream behind.
	OutOgg.Empty();
	if (NumChannels < 1 || NumChannels > 2 || SampleRate <= 0 || PcmSize < 0 || (PcmSize > 0 && !Pcm))
	{
		return false;
	}
	vorbis_info Info;
	vorbis_info_init(&Info);
	if (vorbis_encode_init_vbr(&Info, NumChannels, SampleRate, VorbisQuality(CompressionQuality)) != 0)
	{
		vorbis_info_clear(&Info);
		return false;
	}
	vorbis_comment Comment;
	vorbis_comment_init(&Comment);
	vorbis_comment_add_tag(&Comment, "ENCODER", "UnrealEngine4");
	vorbis_dsp_state Dsp;
	vorbis_block Block;
	vorbis_analysis_init(&Dsp, &Info);
	vorbis_block_init(&Dsp, &Block);
	ogg_stream_state Stream;
	ogg_stream_init(&Stream, 0);

	ogg_packet Header, CommentHeader, CodeHeader;
	vorbis_analysis_headerout(&Dsp, &Comment, &Header, &CommentHeader, &CodeHeader);
	ogg_stream_packetin(&Stream, &Header);
	ogg_stream_packetin(&Stream, &CommentHeader);
	ogg_stream_packetin(&Stream, &CodeHeader);
	ogg_page Page;
	// Flush forces the three header packets out even if they do not fill a page, so audio data
	// starts on a fresh page, as Ogg Vorbis requires.
	while (ogg_stream_flush(&Stream, &Page) != 0)
	{
		AppendPage(Page, OutOgg);
	}

	const int32 FrameBytes = NumChannels * 2;
	// The division drops an incomplete frame at the end: 10 bytes of stereo give 2 frames, and the
	// last 2 bytes are ignored.
	const int32 TotalFrames = PcmSize / FrameBytes;
	int32 Frame = 0;
	bool bEnded = false;
	while (!bEnded)
	{
		// 2500 frames take passes of 1024, 1024 and 452, and then one with 0 that closes the
		// stream.
		const int32 Frames = FMath::Min(FramesPerPass, TotalFrames - Frame);
		if (Frames > 0)
		{
			float** Buffer = vorbis_analysis_buffer(&Dsp, Frames);
			for (int32 i = 0; i < Frames; ++i)
			{
				for (int32 Channel = 0; Channel < NumChannels; ++Channel)
				{
					const uint8* At = Pcm + size_t(Frame + i) * size_t(FrameBytes) + size_t(Channel) * 2;
					// The sample is put together from its low and high byte, so neither the
					// machine's byte order nor the alignment of Pcm matters. Bytes 00 80 give
					// -32768, which becomes -1.0 below.
					const int16 Sample = int16(uint16(At[0]) | (uint16(At[1]) << 8));
					Buffer[Channel][i] = float(Sample) / 32768.f;
				}
			}
			Frame += Frames;
		}
		// A count of zero tells Vorbis that the input has ended, so it releases the blocks it
		// still holds and marks the last packet. With no samples at all, this happens on the first
		// pass.
		vorbis_analysis_wrote(&Dsp, FMath::Max(Frames, 0));
		while (vorbis_analysis_blockout(&Dsp, &Block) == 1)
		{
			vorbis_analysis(&Block, nullptr);
			vorbis_bitrate_addblock(&Block);
			ogg_packet Packet;
			while (vorbis_bitrate_flushpacket(&Dsp, &Packet))
			{
				ogg_stream_packetin(&Stream, &Packet);
				// pageout returns only full pages, or the last one once the final packet is in, so
				// packets collect in the stream between passes.
				while (!bEnded && ogg_stream_pageout(&Stream, &Page) != 0)
				{
					AppendPage(Page, OutOgg);
					bEnded = ogg_page_eos(&Page) != 0;
				}
			}
		}
		if (Frames <= 0)
		{
			// Everything was handed over and drained: the last page ends the stream.
			break;
		}
	}

	// Torn down in reverse order of set-up. Info goes last because the analysis state refers to
	// it.
	ogg_stream_clear(&Stream);
	vorbis_block_clear(&Block);
	vorbis_dsp_clear(&Dsp);
	vorbis_comment_clear(&Comment);
	vorbis_info_clear(&Info);
	return OutOgg.Num() > 0;
}

USoundWave* FSoundWaveFactory::CreateSoundWave(const TArray<uint8>& WavBytes, FString& OutError, UObject* Outer, const FString& Name)
{
	QUICK_SCOPE_CYCLE_COUNTER(VisemeSDK_CreateSoundWave);
	const double Start = FPlatformTime::Seconds();
	FWaveModInfo WaveInfo;
	if (!WaveInfo.ReadWaveInfo(WavBytes.GetData(), WavBytes.Num(), &OutError))
	{
		UE_LOG(LogVisemeSDKSoundWaveFactory, Log, TEXT("Can't Read Wave Info"));
		return nullptr;
	}
	const int32 Channels = WaveInfo.Channels;
	const int32 SampleRate = int32(WaveInfo.SamplesPerSec);
	// Bytes to samples to frames: 176400 bytes at 16 bits are 88200 samples, or 44100 stereo
	// frames, which last one second at 44100 Hz.
	const int32 Frames = int32(WaveInfo.SampleDataSize / (uint32(WaveInfo.BitsPerSample) / 8u)) / Channels;

	// Only a valid package is accepted as the owner; anything else, null included, is replaced by
	// the transient package.
	if (!(Outer && Outer->IsA<UPackage>() && IsValid(Outer)))
	{
		Outer = GetTransientPackage();
	}
	// Public, not standalone: a wave made at run time lives as long as someone references it.
	USoundWave* Wave = NewObject<USoundWave>(Outer, FName(*Name), RF_Public);
	// At least one byte is requested, since malloc(0) may return null even when memory is
	// available.
	Wave->RawPCMData = static_cast<uint8*>(std::malloc(FMath::Max<size_t>(WaveInfo.SampleDataSize, 1)));
	if (WaveInfo.SampleDataSize > 0)
	{
		std::memcpy(Wave->RawPCMData, WaveInfo.SampleDataStart, WaveInfo.SampleDataSize);
	}
	Wave->RawPCMDataSize = int32(WaveInfo.SampleDataSize);
	Wave->Duration = float(Frames) / float(SampleRate);
	Wave->SetSampleRate(uint32(SampleRate));
	Wave->NumChannels = Channels;
	Wave->TotalSamples = float(SampleRate) * Wave->Duration;

	// No platform here has audio cook overrides, so the quality is the wave's own.
	TArray<uint8> Ogg;
	if (!EncodeOggVorbis(WaveInfo.SampleDataStart, int32(WaveInfo.SampleDataSize), Wave->GetCompressionQuality(), Channels, SampleRate, Ogg))
	{
		OutError = TEXT("Corrupt .wav data!");
	}
	else if (!FSoundUtilityLibrary::ApplyCompressedData(FName(TEXT("OGG")), Ogg, Wave))
	{
		OutError = TEXT("Can't Apply Compressed Data to the SoundWave!");
	}
	UE_LOG(LogVisemeSDKSoundWaveFactory, Log, TEXT("Creating SoundWave took %f seconds to complete"), FPlatformTime::Seconds() - Start);
	return Wave;
}
