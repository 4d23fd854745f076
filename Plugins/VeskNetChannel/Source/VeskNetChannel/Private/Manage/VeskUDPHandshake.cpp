// The handshake: Hello → Challenge → Login → Welcom → Join, with one handler
// per message and side. The listening side answers Hello, Login and Join; the
// connecting side answers Challenge and Welcom and takes a refusal.
#include "Manage/VeskUDPManage.h"

#include "Channel/VeskChannel.h"
#include "Connetion/VeskConnetion.h"
#include "Global/VeskNetGlobalInfo.h"
#include "HAL/PlatformTime.h"
#include "Manage/VeskPeerLog.h"
#include "Stream/VeskIOStream.h"
#include "VeskNetChannel.h"

void FVeskUDPManage::VerificationRecv(const TSharedPtr<FVeskConnetion>& Connetion, uint8* Data, int32 Size)
{
	ProtocolHead Head;
	if (!Connetion.IsValid() || !VeskReadRecord(Data, Size, Head))
	{
		return;
	}
	FVeskChannel* Main = Connetion->GetMainChannel();
	if (Main == nullptr)
	{
		return;
	}
	// Parameters are read only from a message that says it carries some.
	TArray<uint8> Message;
	if (Head.ParamNum != 0)
	{
		Message.Append(Data, Size);
	}
	FVeskIOStream Params(Message);
	Params.Seek((int32)sizeof(ProtocolHead));

	if (NetLinkState == EVeskNetLinkState::LINKSTATE_LISTEN)
	{
		switch (Head.ProtocolNumber)
		{
		case VP_Hello:
			OnHello(Connetion, *Main, Params);
			return;
		case VP_Login:
			OnLogin(Connetion, *Main, Params);
			return;
		case VP_Join:
			OnJoin(Connetion, *Main, Head);
			return;
		default:
			OnUnknownLink(Connetion, *Main, Head);
			return;
		}
	}
	switch (Head.ProtocolNumber)
	{
	case VP_Challenge:
		OnChallenge(Connetion, *Main);
		return;
	case VP_Welcom:
		OnWelcom(Connetion, *Main);
		return;
	case VP_Failure:
	case VP_VersionMismatch:
		OnRefused(Connetion, Params);
		return;
	default:
		return;
	}
}

void FVeskUDPManage::SendRefusal(const TSharedPtr<FVeskConnetion>& Connetion, uint32 Protocol, const FString& Text)
{
	FVeskChannel* Main = Connetion->GetMainChannel();
	TArray<uint8> Message;
	FVeskIOStream Stream(Message);
	Stream << Main->MakeHead(Protocol, 1);
	Stream << Text;
	// Forced: one datagram that needs no answer, so the text arrives although the slot closes now.
	Main->Send(Message, true);
}

// Listening side

void FVeskUDPManage::OnHello(const TSharedPtr<FVeskConnetion>& Connetion, FVeskChannel& Main, FVeskIOStream& Params)
{
	const FVeskConfigInfo& Info = FVeskNetGlobalInfo::Get()->GetInfo();
	const uint32 PeerIP = Connetion->GetAddrKey().IP;
	FString Version;
	Params >> Version;
	FString Text;
	if (Version.IsEmpty())
	{
		Text = TEXT("The version passed by the client is empty .");
	}
	else if (!(Version.Len() == Info.Version.Len() && Version.Equals(Info.Version, ESearchCase::IgnoreCase)))
	{
		Text = FString::Printf(TEXT("The server version is [%s] ,current client version is [%s]"), *Info.Version, *Version);
	}
	if (!Text.IsEmpty())
	{
		const FString IP = Connetion->GetIPText();
		const int32 Port = Connetion->GetPortValue();
		SendRefusal(Connetion, VP_VersionMismatch, Text);
		Connetion->Close();
		VESK_PEER_LOG(EVeskPeerLine::Refused, PeerIP, Display, TEXT("[Challenge] %s. Client[IP:%s Port:%d]"), *Text, *IP, Port);
		Notify(HAND_SHAKE_FAIL, Text);
		return;
	}
	Main.SendHead(VP_Challenge);
	Connetion->LinkType = EVeskConnetionLinkType::LINK_VERIFICATION;
	Connetion->LastHeartBeatTime = FPlatformTime::Seconds();
	if (FVeskPeerLog::Allow(EVeskPeerLine::Verified, PeerIP))
	{
		UE_LOG(LogVeskNetChannel, Display, TEXT("[Challenge] Version Verification succeeded. The server sent a challenge protocol. Client[IP:%s Port:%d]"), *Connetion->GetIPText(), Connetion->GetPortValue());
		UE_LOG(LogVeskNetChannel, Display, TEXT("[Challenge] Reset new hop time of client."));
	}
}

