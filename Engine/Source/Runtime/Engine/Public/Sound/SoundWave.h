// Stand-in for the engine's sound waves: raw PCM, compressed data by format
// name (one chunk per format), the chunks a packaged wave streams from, and
// procedural waves fed by code. Nothing here plays sound.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

// Bytes of one streamed chunk, written between Lock and Unlock.
class FByteBulkData
{
public:
	enum ELockFlags : uint32
	{
		LOCK_READ_ONLY = 1,
		LOCK_READ_WRITE = 2,
	};

	void* Lock(uint32 LockFlags) { return Bytes.GetData(); }
	const void* LockReadOnly() const { return Bytes.GetData(); }
	void* Realloc(int64 NewSize)
	{
		Bytes.SetNumUninitialized(int32(NewSize));
		return Bytes.GetData();
	}
	void Unlock() const {}
	int64 GetBulkDataSize() const { return Bytes.Num(); }

private:
	TArray<uint8> Bytes;
};

struct FStreamedAudioChunk
{
	int32 DataSize = 0;
	int32 AudioDataSize = 0;
	FByteBulkData BulkData;
};

struct FStreamedAudioPlatformData
{
	TArray<FStreamedAudioChunk> Chunks;
	int32 GetNumChunks() const { return Chunks.Num(); }
};

UCLASS(abstract)
class USoundBase : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(USoundBase, UObject)

public:
	virtual float GetDuration() const { return Duration; }

	// Seconds.
	UPROPERTY() float Duration = 0.f;
};

UCLASS()
class USoundWave : public USoundBase
{
	GENERATED_BODY()
	VESK_CLASS(USoundWave, USoundBase)

public:
	virtual ~USoundWave() override;

	// Every platform reports the rate set here.
	void SetSampleRate(uint32 InSampleRate) { SampleRate = int32(InSampleRate); }
	float GetSampleRateForCurrentPlatform() const { return float(SampleRate); }
	int32 GetCompressionQuality() const { return CompressionQuality; }

	// Uncompressed 16-bit interleaved samples owned by the wave (allocated
	// with std::malloc), or null.
	uint8* RawPCMData = nullptr;
	int32 RawPCMDataSize = 0;
	UPROPERTY() int32 NumChannels = 0;
	UPROPERTY() float TotalSamples = 0.f;
	// 1 to 100, as the editor offers it.
	UPROPERTY() int32 CompressionQuality = 40;

	// Compressed data by format name ("OGG"), owned by the wave.
	TMap<FString, FStreamedAudioPlatformData*> CookedPlatformData;

	// The chunks the running platform streams the wave from (a packaged wave);
	// chunk 0 is resident, later ones come through a blocking load.
	FStreamedAudioPlatformData RunningPlatformData;
	int32 GetNumChunks() const { return RunningPlatformData.GetNumChunks(); }
	const FStreamedAudioChunk& GetChunk(uint32 ChunkIndex) const { return RunningPlatformData.Chunks[int32(ChunkIndex)]; }

protected:
	UPROPERTY() int32 SampleRate = 0;
};

// Sample format a procedural wave generates.
enum class EAudioMixerStreamDataFormat : uint8
{
	Unknown,
	Float,
	Int16,
};

// A wave whose samples code queues at run time.
UCLASS()
class USoundWaveProcedural : public USoundWave
{
	GENERATED_BODY()
	VESK_CLASS(USoundWaveProcedural, USoundWave)

public:
	void QueueAudio(const uint8* AudioData, int32 BufferSize);
	// Moves up to SamplesNeeded samples of queued audio into PCMData; the
	// number of bytes written, 0 when nothing is queued.
	virtual int32 GeneratePCMData(uint8* PCMData, const int32 SamplesNeeded);

	virtual EAudioMixerStreamDataFormat GetGeneratedPCMDataFormat() const { return EAudioMixerStreamDataFormat::Int16; }

private:
	TArray<uint8> QueuedAudio;
};
