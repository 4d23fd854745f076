/*
 * Keeps timed comments and hands them to the track manager when playback reaches their second.
 * Comments arrive as JSON, either a whole list or one at a time. Until the first tick that has
 * both a laid-out canvas and a media player, they wait in Pending; that tick makes the track
 * manager and replays them in order. From then on, each tick during playback looks up the current
 * second in BulletChatTable. NativeDestruct drops the track manager, which sends later input back
 * to the waiting list.
 */
#include "UI/BulletChat/UI_BulletChat.h"
#include "UI/BulletChat/BulletChatTrackManager.h"
#include "UI/BulletChat/UI_BulletChatNode.h"
#include "TutoriaText.h"
#include "MediaPlayer.h"
#include "Components/CanvasPanel.h"
#include "Dom/JsonObject.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

namespace
{
	TSharedPtr<FJsonObject> ParseObject(const FString& Json)
	{
		TSharedPtr<FJsonObject> Object;
		if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Json), Object) || !Object.IsValid())
		{
			return nullptr;
		}
		return Object;
	}
}

void UUI_BulletChat::LoadBulletChats(const FString& Json)
{
	if (!bTracksInitialized)
	{
		// A later load replaces an earlier one; adds after it still count.
		Pending.RemoveAll([](const FPendingComments& Entry) { return true; });
		Pending.Add(FPendingComments{Json, FString(), true});
		return;
	}
	ApplyLoad(Json);
}

void UUI_BulletChat::AddBulletChat(const FString& Json, const FString& Url)
{
	if (!bTracksInitialized)
	{
		Pending.Add(FPendingComments{Json, Url, false});
		return;
	}
	ApplyAdd(Json, Url);
}

void UUI_BulletChat::ApplyLoad(const FString& Json)
{
	// Emptied before parsing, so bad JSON or a missing "datas" array leaves no timed comments at
	// all.
	BulletChatTable.Empty();
	const TSharedPtr<FJsonObject> Root = ParseObject(Json);
	const TArray<TSharedPtr<FJsonValue>>* Datas = nullptr;
	if (!Root.IsValid() || !Root->TryGetArrayField(TEXT("datas"), Datas))
	{
		return;
	}
	for (const TSharedPtr<FJsonValue>& Value : *Datas)
	{
		const TSharedPtr<FJsonObject>* Comment = nullptr;
		if (Value.IsValid() && Value->TryGetObject(Comment))
		{
			AddBulletChatData(FBulletChatData::FromJson(**Comment));
		}
	}
}

void UUI_BulletChat::ApplyAdd(const FString& Json, const FString& Url)
{
	// A comment meant for another video is dropped. For a queued comment the check runs at replay,
	// against the URL the player has by then.
	if (!MediaPlayer || !Url.Equals(MediaPlayer->GetUrl(), ESearchCase::IgnoreCase))
	{
		return;
	}
	const TSharedPtr<FJsonObject> Root = ParseObject(Json);
	if (!Root.IsValid())
	{
		return;
	}
	const FBulletChatData Data = FBulletChatData::FromJson(*Root);
	AddBulletChatData(Data);
	// Shown at once for the viewer, besides its entry in the table under its own time.
	TrackManager->SpawnNode(Data);
}

void UUI_BulletChat::AddBulletChatData(const FBulletChatData& Data)
{
	// By whole second, as the tick looks them up: a time with a fraction is still due.
	BulletChatTable.FindOrAdd(VeskTutoria::WholeSeconds(Data.time)).Add(Data);
}

void UUI_BulletChat::NativeTick(const FGeometry& MyGeometry, float InDeltaTime)
{
	Super::NativeTick(MyGeometry, InDeltaTime);
	// The cached size stays zero until the canvas has been laid out.
	if (RootCanvas->GetCachedGeometry().GetLocalSize() == FVector2D(0, 0) || !MediaPlayer)
	{
		return;
	}
	if (!bTracksInitialized)
	{
		TrackManager = NewObject<UBulletChatTrackManager>(this);
		TrackManager->Init(RootCanvas, BulletChatNodeClass);
		bTracksInitialized = true;
		if (bPaused)
		{
			TrackManager->PauseNodes();
		}
		// Moved to a local first, so the loop doesn't walk the member array. The track manager
		// must already exist, because ApplyAdd spawns through it.
		const TArray<FPendingComments> Waiting = MoveTemp(Pending);
		Pending.Reset();
		for (const FPendingComments& Entry : Waiting)
		{
			if (Entry.bLoad)
			{
				ApplyLoad(Entry.Json);
			}
			else
			{
				ApplyAdd(Entry.Json, Entry.Url);
			}
		}
	}
	if (!MediaPlayer->IsPlaying())
	{
		return;
	}
	const FTimespan Time = MediaPlayer->GetTime();
	// Days and fractions are dropped to match the table's keys: 62.7 seconds looks up 00:01:02.
	const FTimespan Key(0, Time.GetHours(), Time.GetMinutes(), Time.GetSeconds());
	const TArray<FBulletChatData>* Due = BulletChatTable.Find(Key);
	if (!Due)
	{
		return;
	}
	// Walks a copy, so a change to the table during spawning can't upset the loop.
	for (const FBulletChatData& Data : TArray<FBulletChatData>(*Due))
	{
		TrackManager->SpawnNode(Data);
	}
}

void UUI_BulletChat::ClearBulletChats()
{
	if (bTracksInitialized)
	{
		TrackManager->ClearNodes();
	}
}

void UUI_BulletChat::PauseBulletChats()
{
	// Remembered even without a track manager; the tick that makes one applies it.
	bPaused = true;
	if (bTracksInitialized)
	{
		TrackManager->PauseNodes();
	}
}

void UUI_BulletChat::ResumeBulletChats()
{
	bPaused = false;
	if (bTracksInitialized)
	{
		TrackManager->ResumeNodes();
	}
}

void UUI_BulletChat::SetOpened(bool bOpened)
{
	// Only opacity changes, so hiding leaves the table and the nodes as they are.
	RootCanvas->SetRenderOpacity(bOpened ? 1.0f : 0.0f);
}

void UUI_BulletChat::NativeDestruct()
{
	Super::NativeDestruct();
	if (TrackManager)
	{
		TrackManager->ConditionalBeginDestroy();
		// Lanes are made again the next time the overlay is laid out on screen.
		TrackManager = nullptr;
		bTracksInitialized = false;
	}
}

IMPLEMENT_VESK_CLASS(UUI_BulletChat, "/Script/VeskTutoria")
{
	VESK_PROPERTY(MediaPlayer);
	VESK_PROPERTY(TrackManager);
	VESK_BIND_WIDGET(RootCanvas);
	VESK_PROPERTY(BulletChatNodeClass);
}
