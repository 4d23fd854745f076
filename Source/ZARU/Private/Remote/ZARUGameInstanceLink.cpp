// The game instance's remote link and the tickable that drives the thread manager.
#include "Game/ZARUGameInstance.h"

#include "Channel/VeskChannel.h"
#include "Connetion/VeskConnetion.h"
#include "Global/VeskNetGlobalInfo.h"
#include "Manage/VeskNetManage.h"
#include "Misc/Paths.h"
#include "Engine/World.h"
#include "VeskThreadManage.h"

namespace
{
	// Ticks the thread manager once per frame on the game thread, so its timed
	// callbacks (screen binding retries, the wait before the hall) run there.
	class FThreadManageTickable : public FTickableGameObject
	{
	public:
		virtual void Tick(float DeltaTime) override { FVeskThreadManage::Get()->Tick(DeltaTime); }
		virtual TStatId GetStatId() const override { return TStatId(); }
		virtual ETickableTickType GetTickableTickType() const override { return ETickableTickType::Always; }
	};

	FThreadManageTickable* GThreadManageTickable = nullptr;
}

void UZARUGameInstance::StartRemoteLinkSupport()
{
	if (GThreadManageTickable == nullptr)
	{
		// Lives until the process ends.
		GThreadManageTickable = new FThreadManageTickable();
	}
}

void UZARUGameInstance::StopRemoteLinkSupport()
{
	DestroyNetManage();
	::DestroyManage(RetiredNetManage);
	RetiredNetManage = nullptr;
}

void UZARUGameInstance::Tick(float DeltaTime)
{
	::DestroyManage(RetiredNetManage);
	RetiredNetManage = nullptr;
	if (GetWorld() != nullptr && NetManage != nullptr)
	{
		NetManage->Tick(DeltaTime);
	}
}

TStatId UZARUGameInstance::GetStatId() const
{
	return TStatId();
}

FVeskNetManage* UZARUGameInstance::CreateNetManage()
{
	if (NetManage != nullptr)
	{
		return NetManage;
	}
	FVeskNetGlobalInfo::Get()->Init(FPaths::ProjectDir() + TEXT("VeskNetConfig.ini"));
	NetManage = ::CreateManage(EVeskNetLinkState::LINKSTATE_CONNET, EVeskSocketType::VESKSOCKETTYPE_UDP);
	return NetManage;
}

FVeskNetManage* UZARUGameInstance::InitNetManage(const FString& Host, uint32 Port)
{
	if (NetManage == nullptr)
	{
		return nullptr;
	}
	const bool bInit = !Host.IsEmpty() && Port != 0 ? NetManage->Init(Host, Port) : NetManage->Init((uint32)0);
	if (!bInit)
	{
		// Released rather than kept unused: a later CreateNetManage makes a fresh one.
		::DestroyManage(NetManage);
		NetManage = nullptr;
	}
	return NetManage;
}

FVeskNetManage* UZARUGameInstance::InitNetManageByRecord(FVeskAddrKey& Addr)
{
	if (NetManage == nullptr)
	{
		return nullptr;
	}
	if (!NetManage->Init(Addr))
	{
		::DestroyManage(NetManage);
		NetManage = nullptr;
	}
	return NetManage;
}

void UZARUGameInstance::CloseNetManage()
{
	if (NetManage != nullptr && NetManage->GetChannel() != nullptr)
	{
		NetManage->GetChannel()->CloseConnetion();
	}
}

void UZARUGameInstance::DestroyNetManage()
{
	if (NetManage != nullptr)
	{
		// Closed now (nothing more is received or sent), deleted at the next tick.
		NetManage->Close();
		::DestroyManage(RetiredNetManage);
		RetiredNetManage = NetManage;
		NetManage = nullptr;
	}
}
