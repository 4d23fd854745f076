/*
 * Extracts audio bytes from a sound wave and stores compressed audio back into one. Extraction
 * tries cooked OGG data first, then raw PCM wrapped as WAV, then the wave's joined chunks.
 * Procedural waves first have their PCM generated into RawPCMData, where the raw PCM step picks it
 * up. CookedPlatformData is the other shared state: ApplyCompressedData writes the records that
 * GetCookedPlatformData looks up by format name.
 */
#include "SoundUtilityLibrary.h"

#include <cstdlib>
#include <cstring>

DEFINE_LOG_CATEGORY(LogSoundUtilityLibrary);

bool FSoundUtilityLibrary::GetSoundWaveData(USoundWave* SoundWave, TArray<uint8>& OutData)
{
	const TCHAR* const Function = TEXT("FSoundUtilityLibrary::GetSoundWaveData");
	if (!SoundWave || !IsValid(SoundWave))
	{
		UE_LOG(LogSoundUtilityLibrary, Error, TEXT("%s -- Input Sound Wave isn't valid!"), Function);
		return false;
	}
	if (USoundWaveProcedural* Procedural = Cast<USoundWaveProcedural>(SoundWave))
	{
		// Has to run before GetPackagedSoundData, which reads the buffer filled here. A failure is
		// only a warning because cooked data or chunks may still supply the sound.
		if (!PrepareProceduralSoundWave(Procedural))
		{
			UE_LOG(LogSoundUtilityLibrary, Warning, TEXT("%s -- Can't prepare received Procedural Sound Wave!"), Function);
		}
	}
	if (GetCookedPlatformData(SoundWave, TEXT("OGG"), OutData))
	{
		return true;
	}
	return GetPackagedSoundData(SoundWave, OutData);
}

bool FSoundUtilityLibrary::PrepareProceduralSoundWave(USoundWaveProcedural* SoundWave)
{
	const TCHAR* const Function = TEXT("FSoundUtilityLibrary::PrepareProceduralSoundWave");
	// A channel count of zero is raised to 1 so the piece buffer has room and the request below is
	// not for zero samples.
	const int32 Channels = FMath::Max(SoundWave->NumChannels, 1);
	const bool bFloat = SoundWave->GetGeneratedPCMDataFormat() == EAudioMixerStreamDataFormat::Float;
	const int32 SamplesPerCall = Channels * 8192;
	TArray<uint8> Pcm;
	TArray<uint8> Piece;
	// Float samples take 4 bytes and the others 2. For stereo that is 2 * 8192 = 16384 samples, so
	// 65536 or 32768 bytes.
	Piece.SetNumUninitialized(SamplesPerCall * (bFloat ? 4 : 2));
	for (;;)
	{
		// The request is counted in samples, while the result is used as a byte count by Append.
		// The loop ends once the wave returns zero or less, so it relies on a source that runs
		// dry.
		const int32 Generated = SoundWave->GeneratePCMData(Piece.GetData(), SamplesPerCall);
		if (Generated <= 0)
		{
			break;
		}
		Pcm.Append(Piece.GetData(), Generated);
	}
	if (Pcm.Num() == 0)
	{
		UE_LOG(LogSoundUtilityLibrary, Error, TEXT("%s -- Can't Generate PCM Audio!"), Function);
		return false;
	}
	FPcmFormatInfo Format;
	Format.NumChannels = uint32(SoundWave->NumChannels);
	Format.SampleRate = uint32(SoundWave->GetSampleRateForCurrentPlatform());
	Format.DataSize = uint32(Pcm.Num());
	Format.bIsFloat = bFloat;
	TArray<uint8> Wav;
	// Acts as a check before the wave is changed: if the PCM cannot be encoded, the old buffer is
	// still in place. The WAV bytes are not stored, because GetPackagedSoundData adds the header
	// itself and would otherwise wrap it twice.
	if (!EncodePcmToWav(Pcm.GetData(), Format, Wav))
	{
		UE_LOG(LogSoundUtilityLibrary, Error, TEXT("%s -- Can't Encode to Wav!"), Function);
		return false;
	}
	// RawPCMData belongs to the C heap here, so its allocation and release must stay paired as
	// malloc and free. Freeing a null pointer does nothing, which covers a wave without earlier
	// PCM.
	std::free(SoundWave->RawPCMData);
	SoundWave->RawPCMData = static_cast<uint8*>(std::malloc(size_t(Pcm.Num())));
	std::memcpy(SoundWave->RawPCMData, Pcm.GetData(), size_t(Pcm.Num()));
	SoundWave->RawPCMDataSize = Pcm.Num();
	return true;
}

