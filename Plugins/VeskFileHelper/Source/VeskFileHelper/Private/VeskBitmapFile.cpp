/*
 * Builds an uncompressed BMP in memory, saves it in one go, and picks unused numbered file names.
 * Write refuses bad sizes, clips the rectangle to the image, then emits the headers and the pixel
 * rows. PutU16 and PutU32 store numbers low byte first, as the format requires.
 */
#include "VeskBitmapFile.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

namespace
{
	void PutU16(TArray<uint8>& Out, uint32 Value)
	{
		Out.Add(uint8(Value));
		Out.Add(uint8(Value >> 8));
	}

	void PutU32(TArray<uint8>& Out, uint32 Value)
	{
		PutU16(Out, Value & 0xffff);
		PutU16(Out, Value >> 16);
	}
}

bool VeskBitmapFile::Write(const FString& Filename, int32 Width, int32 Height, const FColor* Colors, int32 NumColors, const FVeskBitmapRect* Rect, bool bWriteAlpha)
{
	if (Width <= 0 || Height <= 0 || !Colors || NumColors <= 0)
	{
		return false;
	}
	const int64 NumPixels = int64(Width) * int64(Height);
	if (NumColors != 1 && NumColors < NumPixels)
	{
		return false;
	}
	FVeskBitmapRect Area{0, 0, Width, Height};
	// A rectangle with area is clipped, not refused, unless nothing of it is left: on an image 10
	// wide, MinX 12 and MaxX 20 both clamp to 10 and the call fails.
	if (Rect && Rect->MaxX > Rect->MinX && Rect->MaxY > Rect->MinY)
	{
		Area.MinX = FMath::Clamp(Rect->MinX, 0, Width);
		Area.MinY = FMath::Clamp(Rect->MinY, 0, Height);
		Area.MaxX = FMath::Clamp(Rect->MaxX, 0, Width);
		Area.MaxY = FMath::Clamp(Rect->MaxY, 0, Height);
		if (Area.MaxX <= Area.MinX || Area.MaxY <= Area.MinY)
		{
			return false;
		}
	}
	const int32 OutWidth = Area.MaxX - Area.MinX;
	const int32 OutHeight = Area.MaxY - Area.MinY;
	const int32 BytesPerPixel = bWriteAlpha ? 4 : 3;
	// BMP rows take a multiple of four bytes: 5 pixels of 3 bytes are 15, and (15 + 3) & ~3 gives
	// 16, so one zero byte is added below.
	const int32 RowBytes = (OutWidth * BytesPerPixel + 3) & ~3;
	const uint32 PixelBytes = uint32(RowBytes) * uint32(OutHeight);
	const uint32 HeaderBytes = 14 + 40;

	TArray<uint8> File;
	File.Reserve(int32(HeaderBytes + PixelBytes));
	File.Add('B');
	File.Add('M');
	PutU32(File, HeaderBytes + PixelBytes);
	PutU32(File, 0);
	PutU32(File, HeaderBytes);
	PutU32(File, 40);
	PutU32(File, uint32(OutWidth));
	PutU32(File, uint32(OutHeight));
	PutU16(File, 1);
	PutU16(File, uint32(BytesPerPixel * 8));
	PutU32(File, 0);
	PutU32(File, PixelBytes);
	PutU32(File, 2835);
	PutU32(File, 2835);
	PutU32(File, 0);
	PutU32(File, 0);
	for (int32 Y = Area.MaxY - 1; Y >= Area.MinY; --Y)
	{
		const int32 RowStart = File.Num();
		for (int32 X = Area.MinX; X < Area.MaxX; ++X)
		{
			// The index is computed in 64 bits, because Y * Width can exceed int32 on a large
			// image.
			const FColor& Pixel = NumColors == 1 ? Colors[0] : Colors[int64(Y) * Width + X];
			File.Add(Pixel.B);
			File.Add(Pixel.G);
			File.Add(Pixel.R);
			if (bWriteAlpha)
			{
				File.Add(Pixel.A);
			}
		}
		while (File.Num() - RowStart < RowBytes)
		{
			File.Add(0);
		}
	}
	return FFileHelper::SaveArrayToFile(File, *Filename);
}

bool VeskBitmapFile::NextFilename(const FString& Pattern, const FString& Extension, FString& OutFilename)
{
	// "Shot" and "bmp" try Shot00000.bmp, then Shot00001.bmp, up to 99999. No file is created, so
	// the name is not reserved. When all are taken, OutFilename keeps its old value.
	for (int32 Index = 0; Index < 100000; ++Index)
	{
		const FString Candidate = FString::Printf(TEXT("%s%05d.%s"), *Pattern, Index, *Extension);
		if (!FPaths::FileExists(Candidate))
		{
			OutFilename = Candidate;
			return true;
		}
	}
	return false;
}