void FVeskUDPManage::OnLogin(const TSharedPtr<FVeskConnetion>& Connetion, FVeskChannel& Main, FVeskIOStream& Params)
{
	// Only after this slot's Hello was accepted (a repeated Login answers again).
	if (Connetion->LinkType != EVeskConnetionLinkType::LINK_VERIFICATION && Connetion->LinkType != EVeskConnetionLinkType::LINK_LOGIN)
	{
		VESK_PEER_LOG(EVeskPeerLine::OutOfTurn, Connetion->GetAddrKey().IP, Warning, TEXT("[Login] A login before the version check is ignored. Client [IP:%s Port:%d]"), *Connetion->GetIPText(), Connetion->GetPortValue());
		return;
	}
	TArray<FGuid> Guids;
	Params >> Guids;
	// A zero GUID would leave the slot's channel idle and deaf.
	if (Guids.Num() == 0 || !Guids[0].IsValid())
	{
		const FString Text = TEXT("Client ID is empty");
		SendRefusal(Connetion, VP_Failure, Text);
		Notify(HAND_SHAKE_FAIL, Text);
		Connetion->Close();
		return;
	}
	Main.GetGuid() = Guids[0];
	Connetion->LinkType = EVeskConnetionLinkType::LINK_LOGIN;
	Connetion->bLoggedIn = 1;
	Main.SendHead(VP_Welcom);
	VESK_PEER_LOG(EVeskPeerLine::Welcomed, Connetion->GetAddrKey().IP, Display, TEXT("[Welcom] Accept the login request sent by the client and pass the verification. The server sends a welcome message to the client. Client [IP:%s Port:%d]"), *Connetion->GetIPText(), Connetion->GetPortValue());
}

void FVeskUDPManage::OnJoin(const TSharedPtr<FVeskConnetion>& Connetion, FVeskChannel& Main, const ProtocolHead& Head)
{
	// Only a slot whose Hello and Login this manage accepted, in that order, joins
	// (a Hello the client repeated may have put it back to the version check since).
	const bool bLoggedIn = Connetion->LinkType == EVeskConnetionLinkType::LINK_LOGIN ||
		(Connetion->bLoggedIn && Head.ChannelID == Main.GetGuid());
	if (!bLoggedIn)
	{
		VESK_PEER_LOG(EVeskPeerLine::OutOfTurn, Connetion->GetAddrKey().IP, Warning, TEXT("[Join] A join before the login is ignored. Client [IP:%s Port:%d]"), *Connetion->GetIPText(), Connetion->GetPortValue());
		return;
	}
	Connetion->LinkType = EVeskConnetionLinkType::LINK_JOIN;
	Connetion->LastHeartBeatTime = FPlatformTime::Seconds();
	Main.InitObject();
	VESK_PEER_LOG(EVeskPeerLine::Joined, Connetion->GetAddrKey().IP, Display, TEXT("[Join] The current client joined successfully and began to prepare the business logic. Client [IP:%s Port:%d]"), *Connetion->GetIPText(), Connetion->GetPortValue());
	Notify(HAND_SHAKE_SUCCESS, FString());
}

void FVeskUDPManage::OnUnknownLink(const TSharedPtr<FVeskConnetion>& Connetion, FVeskChannel& Main, const ProtocolHead& Head)
{
	// A message of a link this manage never made (it was restarted, say) from a
	// slot that never said Hello: a close on the sender's own channel tells it
	// to link anew, instead of letting it talk into the void until it times out.
	if (Connetion->LinkType == EVeskConnetionLinkType::LINK_UNINITIALIZED && Head.ProtocolNumber != VP_Close && Head.ChannelID.IsValid())
	{
		VESK_PEER_LOG(EVeskPeerLine::OutOfTurn, Connetion->GetAddrKey().IP, Warning, TEXT("Message %u of a link this server does not know is answered with a close. Client [IP:%s Port:%d]"), Head.ProtocolNumber, *Connetion->GetIPText(), Connetion->GetPortValue());
		Main.GetGuid() = Head.ChannelID;
		Connetion->Close();
	}
}

// Connecting side

void FVeskUDPManage::OnChallenge(const TSharedPtr<FVeskConnetion>& Connetion, FVeskChannel& Main)
{
	TArray<FGuid> Guids;
	for (int32 i = 0; i < Connetion->NumChannels(); ++i)
	{
		if (Connetion->ChannelAt(i)->GetGuid().IsValid())
		{
			Guids.Add(Connetion->ChannelAt(i)->GetGuid());
		}
	}
	TArray<uint8> Out;
	FVeskIOStream OutStream(Out);
	OutStream << Main.MakeHead(VP_Login, 1);
	OutStream << Guids;
	Main.Send(Out);
	Connetion->LinkType = EVeskConnetionLinkType::LINK_LOGIN;
	UE_LOG(LogVeskNetChannel, Display, TEXT("[Login] Accept the server version Verification success, send login request to the server. Server [IP:%s Port:%d]"), *Connetion->GetIPText(), Connetion->GetPortValue());
}

void FVeskUDPManage::OnWelcom(const TSharedPtr<FVeskConnetion>& Connetion, FVeskChannel& Main)
{
	Connetion->LinkType = EVeskConnetionLinkType::LINK_JOIN;
	Main.SendHead(VP_Join);
	Connetion->bHeartBeat = 1;
	Connetion->HeartBeatTime = 0.0;
	Connetion->LastRecvTime = FPlatformTime::Seconds();
	UE_LOG(LogVeskNetChannel, Display, TEXT("[Join] The client receives the welcon message and starts to send heartbeat to the server and [join] request to the server. Server [IP:%s Port:%d]"), *Connetion->GetIPText(), Connetion->GetPortValue());
	Notify(HAND_SHAKE_SUCCESS, FString());
}

void FVeskUDPManage::OnRefused(const TSharedPtr<FVeskConnetion>& Connetion, FVeskIOStream& Params)
{
	FString Text;
	Params >> Text;
	UE_LOG(LogVeskNetChannel, Error, TEXT("Server sends error message: %s"), *Text);
	Notify(HAND_SHAKE_FAIL, Text);
	Connetion->Close();
}
