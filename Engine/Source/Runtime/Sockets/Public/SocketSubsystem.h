// Stand-in for the engine's socket subsystem: the factory of sockets and
// addresses, and the last-error report of socket calls.
#pragma once

#include "CoreMinimal.h"
#include "SocketTypes.h"

class FSocket;
class FInternetAddr;
class FVeskMemoryNetwork;

// Socket kinds for CreateSocket. Only datagram sockets exist here.
extern SOCKETS_API const FName NAME_DGram;
extern SOCKETS_API const FName NAME_Stream;

// The name of the platform's subsystem; Get answers it and NAME_None alike.
#define PLATFORM_SOCKETSUBSYSTEM FName(TEXT("UNIX"))

class SOCKETS_API ISocketSubsystem
{
public:
	// The process-wide subsystem (see FVeskSocketBackend); null for a name
	// that is neither NAME_None nor PLATFORM_SOCKETSUBSYSTEM, and while
	// FVeskSocketBackend::UseNoSubsystem is in force.
	static ISocketSubsystem* Get(const FName& SubsystemName = NAME_None);

	virtual ~ISocketSubsystem() = default;

	// A datagram socket for NAME_DGram (or any kind with bForceUDP); null for
	// anything else, with last error SE_ESOCKTNOSUPPORT. The socket starts
	// blocking, unbound, without address reuse.
	virtual FSocket* CreateSocket(const FName& SocketType, const FString& SocketDescription, bool bForceUDP = false) = 0;
	// Closes and frees a socket of any backend; null is ignored.
	virtual void DestroySocket(FSocket* Socket);

	// 0.0.0.0 port 0.
	virtual TSharedRef<FInternetAddr> CreateInternetAddr();
	// Numeric text as FInternetAddr::SetIp takes it (no name lookup); null
	// when the text is refused.
	virtual TSharedPtr<FInternetAddr> GetAddressFromString(const FString& InAddress);

	// The calling thread's last error of a socket call.
	virtual ESocketErrors GetLastErrorCode();
	// The error's name, e.g. TEXT("SE_EWOULDBLOCK").
	virtual const TCHAR* GetSocketError(ESocketErrors Code = SE_GET_LAST_ERROR_CODE);
};

// Which network the process-wide subsystem hands out sockets on. The default
// is real UDP. Tests switch to an in-memory network (MemoryNetwork.h) before
// they create sockets and switch back afterwards; sockets already made stay
// on the network they were made on. Thread-safe.
class SOCKETS_API FVeskSocketBackend
{
public:
	static void UseRealUdp();
	// A null network means real UDP.
	static void UseMemoryNetwork(TSharedPtr<FVeskMemoryNetwork> Network);
	// ISocketSubsystem::Get answers null, as on a platform without sockets.
	static void UseNoSubsystem();
	// The network in force, or null for real UDP (and for no subsystem).
	static TSharedPtr<FVeskMemoryNetwork> GetMemoryNetwork();
};
