/*
 * Selects the socket implementation the process uses and carries out the static subsystem calls.
 * One state object holds the current backend, real UDP at first, together with the optional memory
 * network and both subsystem objects, and its mutex guards every switch and lookup. Get turns the
 * backend into a subsystem pointer, whose CreateSocket makes a datagram socket or records an error
 * and returns null. Address creation and error lookup are the same for every backend.
 */
#include "SocketSubsystem.h"

#include "MemoryNetwork.h"
#include "SocketErrors.h"
#include "Sockets.h"
#include "VeskInternetAddr.h"
#include "VeskUdpSocket.h"

#include <mutex>

const FName NAME_DGram(TEXT("DGram"));
const FName NAME_Stream(TEXT("Stream"));

namespace
{
	bool IsDatagramRequest(const FName& SocketType, bool bForceUDP)
	{
		// The flag wins over the name: NAME_Stream with bForceUDP set still gives a datagram
		// socket.
		return bForceUDP || SocketType == NAME_DGram;
	}

	class FVeskUdpSocketSubsystem final : public ISocketSubsystem
	{
	public:
		virtual FSocket* CreateSocket(const FName& SocketType, const FString& SocketDescription, bool bForceUDP) override
		{
			if (!IsDatagramRequest(SocketType, bForceUDP))
			{
				VeskSocketErrors::Fail(SE_ESOCKTNOSUPPORT);
				return nullptr;
			}
			return FVeskUdpSocket::Create(SocketDescription);
		}
	};

	class FVeskMemorySocketSubsystem final : public ISocketSubsystem
	{
	public:
		virtual FSocket* CreateSocket(const FName& SocketType, const FString& SocketDescription, bool bForceUDP) override
		{
			if (!IsDatagramRequest(SocketType, bForceUDP))
			{
				VeskSocketErrors::Fail(SE_ESOCKTNOSUPPORT);
				return nullptr;
			}
			// Taken afresh, in case the backend was switched since Get.
			const TSharedPtr<FVeskMemoryNetwork> Network = FVeskSocketBackend::GetMemoryNetwork();
			// Null once the backend is no longer Memory, so a subsystem pointer obtained earlier
			// stays valid but creates nothing. The local reference keeps the network alive during
			// CreateSocket, which runs without the backend mutex.
			if (!Network)
			{
				VeskSocketErrors::Fail(SE_NOTINITIALISED);
				return nullptr;
			}
			return Network->CreateSocket(SocketDescription);
		}
	};

	enum class EBackend { RealUdp, Memory, None };

	// The subsystems live for the whole process, so a pointer from Get stays
	// valid whatever the tests switch to later.
	struct FBackendState
	{
		std::mutex Mutex;
		EBackend Backend = EBackend::RealUdp;
		TSharedPtr<FVeskMemoryNetwork> Network;
		FVeskUdpSocketSubsystem Udp;
		FVeskMemorySocketSubsystem Memory;
	};

	FBackendState& State()
	{
		// Built on the first call, and thread-safe by the language rules, so it does not depend on
		// the initialisation order of other statics.
		static FBackendState Instance;
		return Instance;
	}
}

ISocketSubsystem* ISocketSubsystem::Get(const FName& SubsystemName)
{
	// An unknown name gives null without recording a socket error.
	if (!(SubsystemName == NAME_None) && !(SubsystemName == PLATFORM_SOCKETSUBSYSTEM))
	{
		return nullptr;
	}
	FBackendState& Current = State();
	std::lock_guard<std::mutex> Lock(Current.Mutex);
	switch (Current.Backend)
	{
	case EBackend::RealUdp: return &Current.Udp;
	case EBackend::Memory: return &Current.Memory;
	case EBackend::None: return nullptr;
	}
	return nullptr;
}

void ISocketSubsystem::DestroySocket(FSocket* Socket)
{
	// Takes ownership; null is allowed, since deleting a null pointer does nothing.
	delete Socket;
}

TSharedRef<FInternetAddr> ISocketSubsystem::CreateInternetAddr()
{
	return MakeShared<FVeskInternetAddr>();
}

TSharedPtr<FInternetAddr> ISocketSubsystem::GetAddressFromString(const FString& InAddress)
{
	TSharedRef<FInternetAddr> Addr = CreateInternetAddr();
	bool bIsValid = false;
	Addr->SetIp(*InAddress, bIsValid);
	if (!bIsValid)
	{
		return nullptr;
	}
	return Addr;
}

ESocketErrors ISocketSubsystem::GetLastErrorCode()
{
	return VeskSocketErrors::GetLast();
}

const TCHAR* ISocketSubsystem::GetSocketError(ESocketErrors Code)
{
	return VeskSocketErrors::Name(Code);
}

void FVeskSocketBackend::UseRealUdp()
{
	UseMemoryNetwork(nullptr);
}

void FVeskSocketBackend::UseMemoryNetwork(TSharedPtr<FVeskMemoryNetwork> Network)
{
	FBackendState& Current = State();
	std::lock_guard<std::mutex> Lock(Current.Mutex);
	// Backend and Network change under one lock, so GetMemoryNetwork never sees Memory paired with
	// a null network. A null argument selects real UDP, which is what UseRealUdp relies on.
	Current.Backend = Network ? EBackend::Memory : EBackend::RealUdp;
	// If this drops the last reference to the previous network, its destructor runs with the mutex
	// held, so it must not call back into FVeskSocketBackend.
	Current.Network = Network;
}

void FVeskSocketBackend::UseNoSubsystem()
{
	FBackendState& Current = State();
	std::lock_guard<std::mutex> Lock(Current.Mutex);
	Current.Backend = EBackend::None;
	Current.Network = nullptr;
}

TSharedPtr<FVeskMemoryNetwork> FVeskSocketBackend::GetMemoryNetwork()
{
	FBackendState& Current = State();
	std::lock_guard<std::mutex> Lock(Current.Mutex);
	return Current.Backend == EBackend::Memory ? Current.Network : nullptr;
}
