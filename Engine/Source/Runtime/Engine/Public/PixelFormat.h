// Pixel formats of textures (the engine keeps them with the render hardware interface).
#pragma once

#include "CoreTypes.h"

enum EPixelFormat : uint8
{
	PF_Unknown = 0,
	PF_B8G8R8A8 = 2,
};

// Bytes per pixel of an uncompressed format; 0 for one this engine cannot hold.
inline int32 GetPixelFormatBytes(EPixelFormat Format)
{
	return Format == PF_B8G8R8A8 ? 4 : 0;
}