bool FSoundUtilityLibrary::GetCookedPlatformData(USoundWave* SoundWave, const FString& Format, TArray<uint8>& OutData)
{
	const TCHAR* const Function = TEXT("FSoundUtilityLibrary::GetCookedPlatformData");
	FStreamedAudioPlatformData* const* Found = SoundWave->CookedPlatformData.Find(Format); // keys ignore case
	// Find returns a pointer to the map's slot, so a missing key and a slot holding a null record
	// are checked separately.
	if (!Found || !*Found)
	{
		UE_LOG(LogSoundUtilityLibrary, Warning, TEXT("%s -- Can't find Audio Format: %s"), Function, *Format);
		return false;
	}
	if ((*Found)->Chunks.Num() == 0)
	{
		UE_LOG(LogSoundUtilityLibrary, Error, TEXT("%s -- Chunks are empty!"), Function);
		return false;
	}
	const FStreamedAudioChunk& Chunk = (*Found)->Chunks[0];
	// Limits the copy to the bytes really held: a DataSize of 500 over 300 stored bytes copies
	// 300, and a negative size copies none.
	const int32 Size = FMath::Clamp(Chunk.DataSize, 0, int32(Chunk.BulkData.GetBulkDataSize()));
	// The bytes are copied while the lock is held, so OutData does not depend on the chunk after
	// Unlock.
	OutData = TArray<uint8>(static_cast<const uint8*>(Chunk.BulkData.LockReadOnly()), Size);
	Chunk.BulkData.Unlock();
	// An empty result counts as failure, which lets GetSoundWaveData go on to the packaged data.
	if (OutData.Num() == 0)
	{
		return false;
	}
	UE_LOG(LogSoundUtilityLibrary, Display, TEXT("%s -- Out Data size: %d"), Function, OutData.Num());
	return true;
}

bool FSoundUtilityLibrary::GetPackagedSoundData(USoundWave* SoundWave, TArray<uint8>& OutData)
{
	const TCHAR* const Function = TEXT("FSoundUtilityLibrary::GetPackagedSoundData");
	if (SoundWave->RawPCMDataSize != 0 && SoundWave->RawPCMData)
	{
		UE_LOG(LogSoundUtilityLibrary, Display, TEXT("%s -- Raw PCM Data Size: %d"), Function, SoundWave->RawPCMDataSize);
		FPcmFormatInfo Format;
		Format.NumChannels = uint32(SoundWave->NumChannels);
		Format.SampleRate = uint32(SoundWave->GetSampleRateForCurrentPlatform());
		Format.DataSize = uint32(SoundWave->RawPCMDataSize);
		const USoundWaveProcedural* Procedural = Cast<USoundWaveProcedural>(SoundWave);
		// Only a procedural wave can report float samples; PCM from other waves is passed on as
		// non-float.
		Format.bIsFloat = Procedural && Procedural->GetGeneratedPCMDataFormat() == EAudioMixerStreamDataFormat::Float;
		return EncodePcmToWav(SoundWave->RawPCMData, Format, OutData);
	}
	TArray<uint8> Chunks;
	if (!GetChunkedSoundData(SoundWave, Chunks))
	{
		UE_LOG(LogSoundUtilityLibrary, Error, TEXT("%s -- Can't get Chunked Data!"), Function);
		return false;
	}
	if (GetRuntimeFormat(SoundWave) == FName(TEXT("BINKA")))
	{
		FSoundQualityInfo Info;
		TArray<uint8> Pcm;
		return DecompressSoundData(Chunks, Info, Pcm) && EncodePcmToWav(Pcm.GetData(), Info, OutData);
	}
	// Other formats are handed over as the joined chunk bytes, with no WAV header added.
	OutData = MoveTemp(Chunks);
	UE_LOG(LogSoundUtilityLibrary, Display, TEXT("%s -- Out Packaged Sound Data size: %d"), Function, OutData.Num());
	return true;
}

