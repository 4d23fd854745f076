/*
 * Writes and reads WAV data held in memory by giving libsndfile a set of callbacks in place of a
 * real file. Both directions share one cursor structure: writing grows a byte array, reading walks
 * over the caller's buffer without copying it first. The writer passes sample bytes through
 * unchanged, while the reader accepts only 16-bit mono or stereo and checks the data chunk's
 * declared size before it allocates the output.
 */
#include "VeskWaveFile.h"

#include <sndfile.h>

#include <cstring>

namespace
{
	// A byte buffer libsndfile reads from or writes into.
	struct FMemoryFile
	{
		// Set for reading only and not owned, so the caller's buffer must outlive the sound
		// handle. WriteData is set instead when writing.
		const uint8* ReadData = nullptr;
		TArray<uint8>* WriteData = nullptr;
		sf_count_t Size = 0;
		sf_count_t Position = 0;
	};

	sf_count_t GetLength(void* User) { return static_cast<FMemoryFile*>(User)->Size; }

	sf_count_t Seek(sf_count_t Offset, int Whence, void* User)
	{
		FMemoryFile& File = *static_cast<FMemoryFile*>(User);
		const sf_count_t Base = Whence == SEEK_SET ? 0 : Whence == SEEK_CUR ? File.Position : File.Size;
		const sf_count_t Target = Base + Offset;
		// A reader may stand at the end but not beyond it. A writer may go further, since Write
		// fills the gap with zeros.
		if (Target < 0 || (!File.WriteData && Target > File.Size))
		{
			return -1;
		}
		File.Position = Target;
		return Target;
	}

	sf_count_t Read(void* Ptr, sf_count_t Count, void* User)
	{
		FMemoryFile& File = *static_cast<FMemoryFile*>(User);
		// The position can lie past the end after a writer's seek; that counts as nothing
		// available rather than a negative amount.
		const sf_count_t Available = File.Size > File.Position ? File.Size - File.Position : 0;
		const sf_count_t Bytes = Count < Available ? Count : Available;
		const uint8* Source = File.ReadData ? File.ReadData : (File.WriteData ? File.WriteData->GetData() : nullptr);
		if (Bytes > 0 && Source)
		{
			std::memcpy(Ptr, Source + File.Position, size_t(Bytes));
			File.Position += Bytes;
			return Bytes;
		}
		return 0;
	}

	sf_count_t Write(const void* Ptr, sf_count_t Count, void* User)
	{
		FMemoryFile& File = *static_cast<FMemoryFile*>(User);
		// The array is indexed by int32, so a write ending past that range is refused; returning 0
		// tells libsndfile that it failed.
		if (!File.WriteData || Count < 0 || File.Position + Count > MAX_int32)
		{
			return 0;
		}
		const sf_count_t End = File.Position + Count;
		// Grows only when the write passes the end, because libsndfile also seeks back to rewrite
		// the header over existing bytes.
		if (End > File.WriteData->Num())
		{
			File.WriteData->SetNumZeroed(int32(End));
		}
		std::memcpy(File.WriteData->GetData() + File.Position, Ptr, size_t(Count));
		File.Position = End;
		File.Size = FMath::Max(File.Size, End);
		return Count;
	}

	sf_count_t Tell(void* User) { return static_cast<FMemoryFile*>(User)->Position; }

	SF_VIRTUAL_IO MakeIo() { return SF_VIRTUAL_IO{&GetLength, &Seek, &Read, &Write, &Tell}; }

	void SetError(FString* ErrorMessage, const TCHAR* Text)
	{
		if (ErrorMessage)
		{
			*ErrorMessage = Text;
		}
	}
}

