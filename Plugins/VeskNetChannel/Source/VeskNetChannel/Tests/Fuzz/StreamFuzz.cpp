// The stream reader over outside bytes: every read stays inside the data.
#include "Stream/VeskIOStream.h"
#include "VeskNetChannelType.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	TArray<uint8> Buffer;
	Buffer.Append(Data, (int32)Size);
	FVeskIOStream Stream(Buffer);
	ProtocolHead Head;
	Stream >> Head;
	// The first byte picks the order of reads, so every reader meets every position.
	const uint8 Plan = Size > 0 ? Data[0] : 0;
	for (int32 Step = 0; Step < 16 && Stream.Remaining() > 0; ++Step)
	{
		switch ((Plan >> (Step % 4 * 2)) & 3)
		{
		case 0:
		{
			FString Text;
			Stream >> Text;
			break;
		}
		case 1:
		{
			TArray<FGuid> Guids;
			Stream >> Guids;
			break;
		}
		case 2:
		{
			int32 Number = 0;
			uint8 Small = 0;
			Stream >> Number >> Small;
			break;
		}
		default:
			Stream.Seek((int32)(Plan % 7) - 3);
			break;
		}
	}
	return 0;
}
