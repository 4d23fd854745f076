// The receive thread of a manage with bAsynchronous: it only receives and
// queues; the manage's Tick does the protocol work.
#pragma once

#include "CoreMinimal.h"
#include "HAL/Runnable.h"

#include <atomic>

class FSocket;
class FVeskUDPManage;

class FVeskNetRecvRunnable : public FRunnable
{
public:
	FVeskNetRecvRunnable(FVeskUDPManage* InManage, FSocket* InSocket, int32 InBufferSize);

	virtual uint32 Run() override;
	virtual void Stop() override { bStop.store(true); }

	static FString MakeThreadName();

private:
	FVeskUDPManage* Manage;
	FSocket* Socket;
	TArray<uint8> Buffer;
	std::atomic<bool> bStop{false};
};
