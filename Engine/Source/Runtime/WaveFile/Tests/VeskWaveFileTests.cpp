/*
 * Checks the WAV writer and reader against bytes built by hand. CanonicalWav lays out an expected
 * integer PCM file field by field, Bytes supplies the sample data, and whole files are compared,
 * so a changed header field or an added chunk fails a test. Float output is compared with a fixed
 * hex dump instead, because it carries a chunk that CanonicalWav does not write. Some refusals
 * start from a non-empty output to show that it gets emptied.
 */
#include "VeskWaveFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	// The canonical 44-byte RIFF WAVE header and the data, as the hand-written
	// writers built it before every WAV file went through this module.
	TArray<uint8> CanonicalWav(uint32 FormatTag, uint32 Channels, uint32 SampleRate, uint32 Bits, const TArray<uint8>& Data)
	{
		TArray<uint8> Out;
		// Little-endian, as RIFF demands: the low byte goes first, so Put(16000, 4) adds 80 3e 00
		// 00.
		auto Put = [&Out](uint32 Value, int32 Size) {
			for (int32 i = 0; i < Size; ++i)
			{
				Out.Add((uint8)((Value >> (8 * i)) & 0xff));
			}
		};
		const uint32 BlockAlign = Channels * (Bits / 8);
		Out.Append((const uint8*)"RIFF", 4);
		// The RIFF size leaves out its own first eight bytes: 44 of header less 8 is 36, so 3200
		// data bytes give 3236.
		Put(36 + (uint32)Data.Num(), 4);
		Out.Append((const uint8*)"WAVEfmt ", 8);
		Put(16, 4);
		Put(FormatTag, 2);
		Put(Channels, 2);
		Put(SampleRate, 4);
		Put(SampleRate * BlockAlign, 4);
		Put(BlockAlign, 2);
		Put(Bits, 2);
		Out.Append((const uint8*)"data", 4);
		Put((uint32)Data.Num(), 4);
		Out.Append(Data);
		return Out;
	}

	TArray<uint8> Bytes(int32 Count)
	{
		TArray<uint8> Out;
		for (int32 i = 0; i < Count; ++i)
		{
			// Since 37 is odd, the byte value repeats only after 256 steps (1, 38, 75, ...), so
			// shifted or swapped bytes show up in a comparison.
			Out.Add((uint8)(i * 37 + 1));
		}
		return Out;
	}

	TArray<uint8> FromHex(const std::string& Hex)
	{
		TArray<uint8> Out;
		for (size_t i = 0; i + 1 < Hex.size(); i += 2)
		{
			Out.Add((uint8)std::stoi(Hex.substr(i, 2), nullptr, 16));
		}
		return Out;
	}
}

TEST(VeskWaveFile, SixteenBitFilesAreTheCanonicalHeaderAndTheDataByteForByte)
{
	struct FCase
	{
		int32 Channels;
		int32 SampleRate;
		int32 DataBytes;
	};
	// Keep the byte counts even: RIFF pads an odd chunk with one byte, which CanonicalWav does not
	// add. The zero case expects the bare 44-byte header.
	const FCase Cases[] = {{1, 16000, 3200}, {2, 22050, 64}, {1, 8000, 0}, {2, 48000, 4}, {3, 16000, 12}};
	for (const FCase& Case : Cases)
	{
		const TArray<uint8> Data = Bytes(Case.DataBytes);
		TArray<uint8> Wav;
		ASSERT_TRUE(VeskWave::WriteWav(Data.GetData(), Data.Num(), Case.Channels, Case.SampleRate, false, Wav)) << Case.Channels << " " << Case.SampleRate;
		EXPECT_EQ(Wav, CanonicalWav(1, (uint32)Case.Channels, (uint32)Case.SampleRate, 16, Data)) << Case.Channels << " " << Case.SampleRate;
	}
}

