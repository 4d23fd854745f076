// Enumerations, message numbers and the fixed wire records of the net channel.
#pragma once

#include "CoreMinimal.h"
#include "Misc/Guid.h"
#include "UObject/ObjectMacros.h"
#include "UObject/Class.h"

#include <cstring>
#include <type_traits>

UENUM()
enum class EVeskNetManageCallType : uint8
{
	INPROGRESS = 0,
	PROGRESS_COMPLETE = 1,
};
VESK_ENUM(EVeskNetManageCallType, INPROGRESS, PROGRESS_COMPLETE)

UENUM()
enum class EVeskNetLinkState : uint8
{
	LINKSTATE_LISTEN = 0,
	LINKSTATE_CONNET = 1,
};
VESK_ENUM(EVeskNetLinkState, LINKSTATE_LISTEN, LINKSTATE_CONNET)

UENUM()
enum class EVeskConnetionType : uint8
{
	CONNETION_MAIN_LISTEN = 0,
	CONNETION_LISTEN = 1,
};
VESK_ENUM(EVeskConnetionType, CONNETION_MAIN_LISTEN, CONNETION_LISTEN)

UENUM()
enum class EVeskSocketType : uint8
{
	VESKSOCKETTYPE_UDP = 0,
	VESKSOCKETTYPE_TCP = 1,
};
VESK_ENUM(EVeskSocketType, VESKSOCKETTYPE_UDP, VESKSOCKETTYPE_TCP)

UENUM()
enum class EVeskConnetionLinkType : uint8
{
	LINK_UNINITIALIZED = 0,
	LINK_VERIFICATION = 1,
	LINK_LOGIN = 2,
	LINK_JOIN = 3,
};
VESK_ENUM(EVeskConnetionLinkType, LINK_UNINITIALIZED, LINK_VERIFICATION, LINK_LOGIN, LINK_JOIN)

UENUM()
enum EVeskNetErrorType : uint8
{
	NET_NONE = 0,
	TIME_OUT = 1,
	INIT_FAIL = 2,
	INIT_SUCCESS = 3,
	HAND_SHAKE_SUCCESS = 4,
	HAND_SHAKE_FAIL = 5,
	INVALID_VALIDATION = 6,
};
VESK_ENUM(EVeskNetErrorType, NET_NONE, TIME_OUT, INIT_FAIL, INIT_SUCCESS, HAND_SHAKE_SUCCESS, HAND_SHAKE_FAIL, INVALID_VALIDATION)

// Handshake, heartbeat and close: these stand in a ProtocolHead.
constexpr uint32 VP_Hello = 1024;
constexpr uint32 VP_Challenge = 1025;
constexpr uint32 VP_Login = 1026;
constexpr uint32 VP_Welcom = 1027;
constexpr uint32 VP_Join = 1028;
constexpr uint32 VP_Failure = 1030;
constexpr uint32 VP_VersionMismatch = 1031;
constexpr uint32 VP_HeartBeat = 1032;
constexpr uint32 VP_Close = 1033;

// Package layer: these stand only in a PackageHead.
constexpr uint32 VP_HandshaketoSend = 1034;
constexpr uint32 VP_ReadytoAccept = 1035;
constexpr uint32 VP_Send = 1036;
constexpr uint32 VP_Recv = 1037;
constexpr uint32 VP_RecvComplete = 1038;

// Head of every message: 24 bytes, little-endian, no padding.
struct ProtocolHead
{
	uint32 ProtocolNumber = 0;
	FGuid ChannelID;
	uint8 ParamNum = 0;
	uint8 Reserved[3] = {0, 0, 0};

	ProtocolHead() : ChannelID(0, 0, 0, 0) {}
	ProtocolHead(uint32 InProtocolNumber, const FGuid& InChannelID, uint8 InParamNum = 0)
		: ProtocolNumber(InProtocolNumber), ChannelID(InChannelID), ParamNum(InParamNum)
	{
	}
};
static_assert(sizeof(ProtocolHead) == 24, "ProtocolHead is 24 bytes on the wire");
static_assert(std::is_trivially_copyable_v<ProtocolHead>, "ProtocolHead is copied byte for byte");

// Head of every datagram while the package layer is on: 48 bytes.
struct PackageHead
{
	uint32 Protocol = 0;
	int32 PackageIndex = 0;
	FGuid PackageID;
	FGuid ChannelID;
	int32 BodySize = 0;
	uint8 Reserved0 = 0;
	uint8 bForce = 0;
	uint8 Reserved1[2] = {0, 0};

	PackageHead() : PackageID(0, 0, 0, 0), ChannelID(0, 0, 0, 0) {}
};
static_assert(sizeof(PackageHead) == 48, "PackageHead is 48 bytes on the wire");
static_assert(std::is_trivially_copyable_v<PackageHead>, "PackageHead is copied byte for byte");

// IPv4 address (host byte order) and port of a peer.
struct FVeskAddrKey
{
	uint32 IP = 0;
	uint32 Port = 0;

	FVeskAddrKey() = default;
	FVeskAddrKey(uint32 InIP, uint32 InPort) : IP(InIP), Port(InPort) {}
	bool operator==(const FVeskAddrKey& Other) const { return IP == Other.IP && Port == Other.Port; }
	bool operator!=(const FVeskAddrKey& Other) const { return !(*this == Other); }
	friend uint32 GetTypeHash(const FVeskAddrKey& Key) { return Key.IP * 2654435761u ^ Key.Port; }
};

// The 24-byte address record: IPv4 value, port and the GUID of a channel.
// Init of a manage takes it as its FVeskAddrKey fragment.
struct FVeskAddrInfo : public FVeskAddrKey
{
	FGuid ChannelID;

	FVeskAddrInfo() : ChannelID(0, 0, 0, 0) {}
};
static_assert(sizeof(FVeskAddrInfo) == 24, "the address record is 24 bytes");

// Reads a fixed record from outside bytes without trusting alignment or length.
template <typename T>
inline bool VeskReadRecord(const uint8* Data, int32 Size, T& Out)
{
	static_assert(std::is_trivially_copyable_v<T>);
	if (Data == nullptr || Size < (int32)sizeof(T))
	{
		return false;
	}
	std::memcpy(&Out, Data, sizeof(T));
	return true;
}
