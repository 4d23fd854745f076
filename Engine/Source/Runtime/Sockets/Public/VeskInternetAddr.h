#pragma once

#include "IPAddress.h"

// The one address type of both backends: IPv4 and port, host byte order.
// A value that socket calls take as it is: a caller that keeps many peer
// addresses as plain numbers makes one on the stack for each send instead of
// holding each behind a shared pointer.
class SOCKETS_API FVeskInternetAddr final : public FInternetAddr
{
public:
	FVeskInternetAddr() = default;
	FVeskInternetAddr(uint32 InIp, int32 InPort) : Ip(InIp), Port(uint16(InPort)) {}
	// The IP and port of any address.
	explicit FVeskInternetAddr(const FInternetAddr& Other) : Port(uint16(Other.GetPort())) { Other.GetIp(Ip); }
	FVeskInternetAddr(const FVeskInternetAddr&) = default;
	FVeskInternetAddr& operator=(const FVeskInternetAddr&) = default;

	virtual void SetIp(uint32 InAddr) override { Ip = InAddr; }
	virtual void SetIp(const TCHAR* InAddr, bool& bIsValid) override;
	virtual void GetIp(uint32& OutAddr) const override { OutAddr = Ip; }
	virtual void SetPort(int32 InPort) override { Port = uint16(InPort); }
	virtual int32 GetPort() const override { return Port; }
	virtual void SetAnyAddress() override { Ip = 0; }
	virtual void SetLoopbackAddress() override { Ip = 0x7F000001u; }
	virtual void SetBroadcastAddress() override { Ip = 0xFFFFFFFFu; }
	virtual FString ToString(bool bAppendPort) const override;
	virtual bool operator==(const FInternetAddr& Other) const override;
	virtual uint32 GetTypeHash() const override;
	virtual bool IsValid() const override { return Ip != 0; }
	virtual TSharedRef<FInternetAddr> Clone() const override;

	// Parses "a.b.c.d" or "a.b.c.d:port"; OutPort is -1 when no port was given.
	static bool Parse(const TCHAR* Text, uint32& OutIp, int32& OutPort);

private:
	uint32 Ip = 0;
	uint16 Port = 0;
};