namespace VeskWave
{
	bool WriteWav(const uint8* Data, int32 DataSize, int32 NumChannels, int32 SampleRate, bool bFloat, TArray<uint8>& OutWav, int32 PcmBits)
	{
		OutWav.Empty();
		// WAV's 8-bit samples are unsigned, the wider ones signed.
		const int PcmFormat = PcmBits == 8 ? SF_FORMAT_PCM_U8 : PcmBits == 16 ? SF_FORMAT_PCM_16 : PcmBits == 24 ? SF_FORMAT_PCM_24 : PcmBits == 32 ? SF_FORMAT_PCM_32 : 0;
		// PcmBits matters only for integer samples; with bFloat set, an unsupported width is
		// ignored.
		if (NumChannels <= 0 || SampleRate <= 0 || DataSize < 0 || (!bFloat && PcmFormat == 0))
		{
			return false;
		}
		TArray<uint8> Bytes;
		FMemoryFile File;
		File.WriteData = &Bytes;
		SF_VIRTUAL_IO Io = MakeIo();
		SF_INFO Info = {};
		Info.channels = NumChannels;
		Info.samplerate = SampleRate;
		Info.format = SF_FORMAT_WAV | (bFloat ? SF_FORMAT_FLOAT : PcmFormat);
		SNDFILE* Sound = sf_open_virtual(&Io, SFM_WRITE, &Info, &File);
		if (!Sound)
		{
			return false;
		}
		// The data bytes go out as they are; no conversion, no peak chunk.
		sf_command(Sound, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
		bool bWritten = true;
		if (Data && DataSize > 0)
		{
			// The size must be a whole number of frames, or libsndfile refuses the raw write and
			// the function fails.
			bWritten = sf_write_raw(Sound, Data, DataSize) == DataSize;
		}
		// Closing finishes the header through the Write callback, so Bytes and File must still be
		// alive and Bytes may be moved out only afterwards.
		sf_close(Sound);
		if (!bWritten || Bytes.Num() == 0)
		{
			return false;
		}
		OutWav = MoveTemp(Bytes);
		return true;
	}

	bool ReadPcm16(const uint8* WaveData, int32 WaveDataSize, FPcm16& Out, FString* ErrorMessage)
	{
		// Clears earlier results first, so a failed read leaves no old samples behind.
		Out = FPcm16();
		if (!WaveData || WaveDataSize <= 0)
		{
			return false;
		}
		FMemoryFile File;
		File.ReadData = WaveData;
		File.Size = WaveDataSize;
		SF_VIRTUAL_IO Io = MakeIo();
		SF_INFO Info = {};
		SNDFILE* Sound = sf_open_virtual(&Io, SFM_READ, &Info, &File);
		if (!Sound)
		{
			SetError(ErrorMessage, TEXT("Not a WAV file this engine can read."));
			return false;
		}
		bool bRead = false;
		// The format value packs container and sample encoding together, so each is masked out
		// before comparing. The extensible WAV variant is accepted as well.
		const int MajorFormat = Info.format & SF_FORMAT_TYPEMASK;
		if (MajorFormat != SF_FORMAT_WAV && MajorFormat != SF_FORMAT_WAVEX)
		{
			SetError(ErrorMessage, TEXT("Not a RIFF WAVE file."));
		}
		else if ((Info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_16)
		{
			SetError(ErrorMessage, TEXT("Only 16-bit PCM WAV data is supported."));
		}
		else if (Info.channels < 1 || Info.channels > 2)
		{
			SetError(ErrorMessage, TEXT("Only mono and stereo WAV data is supported."));
		}
		else if (Info.samplerate <= 0)
		{
			SetError(ErrorMessage, TEXT("The WAV file has no sample rate."));
		}
		else
		{
			// The data chunk must lie whole within the buffer: the size its header
			// declares is what the frames found there fill exactly.
			const sf_count_t FrameBytes = sf_count_t(Info.channels) * 2;
			SF_CHUNK_INFO Wanted = {};
			std::strcpy(Wanted.id, "data");
			Wanted.id_size = 4;
			SF_CHUNK_ITERATOR* Iterator = sf_get_chunk_iterator(Sound, &Wanted);
			SF_CHUNK_INFO Found = {};
			const bool bDeclared = Iterator && sf_get_chunk_size(Iterator, &Found) == SF_ERR_NO_ERROR;
			// For stereo, 100 frames make 400 bytes; a header declaring 500 does not match and is
			// refused as truncated. The limit keeps the int32 array size below from overflowing.
			if (!bDeclared || sf_count_t(Found.datalen) != Info.frames * FrameBytes || Info.frames * FrameBytes > MAX_int32)
			{
				SetError(ErrorMessage, TEXT("The WAV data chunk does not fit the file."));
			}
			else
			{
				Out.Samples.SetNumUninitialized(int32(Info.frames * FrameBytes));
				// Counts frames, not samples or bytes. A short read empties the array, which was
				// allocated uninitialised and would otherwise expose unset bytes.
				if (sf_readf_short(Sound, reinterpret_cast<short*>(Out.Samples.GetData()), Info.frames) != Info.frames)
				{
					SetError(ErrorMessage, TEXT("The WAV data could not be read."));
					Out.Samples.Empty();
				}
				else
				{
					Out.SampleRate = Info.samplerate;
					Out.Channels = Info.channels;
					bRead = true;
				}
			}
		}
		// Every branch above falls through to here instead of returning, so the handle is closed
		// on failure too.
		sf_close(Sound);
		return bRead;
	}
}
