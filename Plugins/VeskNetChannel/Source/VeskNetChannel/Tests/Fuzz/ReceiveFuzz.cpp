// The receive path of a listening manage: handshake, package layer and
// delivery over datagrams from a handful of source addresses.
#include "Global/VeskNetGlobalInfo.h"
#include "HAL/PlatformTime.h"
#include "IPAddress.h"
#include "Logging/LogSinks.h"
#include "Manage/VeskUDPManage.h"
#include "MemoryNetwork.h"
#include "SocketSubsystem.h"

#include <cstddef>
#include <cstdint>

namespace
{
	// Lives as one static for the whole process, so the clock time and the memory network carry
	// over from run to run, while the manage is made anew.
	struct FWorld
	{
		FWorld()
		{
			FVeskLogSinks::SetConsoleEnabled(false);
			FPlatformTime::SetClock(&Clock);
			FVeskSocketBackend::UseMemoryNetwork(MakeShared<FVeskMemoryNetwork>(7));
			FVeskConfigInfo& Info = FVeskNetGlobalInfo::Get()->GetInfo();
			Info.Port = 0;
			Info.MaxConnections = 8;
		}
		FVeskFakeClock Clock{100.0};
	};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static FWorld World;
	FVeskConfigInfo& Info = FVeskNetGlobalInfo::Get()->GetInfo();
	// The low bit of the first byte picks the mode. Size is tested first, so empty input never
	// reads Data[0].
	Info.bSlidingWindow = Size == 0 || (Data[0] & 1) == 0;
	FVeskUDPManage* Manage = static_cast<FVeskUDPManage*>(CreateManage(EVeskNetLinkState::LINKSTATE_LISTEN, EVeskSocketType::VESKSOCKETTYPE_UDP));
	if (!Manage->Init((uint32)0))
	{
		delete Manage;
		return 0;
	}
	TSharedRef<FInternetAddr> Source = ISocketSubsystem::Get()->CreateInternetAddr();
	// Records: one byte source, two bytes length, then the datagram.
	size_t At = 1;
	while (At + 3 <= Size)
	{
		const uint8 From = Data[At];
		size_t Length = (size_t)Data[At + 1] | ((size_t)Data[At + 2] << 8);
		At += 3;
		// A length beyond the input is cut: 10 claimed with 4 bytes left gives 4, which keeps
		// Append inside Data.
		if (Length > Size - At)
		{
			Length = Size - At;
		}
		TArray<uint8> Datagram;
		Datagram.Append(Data + At, (int32)Length);
		At += Length;
		Source->SetIp(0x7F000001u + (From & 3));
		Source->SetPort(40000 + (From >> 2));
		Manage->HandleDatagram(Datagram.GetData(), Datagram.Num(), *Source);
		// A set top bit makes the clock jump 40 seconds although Tick is still told 0.05.
		World.Clock.Advance((From & 0x80) ? 40.0 : 0.05);
		Manage->Tick(0.05f);
	}
	DestroyManage(Manage);
	return 0;
}
