/*
 * Gives a channel its network object and passes received protocol numbers on to the listeners of
 * RecvDelegate. The object is kept alive by the root set, so each VeskMakeNetworkObject needs its
 * VeskReleaseNetworkObject. It stores no connection or manage of its own here: both are looked up
 * through Channel on each call and are null without one.
 */
#include "UObject/VeskNetworkObject.h"

#include "Channel/VeskChannel.h"
#include "Connetion/VeskConnetion.h"
#include "IPAddress.h"
#include "Manage/VeskNetManage.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/VeskController.h"
#include "UObject/VeskPlayer.h"
#include "VeskNetChannelBPLibrary.h"

IMPLEMENT_VESK_CLASS(UVeskNetworkObject, "/Script/VeskNetChannel")
{
	VESK_PROPERTY(LinkState);
}

IMPLEMENT_VESK_CLASS(UVeskController, "/Script/VeskNetChannel") {}
IMPLEMENT_VESK_CLASS(UVeskPlayer, "/Script/VeskNetChannel") {}
IMPLEMENT_VESK_CLASS(UVeskNetChannelBPLibrary, "/Script/VeskNetChannel") {}

FVeskClassDelegate& GetControllerClassDelegate()
{
	// Built on the first call and shared by all callers, so it does not depend on the order in
	// which static objects are set up.
	static FVeskClassDelegate Delegate;
	return Delegate;
}

FVeskClassDelegate& GetPlayerClassDelegate()
{
	static FVeskClassDelegate Delegate;
	return Delegate;
}

UVeskNetworkObject* VeskMakeNetworkObject(UClass* Class)
{
	// A null or unrelated class falls back to UVeskController, so the caller gets an object even
	// for a bad class.
	if (Class == nullptr || !Class->IsChildOf(UVeskNetworkObject::StaticClass()))
	{
		Class = UVeskController::StaticClass();
	}
	UVeskNetworkObject* Object = NewObject<UVeskNetworkObject>(GetTransientPackage(), Class);
	// The channel's strong reference: the object lives until the channel lets it go.
	Object->AddToRoot();
	return Object;
}

void VeskReleaseNetworkObject(UVeskNetworkObject* Object)
{
	if (Object != nullptr)
	{
		// The root goes first, as a rooted object must not be marked as garbage.
		Object->RemoveFromRoot();
		Object->MarkAsGarbage();
	}
}

void UVeskNetworkObject::Init()
{
}

void UVeskNetworkObject::Tick(float DeltaTime)
{
}

void UVeskNetworkObject::Close()
{
	// Only the listeners go; Channel stays set, so the getters below still work.
	RecvDelegate.Clear();
}

void UVeskNetworkObject::RecvProtocol(uint32 ProtocolNumber)
{
	if (RecvDelegate.IsBound())
	{
		RecvDelegate.Broadcast(ProtocolNumber, Channel);
	}
}

TSharedPtr<FVeskConnetion> UVeskNetworkObject::GetConnetion() const
{
	return Channel != nullptr ? Channel->GetConnetion() : nullptr;
}

bool UVeskNetworkObject::IsMainConnetion() const
{
	TSharedPtr<FVeskConnetion> Connetion = GetConnetion();
	// A connection is required here, whereas GetManage returns null without one.
	check(Connetion.IsValid());
	return Connetion->ConnetionType == EVeskConnetionType::CONNETION_MAIN_LISTEN;
}

FVeskNetManage* UVeskNetworkObject::GetManage() const
{
	TSharedPtr<FVeskConnetion> Connetion = GetConnetion();
	return Connetion.IsValid() ? Connetion->Manage : nullptr;
}

// The address is that of the manage's MainConnetion, not of this object's own connection, and is
// paired with the GUID of the manage's channel. On false OutAddr is untouched.
bool UVeskNetworkObject::GetPeerAddress(FVeskAddrInfo& OutAddr) const
{
	FVeskNetManage* Manage = GetManage();
	if (Manage == nullptr || Manage->GetChannel() == nullptr || !Manage->MainConnetion.IsValid())
	{
		return false;
	}
	const FVeskAddrKey Key = Manage->MainConnetion->GetAddrKey();
	OutAddr.IP = Key.IP;
	OutAddr.Port = Key.Port;
	OutAddr.ChannelID = Manage->GetChannel()->GetGuid();
	return true;
}
