// Two manages in one process over the in-memory network, with a fake clock.
#pragma once

#include "Channel/VeskChannel.h"
#include "Connetion/VeskConnetion.h"
#include "Global/VeskNetGlobalInfo.h"
#include "HAL/PlatformTime.h"
#include "IPAddress.h"
#include "Logging/LogCapture.h"
#include "Manage/VeskUDPManage.h"
#include "MemoryNetwork.h"
#include "SocketSubsystem.h"
#include "Sockets.h"
#include "Stream/VeskIOStream.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/VeskController.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The server side's object: records every message and sends application messages straight back.
class UNetTestController : public UVeskController
{
	VESK_CLASS(UNetTestController, UVeskController)

public:
	virtual void Init() override;
	virtual void RecvProtocol(uint32 ProtocolNumber) override;
	virtual void Close() override;

	static std::vector<std::vector<uint8>>& Received();
	static int32& Inits();
	static int32& Closes();
	static bool& bEcho();
};

struct FNote
{
	EVeskNetErrorType Type;
	std::string Text;
};

std::string Narrow(const FString& Text);

// One message: head with the number and channel, then the given parameter bytes.
TArray<uint8> MakeMessage(uint32 Number, const FGuid& Channel, const std::vector<uint8>& Params, uint8 ParamNum = 1);
std::vector<uint8> Pattern(int32 Size, uint32 Seed);

// What a datagram on the wire is, seen by the package layer.
struct FWireKind
{
	bool bPackage = false;
	uint32 Protocol = 0;
	int32 Index = 0;
	bool bForce = false;
	// The message number when the datagram carries a message's head.
	uint32 Message = 0xFFFFFFFF;
};
FWireKind Classify(const uint8* Data, int32 Size, bool bSlidingWindow, uint8 Key);

class FNetFixture : public ::testing::Test
{
protected:
	void SetUp() override;
	void TearDown() override;

	FVeskConfigInfo& Config() { return FVeskNetGlobalInfo::Get()->GetInfo(); }
	// Listening manage on a free port of the in-memory network.
	FVeskUDPManage* StartServer(UClass* ObjectClass = nullptr);
	FVeskUDPManage* StartClient(int32 Port);
	// Server and client ticked with the clock moved by Delta each time.
	void Pump(int32 Ticks, float Delta = 0.01f);
	bool PumpUntil(const std::function<bool()>& Done, int32 MaxTicks = 20000, float Delta = 0.01f);
	bool Joined() const;
	// Messages the client's controller received, as whole bytes.
	void ListenOnClient();

	FVeskScopedMemoryNetwork Network;
	FVeskFakeClock Clock{1000.0};
	FVeskLogCapture Capture;
	FVeskUDPManage* Server = nullptr;
	FVeskUDPManage* Client = nullptr;
	std::vector<FNote> ServerNotes;
	std::vector<FNote> ClientNotes;
	std::vector<std::vector<uint8>> ClientReceived;
	std::vector<uint32> ClientNumbers;
	int32 ServerPort = 0;
};

// A hand-made peer on the in-memory wire: a socket of its own on loopback
// that talks to the server's port.
class FRawPeerFixture : public FNetFixture
{
protected:
	void StartServerAndPeer();
	void TearDown() override;
	void SendRaw(const TArray<uint8>& Bytes);

	FSocket* Raw = nullptr;
	TSharedPtr<FInternetAddr> To;
};
