// Lines about what peers send are limited per kind and source address: a flood
// of hostile datagrams adds a few lines and then one count, not megabytes.
#pragma once

#include "CoreMinimal.h"

enum class EVeskPeerLine : uint8
{
	Admitted,
	Verified,
	Welcomed,
	Joined,
	Refused,
	OutOfTurn,
	Closed,
	SlotGivenBack,
	Full,
	Oversized,
	TooManyAnnounced,
	UnknownChannel,
	ShortRead,
	GuardCount,
};

class FVeskPeerLog
{
public:
	// Lines of one kind from one address written in a window; the rest are counted.
	static constexpr int32 LinesPerWindow = 5;
	static constexpr double Window = 10.0;
	// Sources followed one by one; beyond them all share one count.
	static constexpr int32 MaxSources = 4096;

	// True when a line of that kind about that source may be written now.
	static bool Allow(EVeskPeerLine Kind, uint32 IP);
	// Writes the count of the lines held back for every window that ended.
	static void Flush(double Now);
	// Forgets every window, counts unwritten (tests start over).
	static void Reset();
};

// UE_LOG for a line caused by a peer's datagram, limited per kind and source.
#define VESK_PEER_LOG(Kind, IP, Verbosity, Format, ...) \
	do \
	{ \
		if (FVeskPeerLog::Allow(Kind, IP)) \
		{ \
			UE_LOG(LogVeskNetChannel, Verbosity, Format, ##__VA_ARGS__); \
		} \
	} while (0)