// Appends to OutData without clearing it, so the caller should pass an empty array, as
// GetPackagedSoundData does. Chunks are joined in index order, and no bytes at all counts as
// failure.
bool FSoundUtilityLibrary::GetChunkedSoundData(USoundWave* SoundWave, TArray<uint8>& OutData)
{
	// Every chunk is resident in this engine, so the later ones need no streaming load.
	for (int32 Index = 0; Index < SoundWave->GetNumChunks(); ++Index)
	{
		const FStreamedAudioChunk& Chunk = SoundWave->GetChunk(uint32(Index));
		// AudioDataSize wins when it is positive, otherwise DataSize is used. With sizes 4000 and
		// 4096, 4000 bytes are appended and the last 96 stay out of the joined stream.
		const int32 Size = FMath::Clamp(Chunk.AudioDataSize > 0 ? Chunk.AudioDataSize : Chunk.DataSize, 0, int32(Chunk.BulkData.GetBulkDataSize()));
		OutData.Append(static_cast<const uint8*>(Chunk.BulkData.LockReadOnly()), Size);
		Chunk.BulkData.Unlock();
	}
	if (OutData.Num() == 0)
	{
		return false;
	}
	UE_LOG(LogSoundUtilityLibrary, Display, TEXT("%s -- Audio Data Size from chunks: %d"), TEXT("FSoundUtilityLibrary::GetChunkedSoundData"), OutData.Num());
	return true;
}

bool FSoundUtilityLibrary::DecompressSoundData(const TArray<uint8>& InData, FSoundQualityInfo& OutInfo, TArray<uint8>& OutPcm)
{
	UE_LOG(LogSoundUtilityLibrary, Display, TEXT("%s -- Start decompressing"), TEXT("FSoundUtilityLibrary::DecompressSoundData"));
	OutPcm.Empty();
	return false;
}

bool FSoundUtilityLibrary::EncodePcmToWav(const uint8* InPcmData, const FPcmFormatInfo& Format, TArray<uint8>& OutWav)
{
	const TCHAR* const Function = TEXT("FSoundUtilityLibrary::EncodePcmToWav");
	// A null buffer is passed with size 0, so the declared DataSize cannot make the writer read
	// from it.
	if (!VeskWave::WriteWav(InPcmData, InPcmData ? int32(Format.DataSize) : 0, int32(Format.NumChannels), int32(Format.SampleRate), Format.bIsFloat, OutWav))
	{
		UE_LOG(LogSoundUtilityLibrary, Error, TEXT("%s -- Couldn't Init Wav Encoder!"), Function);
		return false;
	}
	UE_LOG(LogSoundUtilityLibrary, Display, TEXT("%s -- WAV Data Size: %d"), Function, OutWav.Num());
	return true;
}

// Copies the quality info into the PCM description and forwards to the other overload. bIsFloat is
// not set here, so it keeps the default of FPcmFormatInfo.
bool FSoundUtilityLibrary::EncodePcmToWav(const uint8* InPcmData, const FSoundQualityInfo& Info, TArray<uint8>& OutWav)
{
	FPcmFormatInfo Format;
	Format.NumChannels = Info.NumChannels;
	Format.SampleRate = Info.SampleRate;
	Format.DataSize = Info.SampleDataSize;
	return EncodePcmToWav(InPcmData, Format, OutWav);
}

// Wraps the bytes in a new single-chunk record and hands that record to the wave's map.
// GetSoundWaveData asks for the OGG key, so data stored under another format is not found by its
// cooked lookup.
bool FSoundUtilityLibrary::ApplyCompressedData(FName Format, const TArray<uint8>& Bytes, USoundWave* SoundWave)
{
	FStreamedAudioPlatformData* Record = new FStreamedAudioPlatformData();
	FStreamedAudioChunk& Chunk = Record->Chunks.Emplace_GetRef();
	Chunk.DataSize = Bytes.Num();
	Chunk.AudioDataSize = Bytes.Num();
	// The bulk data is locked for writing before Realloc, and the target pointer is used only
	// until Unlock.
	Chunk.BulkData.Lock(FByteBulkData::LOCK_READ_WRITE);
	void* Target = Chunk.BulkData.Realloc(Bytes.Num());
	if (Bytes.Num() > 0)
	{
		std::memcpy(Target, Bytes.GetData(), size_t(Bytes.Num()));
	}
	Chunk.BulkData.Unlock();
	const FString Key = Format.ToString();
	// The map holds raw pointers, so the old record is deleted before Add overwrites its slot;
	// otherwise it would leak. Pointers into the old record are invalid after this.
	if (FStreamedAudioPlatformData* const* Old = SoundWave->CookedPlatformData.Find(Key))
	{
		delete *Old;
	}
	SoundWave->CookedPlatformData.Add(Key, Record);
	UE_LOG(LogSoundUtilityLibrary, Display, TEXT("Apply Compressed data: %d"), Bytes.Num());
	return true;
}

FName FSoundUtilityLibrary::GetRuntimeFormat(USoundWave* SoundWave)
{
	return FName();
}