TEST(VeskWaveFile, EightTwentyFourAndThirtyTwoBitFilesAreTheCanonicalHeaderAndTheDataToo)
{
	struct FCase
	{
		int32 Bits;
		int32 Channels;
		int32 DataBytes;
	};
	// Each count is whole frames: 24-bit stereo has 6-byte frames, so 12 bytes are two.
	const FCase Cases[] = {{8, 1, 10}, {8, 2, 6}, {24, 1, 30}, {24, 2, 12}, {32, 1, 16}, {32, 3, 24}};
	for (const FCase& Case : Cases)
	{
		const TArray<uint8> Data = Bytes(Case.DataBytes);
		TArray<uint8> Wav;
		ASSERT_TRUE(VeskWave::WriteWav(Data.GetData(), Data.Num(), Case.Channels, 16000, false, Wav, Case.Bits)) << Case.Bits << " " << Case.Channels;
		EXPECT_EQ(Wav, CanonicalWav(1, (uint32)Case.Channels, 16000, (uint32)Case.Bits, Data)) << Case.Bits << " " << Case.Channels;
	}
	// No WAV file carries 12-bit integer samples; a cut frame is refused at any width.
	const TArray<uint8> Data = Bytes(6);
	TArray<uint8> Wav = {9};
	EXPECT_FALSE(VeskWave::WriteWav(Data.GetData(), Data.Num(), 1, 16000, false, Wav, 12));
	EXPECT_EQ(Wav.Num(), 0);
	// A 24-bit stereo frame is 6 bytes, so 5 bytes cut it.
	EXPECT_FALSE(VeskWave::WriteWav(Data.GetData(), 5, 2, 16000, false, Wav, 24));
}

TEST(VeskWaveFile, FloatFilesKeepTheirFactChunk)
{
	// The bytes libsndfile has always written for 8 bytes of mono float at 16 kHz.
	const TArray<uint8> Data = {1, 2, 3, 4, 5, 6, 7, 8};
	TArray<uint8> Wav;
	ASSERT_TRUE(VeskWave::WriteWav(Data.GetData(), Data.Num(), 1, 16000, true, Wav));
	EXPECT_EQ(Wav, FromHex("524946465000000057415645666d74201000000003000100803e000000fa0000040020006661637404000000020000005041"
						   "4420100000000000000000000000000000000000000064617461080000000102030405060708"));
}

TEST(VeskWaveFile, NoFileOfNoFormatOrOfPartFrames)
{
	const TArray<uint8> Data = Bytes(7);
	TArray<uint8> Wav = {9};
	EXPECT_FALSE(VeskWave::WriteWav(Data.GetData(), Data.Num(), 1, 16000, false, Wav));
	EXPECT_EQ(Wav.Num(), 0);
	// Six bytes are whole 16-bit mono frames, so from here on the zero channel count, the zero
	// rate and the negative size are what is refused.
	EXPECT_FALSE(VeskWave::WriteWav(Data.GetData(), 6, 0, 16000, false, Wav));
	EXPECT_FALSE(VeskWave::WriteWav(Data.GetData(), 6, 1, 0, false, Wav));
	EXPECT_FALSE(VeskWave::WriteWav(Data.GetData(), -2, 1, 16000, false, Wav));
}

TEST(VeskWaveFile, WhatIsWrittenReadsBackAsSixteenBitPcm)
{
	const TArray<uint8> Data = Bytes(400);
	TArray<uint8> Wav;
	ASSERT_TRUE(VeskWave::WriteWav(Data.GetData(), Data.Num(), 2, 22050, false, Wav));
	VeskWave::FPcm16 Read;
	ASSERT_TRUE(VeskWave::ReadPcm16(Wav.GetData(), Wav.Num(), Read));
	EXPECT_EQ(Read.Channels, 2);
	EXPECT_EQ(Read.SampleRate, 22050);
	EXPECT_EQ(Read.Samples, Data);
	// A float file is no 16-bit PCM, and says so.
	ASSERT_TRUE(VeskWave::WriteWav(Data.GetData(), Data.Num(), 2, 22050, true, Wav));
	FString Error;
	EXPECT_FALSE(VeskWave::ReadPcm16(Wav.GetData(), Wav.Num(), Read, &Error));
	EXPECT_EQ(Error, TEXT("Only 16-bit PCM WAV data is supported."));
	// Read still held the 400 bytes of the first read, so this shows that a failed read empties
	// it.
	EXPECT_EQ(Read.Samples.Num(), 0);
}
