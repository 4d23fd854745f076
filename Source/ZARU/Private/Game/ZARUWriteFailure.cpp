/*
 * Makes a failed save known: Report shows the player a message and then calls Notify, which logs
 * the path and broadcasts What and Path through the one delegate that OnWriteFailed returns. Code
 * that calls Notify directly puts nothing on the screen.
 */
#include "Game/ZARUWriteFailure.h"

#include "Engine/Engine.h"
#include "Engine/World.h"
#include "Game/ZARUHUD.h"
#include "ZARU.h"

namespace ZARUWriteFailure
{
	FOnWriteFailed& OnWriteFailed()
	{
		static FOnWriteFailed Delegate;
		return Delegate;
	}

	void Notify(const FString& What, const FString& Path)
	{
		UE_LOG(ZARULog, Error, TEXT("Could not write %s: %s"), *What, *Path);
		OnWriteFailed().Broadcast(What, Path);
	}

	void Report(UObject* WorldContextObject, const FString& What, const FString& Path)
	{
		// Settings have no world of their own: the message goes to the one on screen.
		UObject* Context = WorldContextObject != nullptr ? WorldContextObject : (GEngine ? GEngine->VeskGetCurrentWorld() : nullptr);
		AZARUHUD::PrintError(Context, FText::FromString(FString::Printf(TEXT("Could not save %s (is the disk full or the folder read-only?)."), *What)));
		Notify(What, Path);
	}
}
