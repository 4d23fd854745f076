// A stand-in local server inside the test process: a listening manage on a
// loopback port whose controller records each message and can answer.
#pragma once

#include "CoreMinimal.h"
#include "Channel/VeskChannel.h"
#include "Global/VeskNetGlobalInfo.h"
#include "Manage/VeskNetManage.h"
#include "Misc/Paths.h"
#include "Stream/VeskIOStream.h"
#include "UObject/VeskController.h"
#include "ZARUTestSupport.h"

#include <functional>
#include <string>

struct FPeerMessage
{
	uint32 Number = 0;
	TArray<uint8> Bytes;
};

// The network object of a stand-in peer: the joined connection's object
// announces itself, records each message it receives and can answer. Each
// kind of peer keeps its own record, so two peers can run at once.
UCLASS()
class UTestPeerController : public UVeskController
{
	VESK_CLASS(UTestPeerController, UVeskController)
public:
	virtual void Init() override;
	virtual void RecvProtocol(uint32 ProtocolNumber) override;
	void Send(uint32 Number, uint8 ParamNum, const std::function<void(FVeskIOStream&)>& Params);

protected:
	virtual void Announce() {}
	virtual TArray<FPeerMessage>* Record() { return nullptr; }
};

UCLASS()
class UTestLocalPeerController : public UTestPeerController
{
	VESK_CLASS(UTestLocalPeerController, UTestPeerController)
public:
	static UTestLocalPeerController*& Current();
	static TArray<FPeerMessage>& Received();

protected:
	virtual void Announce() override { Current() = this; }
	virtual TArray<FPeerMessage>* Record() override { return &Received(); }
};

// A free UDP port on 127.0.0.1 (bound once, then released).
int32 FreeLoopbackPort();

// Keeps calling Step until Done holds; false after 20 s of real time, which
// only a broken peer reaches.
bool PumpUntil(const std::function<void()>& Step, const std::function<bool()>& Done);

// A temporary project folder, set as ProjectDir, with a fresh net configuration.
class FSessionTestProject
{
public:
	FSessionTestProject();
	~FSessionTestProject();
	const FString& Get() const { return Project.Get(); }
	void WriteFile(const FString& Relative, const std::string& Text) const { Project.WriteFile(Relative, Text); }

private:
	FZARUTestProject Project;
};

class FLocalPeer
{
public:
	FLocalPeer();
	~FLocalPeer();
	void Tick(float DeltaTime);
	int32 Port = 0;
	FVeskNetManage* Manage = nullptr;
};
