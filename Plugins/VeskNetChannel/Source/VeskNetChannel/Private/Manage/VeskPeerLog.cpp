/*
 * Decides whether a line about a peer may be logged, keeping one window per pair of kind and
 * address in a shared map. Allow opens a window at the first line and counts the rest; a window's
 * held count is written when Allow replaces it or Flush erases it. One mutex guards the map,
 * because the receive thread and the manage's handlers both log through it.
 */
#include "Manage/VeskPeerLog.h"

#include "HAL/PlatformTime.h"
#include "VeskNetChannel.h"

#include <map>
#include <mutex>

namespace
{
	struct FWindow
	{
		double Start = 0.0;
		int32 Written = 0;
		int32 Held = 0;
	};

	// Every source past MaxSources counts under this address.
	constexpr uint32 ManySources = 0xFFFFFFFFu;

	std::mutex& Lock()
	{
		static std::mutex Mutex;
		return Mutex;
	}

	std::map<uint64, FWindow>& Windows()
	{
		static std::map<uint64, FWindow> Map;
		return Map;
	}

	const TCHAR* KindName(EVeskPeerLine Kind)
	{
		switch (Kind)
		{
		case EVeskPeerLine::Admitted: return TEXT("Hello");
		case EVeskPeerLine::Verified: return TEXT("Challenge");
		case EVeskPeerLine::Welcomed: return TEXT("Welcom");
		case EVeskPeerLine::Joined: return TEXT("Join");
		case EVeskPeerLine::Refused: return TEXT("Refused");
		case EVeskPeerLine::OutOfTurn: return TEXT("Out of turn");
		case EVeskPeerLine::Closed: return TEXT("Close");
		case EVeskPeerLine::SlotGivenBack: return TEXT("Slot given back");
		case EVeskPeerLine::Full: return TEXT("Full");
		case EVeskPeerLine::Oversized: return TEXT("Oversized");
		case EVeskPeerLine::TooManyAnnounced: return TEXT("Too many announced");
		case EVeskPeerLine::UnknownChannel: return TEXT("Unknown channel");
		case EVeskPeerLine::ShortRead: return TEXT("Short read");
		case EVeskPeerLine::GuardCount: return TEXT("Guard count");
		}
		return TEXT("?");
	}

	FString SourceText(uint32 IP)
	{
		if (IP == ManySources)
		{
			return TEXT("other addresses");
		}
		return FString::Printf(TEXT("%u.%u.%u.%u"), (IP >> 24) & 0xFF, (IP >> 16) & 0xFF, (IP >> 8) & 0xFF, IP & 0xFF);
	}

	// Runs with the lock held, so it logs with UE_LOG directly: going through Allow would lock the
	// non-recursive mutex again.
	void WriteHeld(uint64 Key, const FWindow& Window)
	{
		if (Window.Held > 0)
		{
			UE_LOG(LogVeskNetChannel, Warning, TEXT("[%s] %d more lines like it from %s in %.0f s were not written."), KindName((EVeskPeerLine)(Key >> 32)),
				Window.Held, *SourceText((uint32)Key), FVeskPeerLog::Window);
		}
	}
}

bool FVeskPeerLog::Allow(EVeskPeerLine Kind, uint32 IP)
{
	const double Now = FPlatformTime::Seconds();
	std::lock_guard<std::mutex> Guard(Lock());
	std::map<uint64, FWindow>& Map = Windows();
	uint64 Key = ((uint64)Kind << 32) | IP;
	auto Found = Map.find(Key);
	// The limit counts pairs, so one address takes an entry per kind. Known pairs keep theirs; new
	// ones share one entry per kind.
	if (Found == Map.end() && (int32)Map.size() >= MaxSources)
	{
		Key = ((uint64)Kind << 32) | ManySources;
		Found = Map.find(Key);
	}
	if (Found == Map.end())
	{
		Map[Key] = FWindow{Now, 1, 0};
		return true;
	}
	FWindow& Window = Found->second;
	// A clock set back (a test's fake clock) starts a new window too.
	if (Now - Window.Start >= FVeskPeerLog::Window || Now < Window.Start)
	{
		WriteHeld(Key, Window);
		Window = FWindow{Now, 1, 0};
		return true;
	}
	// Of 20 lines in one window, 5 are written and 15 held.
	if (Window.Written < LinesPerWindow)
	{
		++Window.Written;
		return true;
	}
	++Window.Held;
	return false;
}

void FVeskPeerLog::Flush(double Now)
{
	std::lock_guard<std::mutex> Guard(Lock());
	std::map<uint64, FWindow>& Map = Windows();
	for (auto It = Map.begin(); It != Map.end();)
	{
		// Now must come from the clock Allow reads. Erasing ended windows also makes room for new
		// pairs to be followed singly.
		if (Now - It->second.Start >= Window || Now < It->second.Start)
		{
			WriteHeld(It->first, It->second);
			It = Map.erase(It);
		}
		else
		{
			++It;
		}
	}
}

void FVeskPeerLog::Reset()
{
	std::lock_guard<std::mutex> Guard(Lock());
	Windows().clear();
}
