// Stand-in for the engine's internet address: an IPv4 address and a port.
#pragma once

#include "CoreMinimal.h"

// Addresses are made by ISocketSubsystem::CreateInternetAddr and held by
// TSharedRef/TSharedPtr, or held by value as FVeskInternetAddr
// (VeskInternetAddr.h). A fresh address is 0.0.0.0 port 0.
//
// Text form accepted by SetIp: a numeric dotted quad "a.b.c.d" (each part a
// decimal 0..255 without leading zeros), optionally followed by ":port" with a
// decimal port 0..65535, which then sets the port too. Nothing else is taken:
// no host names, no blanks, no IPv6. Text that is refused sets bIsValid false
// and leaves the address as it was.
class SOCKETS_API FInternetAddr
{
public:
	virtual ~FInternetAddr() = default;

	// IPv4 value in host byte order (127.0.0.1 is 0x7F000001).
	virtual void SetIp(uint32 InAddr) = 0;
	virtual void SetIp(const TCHAR* InAddr, bool& bIsValid) = 0;
	virtual void GetIp(uint32& OutAddr) const = 0;

	virtual void SetPort(int32 InPort) = 0;
	virtual int32 GetPort() const = 0;

	virtual void SetAnyAddress() = 0;
	virtual void SetLoopbackAddress() = 0;
	virtual void SetBroadcastAddress() = 0;

	// "a.b.c.d" or "a.b.c.d:port".
	virtual FString ToString(bool bAppendPort) const = 0;

	// Equal when IP and port are equal.
	virtual bool operator==(const FInternetAddr& Other) const = 0;
	bool operator!=(const FInternetAddr& Other) const { return !(*this == Other); }

	virtual uint32 GetTypeHash() const = 0;

	// False for the any-address 0.0.0.0 (it names no peer).
	virtual bool IsValid() const = 0;

	virtual TSharedRef<FInternetAddr> Clone() const = 0;
};
