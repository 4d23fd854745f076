// The bitmap writer behind CreateBitmap. It is told how many colours it was
// given and never reads more: a single colour fills the whole image.
#pragma once

#include "CoreMinimal.h"
#include "Math/Color.h"

struct FVeskBitmapRect
{
	int32 MinX = 0;
	int32 MinY = 0;
	int32 MaxX = 0;
	int32 MaxY = 0;
};

namespace VeskBitmapFile
{
	// Writes a bottom-up BMP (24 bits, or 32 with alpha) of the rectangle of
	// the Width x Height image; Rect null or of zero area means the whole
	// image. Colours holds NumColors pixels row by row; NumColors 1 repeats
	// the one colour everywhere, any other count below Width x Height is refused.
	bool Write(const FString& Filename, int32 Width, int32 Height, const FColor* Colors, int32 NumColors, const FVeskBitmapRect* Rect, bool bWriteAlpha);
	// Pattern + five digits + "." + Extension, the first such name that is free.
	bool NextFilename(const FString& Pattern, const FString& Extension, FString& OutFilename);
}
