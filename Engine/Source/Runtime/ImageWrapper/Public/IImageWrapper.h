// One compressed image (PNG or JPEG) and its raw pixels, either way round.
#pragma once

#include "CoreMinimal.h"

enum class EImageFormat : int8
{
	Invalid = -1,
	PNG = 0,
	JPEG,
};

// Channel order of raw pixels, 8 bits per channel.
enum class ERGBFormat : int8
{
	Invalid = -1,
	RGBA = 0,
	BGRA = 1,
	Gray = 2,
};

class IImageWrapper
{
public:
	// The most pixels an image file may declare (64 Mi, 256 MB as RGBA):
	// pictures come from outside, and a header asking for more is refused
	// before anything is allocated for it.
	static constexpr int64 MaxPixels = int64(64) * 1024 * 1024;

	virtual ~IImageWrapper() = default;

	// Takes the bytes of a whole image file; false when they are not one of
	// this format or declare more than MaxPixels.
	virtual bool SetCompressed(const void* InCompressedData, int64 InCompressedSize) = 0;
	// Takes raw pixels rows after rows (InBytesPerRow 0: no gap between rows).
	// Only 8 bits per channel.
	virtual bool SetRaw(const void* InRawData, int64 InRawSize, const int32 InWidth, const int32 InHeight, const ERGBFormat InFormat, const int32 InBitDepth,
		const int32 InBytesPerRow = 0) = 0;

	// The image file of the raw pixels last set (Quality: JPEG only, 0 for the default). Empty on failure.
	virtual TArray<uint8> GetCompressed(int32 Quality = 0) = 0;
	// The pixels of the image last set, in the format asked for. False when
	// nothing decodes or the format or depth is not one it writes.
	virtual bool GetRaw(const ERGBFormat InFormat, int32 InBitDepth, TArray<uint8>& OutRawData) = 0;

	virtual int32 GetWidth() const = 0;
	virtual int32 GetHeight() const = 0;
	virtual int32 GetBitDepth() const = 0;
	virtual ERGBFormat GetFormat() const = 0;
};
