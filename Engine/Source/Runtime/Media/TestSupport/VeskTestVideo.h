// Writes small real video files for tests with the same container library
// the media player reads them with: MPEG-4 video, grey frames, in the
// container the file name's extension names (".mkv", ".mp4", ...).
#pragma once

#include "CoreMinimal.h"

namespace VeskTestVideo
{
	// False (and no file) when the library cannot write it.
	bool Write(const FString& Path, double Seconds, int32 FramesPerSecond = 10, int32 Width = 32, int32 Height = 32);
}
