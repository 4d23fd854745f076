/*
 * Drives the media player against real video files and a loopback HTTP server inside a running
 * engine. The fixture copies a project to a temporary folder, starts the engine on it and connects
 * a listener to the player, so tests can check both the player's state and the exact order of its
 * events. Opening is asynchronous: a worker reads the container and a later engine frame completes
 * the open, so tests call WaitOpened before they look at the result. Frames are run with chosen
 * time steps, which makes the media clock predictable.
 */
#include "MediaPlayer.h"
#include "MediaSoundComponent.h"
#include "VeskTestVideo.h"
#include "Content/VeskContent.h"
#include "EngineTestHarness.h"
#include "Engine/World.h"
#include "Engine/GameInstance.h"
#include "Misc/Paths.h"
#include "UObject/GarbageCollection.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <thread>

// Records the media events it hears, in order.
UCLASS()
class UTestMediaListener : public UObject
{
	VESK_CLASS(UTestMediaListener, UObject)
public:
	TArray<FString> Events;
	void Listen(UMediaPlayer* Player)
	{
		Player->OnMediaOpened.AddDynamic(this, &UTestMediaListener::Opened);
		Player->OnMediaOpenFailed.AddDynamic(this, &UTestMediaListener::OpenFailed);
		Player->OnPlaybackResumed.AddDynamic(this, &UTestMediaListener::Resumed);
		Player->OnPlaybackSuspended.AddDynamic(this, &UTestMediaListener::Suspended);
		Player->OnSeekCompleted.AddDynamic(this, &UTestMediaListener::SeekCompleted);
		Player->OnEndReached.AddDynamic(this, &UTestMediaListener::EndReached);
		Player->OnMediaClosed.AddDynamic(this, &UTestMediaListener::Closed);
	}
	UFUNCTION() void Opened(FString Url) { Events.Add(TEXT("opened ") + Url); }
	UFUNCTION() void OpenFailed(FString Url) { Events.Add(TEXT("failed ") + Url); }
	UFUNCTION() void Resumed() { Events.Add(TEXT("resumed")); }
	UFUNCTION() void Suspended() { Events.Add(TEXT("suspended")); }
	UFUNCTION() void SeekCompleted() { Events.Add(TEXT("seek")); }
	UFUNCTION() void EndReached() { Events.Add(TEXT("end")); }
	UFUNCTION() void Closed() { Events.Add(TEXT("closed")); }
};

IMPLEMENT_VESK_CLASS(UTestMediaListener, "/Script/MediaTests")
{
	VESK_FUNCTION(Opened);
	VESK_FUNCTION(OpenFailed);
	VESK_FUNCTION(Resumed);
	VESK_FUNCTION(Suspended);
	VESK_FUNCTION(SeekCompleted);
	VESK_FUNCTION(EndReached);
	VESK_FUNCTION(Closed);
}

namespace
{
	// Each test gets its own project folder, engine, player and listener, so files and events do
	// not carry over from one test to another.
	class MediaPlayerTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// mkdtemp replaces the X characters in place, so this has to be a writable array and
			// not a pointer to a literal.
			char Template[] = "/tmp/vesk-media-XXXXXX";
			ASSERT_NE(mkdtemp(Template), nullptr);
			Root = Template;
			std::filesystem::copy(std::filesystem::path(VESK_TEST_SOURCE_DIR) / "Tests" / "Project", Root, std::filesystem::copy_options::recursive);
			std::filesystem::create_directories(Root / "Content" / "Movies");
			Harness = MakeUnique<FVeskEngineTestHarness>(FString(UTF8_TO_TCHAR(Root.c_str())) + TEXT("/"));
			ASSERT_TRUE(Harness->Start());
			Player = NewObject<UMediaPlayer>();
			// The fixture holds these objects by plain pointers that the garbage collector does
			// not see; rooting keeps them alive through the frames a test runs.
			Player->AddToRoot();
			Listener = NewObject<UTestMediaListener>();
			Listener->AddToRoot();
			Listener->Listen(Player);
		}
		void TearDown() override
		{
			// The roots are dropped first, so that the collection after the engine has stopped can
			// reclaim both objects.
			Player->RemoveFromRoot();
			Listener->RemoveFromRoot();
			Harness->Stop();
			Harness.Reset();
			CollectGarbage();
			// With an error code, remove_all reports a failure there instead of throwing out of
			// the teardown.
			std::error_code Error;
			std::filesystem::remove_all(Root, Error);
		}

		// Writes the clip under Content/Movies and returns its full path. Tests may open it by
		// that path or as "Movies/<name>", relative to the content folder.
		FString MakeVideo(const char* Name, double Seconds)
		{
			const FString Path = FString(UTF8_TO_TCHAR((Root / "Content" / "Movies" / Name).c_str()));
			EXPECT_TRUE(VeskTestVideo::Write(Path, Seconds));
			return Path;
		}
		// The worker thread has read the container; the next frame finishes the open.
		bool WaitOpened()
		{
			// True only means that preparing is over. A failed open also returns true, so callers
			// go on to check IsReady or HasError.
			Player->VeskWaitUntilOpened();
			Harness->Frame(0.f);
			return !Player->IsPreparing();
		}
		static double Seconds(const FTimespan& Time) { return double(Time.GetTicks()) / ETimespan::TicksPerSecond; }

		std::filesystem::path Root;
		TUniquePtr<FVeskEngineTestHarness> Harness;
		UMediaPlayer* Player = nullptr;
		UTestMediaListener* Listener = nullptr;
	};

	// Serves one file on a free loopback port, with byte ranges or as one unsized stream.
	class FVideoServer
	{
	public:
		// Reads the whole file into memory and returns once the server is accepting requests, so
		// Url() can be used right away.
		FVideoServer(const FString& File, bool bSeekable)
		{
			std::ifstream In(TCHAR_TO_UTF8(*File), std::ios::binary);
			Body.assign(std::istreambuf_iterator<char>(In), {});
			Server.Get("/video.mkv",
				[this, bSeekable](const httplib::Request&, httplib::Response& Response)
				{
					if (bSeekable)
					{
						// Given the full body, the server knows its length and answers range
						// requests itself, which is what makes the media seekable.
						Response.set_content(Body, "video/x-matroska");
						return;
					}
					// A chunked response carries no length, so the client cannot jump to an
					// offset. The first call, at offset 0, sends the whole body; the next finds
					// Offset equal to the body size and ends the stream.
					Response.set_chunked_content_provider("video/x-matroska",
						[this](size_t Offset, httplib::DataSink& Sink)
						{
							if (Offset < Body.size())
							{
								Sink.write(Body.data() + Offset, Body.size() - Offset);
							}
							else
							{
								Sink.done();
							}
							return true;
						});
				});
			// Binding happens before the thread starts, so the port is known without any
			// synchronisation.
			Port = Server.bind_to_any_port("127.0.0.1");
			Thread = std::thread([this] { Server.listen_after_bind(); });
			// A stop requested before the accept loop runs could be missed, and the destructor
			// would then wait in join without end.
			while (!Server.is_running())
			{
				std::this_thread::yield();
			}
		}
		~FVideoServer()
		{
			// stop() makes the listen call return, which lets join finish. Both run before the
			// members are destroyed, since the thread uses Server and its handlers read Body.
			Server.stop();
			Thread.join();
		}
		FString Url() const { return FString::Printf(TEXT("http://127.0.0.1:%d/video.mkv"), Port); }

	private:
		std::string Body;
		httplib::Server Server;
		std::thread Thread;
		int Port = 0;
	};
}

TEST_F(MediaPlayerTest, OpensARealFileForItsDurationAndSeekingThenPlays)
{
	const FString Path = MakeVideo("two.mkv", 2.0);
	ASSERT_TRUE(Player->OpenFile(Path));
	EXPECT_TRUE(Player->IsPreparing());
	EXPECT_FALSE(Player->IsReady());
	EXPECT_EQ(Player->GetUrl(), TEXT("file://") + Path);
	// No event is sent from within OpenFile; "opened" and "resumed" arrive together once the open
	// completes.
	EXPECT_TRUE(Listener->Events.IsEmpty());
	ASSERT_TRUE(WaitOpened());

	EXPECT_TRUE(Player->IsPlaying());
	EXPECT_TRUE(Player->SupportsSeeking());
	// The tolerance is wider than one frame (0.1 s at the default 10 fps), so it does not matter
	// whether the display time of the last frame is counted.
	EXPECT_NEAR(Seconds(Player->GetDuration()), 2.0, 0.15);
	EXPECT_EQ(Listener->Events, (TArray<FString>{TEXT("opened file://") + Path, TEXT("resumed")}));
	// One entry: the file.
	ASSERT_NE(Player->GetPlaylist(), nullptr);
	EXPECT_EQ(Player->GetPlaylist()->Num(), 1);
	EXPECT_EQ(Player->GetPlaylistIndex(), 0);
}

TEST_F(MediaPlayerTest, ClockFollowsTheRateAndStopsAtTheEnd)
{
	MakeVideo("one.mkv", 1.0);
	ASSERT_TRUE(Player->OpenFile(TEXT("Movies/one.mkv")));
	ASSERT_TRUE(WaitOpened());
	const double Duration = Seconds(Player->GetDuration());
	ASSERT_GT(Duration, 0.5);
	// Drops "opened" and "resumed", so the list compared below holds only what the clock and rate
	// calls cause.
	Listener->Events.Reset();

	Harness->Frame(0.25f);
	EXPECT_NEAR(Seconds(Player->GetTime()), 0.25, 1e-6);
	EXPECT_TRUE(Player->SetRate(2.0f));
	Harness->Frame(0.1f);
	// 0.25 s so far plus 0.1 s at double rate makes 0.45 s.
	EXPECT_NEAR(Seconds(Player->GetTime()), 0.45, 1e-6);
	EXPECT_TRUE(Player->Pause());
	Harness->Frame(0.5f);
	EXPECT_NEAR(Seconds(Player->GetTime()), 0.45, 1e-6);
	EXPECT_TRUE(Player->IsPaused());
	EXPECT_TRUE(Player->Play());
	// One second at double rate would lead to 2.45 s, past the end of the clip; the time stops
	// exactly at the duration, and the player stays ready.
	Harness->Frame(1.f);
	EXPECT_EQ(Player->GetTime(), Player->GetDuration());
	EXPECT_FALSE(Player->IsPlaying());
	EXPECT_TRUE(Player->IsReady());
	// Going from rate 1 to 2 leaves no event, since playback neither stopped nor started. Reaching
	// the end gives "end" without a "suspended" before it.
	EXPECT_EQ(Listener->Events, (TArray<FString>{TEXT("suspended"), TEXT("resumed"), TEXT("end")}));
	// Play at the end starts again from the beginning, at the rate set before.
	EXPECT_TRUE(Player->Play());
	Harness->Frame(0.1f);
	// The restart is at zero, so 0.1 s at the kept rate of 2 gives 0.2 s.
	EXPECT_NEAR(Seconds(Player->GetTime()), 0.2, 1e-6);
}

TEST_F(MediaPlayerTest, RatesSeeksAndCloseOnReadyAndClosedMedia)
{
	MakeVideo("one.mkv", 1.0);
	// Nothing open: everything is refused.
	EXPECT_FALSE(Player->SetRate(1.0f));
	EXPECT_FALSE(Player->Seek(FTimespan::FromSeconds(0.5)));
	EXPECT_FALSE(Player->Play());
	ASSERT_TRUE(Player->OpenFile(TEXT("Movies/one.mkv")));
	EXPECT_FALSE(Player->Seek(FTimespan::FromSeconds(0.5))) << "still preparing";
	ASSERT_TRUE(WaitOpened());

	struct FRateCase
	{
		float Rate;
		bool bAccepted;
	};
	// Both ends of the accepted range, 0 and 4, are tried, with a value outside on each side.
	const FRateCase Rates[] = {{-1.f, false}, {0.f, true}, {0.5f, true}, {1.5f, true}, {4.f, true}, {4.5f, false}};
	for (const FRateCase& Case : Rates)
	{
		EXPECT_EQ(Player->SetRate(Case.Rate), Case.bAccepted) << Case.Rate;
	}
	// The refused 4.5 must leave the last accepted rate in place.
	EXPECT_FLOAT_EQ(Player->GetRate(), 4.f);
	// Runs a frame so that events still waiting for one are in the list before it is cleared.
	Harness->Frame(0.f);
	EXPECT_EQ(Listener->Events.Last(), TEXT("resumed"));
	Listener->Events.Reset();

	EXPECT_TRUE(Player->Seek(FTimespan::FromSeconds(0.5)));
	EXPECT_NEAR(Seconds(Player->GetTime()), 0.5, 1e-6);
	// A target beyond the end is clamped to the duration, not refused.
	EXPECT_TRUE(Player->Seek(FTimespan::FromSeconds(60)));
	EXPECT_EQ(Player->GetTime(), Player->GetDuration());
	// Rewinding counts as a seek, which accounts for the third "seek" in the final list.
	EXPECT_TRUE(Player->Rewind());
	EXPECT_EQ(Player->GetTime(), FTimespan::Zero());

	// Closing clears the URL and the duration, but the player must keep this same playlist object.
	UMediaPlaylist* Kept = Player->GetPlaylist();
	Player->Close();
	Harness->Frame(0.f);
	EXPECT_TRUE(Player->IsClosed());
	EXPECT_TRUE(Player->GetUrl().IsEmpty());
	EXPECT_EQ(Player->GetDuration(), FTimespan::Zero());
	EXPECT_EQ(Player->GetPlaylist(), Kept);
	EXPECT_EQ(Listener->Events, (TArray<FString>{TEXT("seek"), TEXT("seek"), TEXT("seek"), TEXT("closed")}));
}

// OpenFile returns true even for broken or missing files, because it only starts the open. The
// failure shows up after the wait, as an error state and a single "failed" event.
TEST_F(MediaPlayerTest, AFileThatIsNoMediaFailsToOpen)
{
	const std::filesystem::path Bad = Root / "Content" / "Movies" / "bad.mkv";
	// The temporary stream closes at the end of the statement, so the bytes are in the file before
	// the player opens it.
	std::ofstream(Bad) << "not a video";
	ASSERT_TRUE(Player->OpenFile(TEXT("Movies/bad.mkv")));
	ASSERT_TRUE(WaitOpened());
	EXPECT_TRUE(Player->HasError());
	EXPECT_FALSE(Player->IsReady());
	ASSERT_EQ(Listener->Events.Num(), 1);
	EXPECT_TRUE(Listener->Events[0].StartsWith(TEXT("failed file://")));
	// A missing file fails the same way.
	Listener->Events.Reset();
	ASSERT_TRUE(Player->OpenFile(TEXT("Movies/none.mkv")));
	ASSERT_TRUE(WaitOpened());
	EXPECT_TRUE(Player->HasError());
	EXPECT_EQ(Listener->Events.Num(), 1);
}

// The answer depends on the scheme, compared without regard to case, and not on whether the target
// exists. Plain paths are refused here, although OpenFile takes them.
TEST_F(MediaPlayerTest, CanPlayUrlKnowsTheContainerLibrarysSchemes)
{
	const struct
	{
		const TCHAR* Url;
		bool bPlayable;
	} Cases[] = {
		{TEXT("file:///tmp/a.mkv"), true},
		{TEXT("http://127.0.0.1/a.mkv"), true},
		{TEXT("HTTP://127.0.0.1/a.mkv"), true},
		{TEXT("https://127.0.0.1/a.mkv"), true},
		{TEXT("/tmp/a.mkv"), false},
		{TEXT("Movies/a.mkv"), false},
		{TEXT("nosuchscheme://x"), false},
		{TEXT(""), false},
	};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(Player->CanPlayUrl(Case.Url), Case.bPlayable) << TCHAR_TO_UTF8(Case.Url);
	}
}

TEST_F(MediaPlayerTest, OpensAUrlServedOnLoopbackSeekableOrNot)
{
	const FString Path = MakeVideo("web.mkv", 1.5);
	for (const bool bSeekable : {true, false})
	{
		SCOPED_TRACE(bSeekable ? "with byte ranges" : "as one stream");
		// Each pass has its own server, and the player is closed before that server goes out of
		// scope.
		FVideoServer Server(Path, bSeekable);
		Listener->Events.Reset();
		ASSERT_TRUE(Player->OpenUrl(Server.Url()));
		ASSERT_TRUE(WaitOpened());
		ASSERT_TRUE(Player->IsReady());
		EXPECT_EQ(Player->SupportsSeeking(), bSeekable);
		// The duration is expected in both passes, so it must not depend on seeking to the end of
		// the media.
		EXPECT_NEAR(Seconds(Player->GetDuration()), 1.5, 0.15);
		EXPECT_EQ(Listener->Events[0], TEXT("opened ") + Server.Url());
		Player->Close();
		Harness->Frame(0.f);
	}
}

TEST_F(MediaPlayerTest, PlaylistEntriesOpenByIndexAndCloseKeepsThePlaylist)
{
	// The first entry of the playlist asset points at this file, so it must exist before that
	// entry is opened.
	MakeVideo("first.mkv", 1.0);
	UMediaPlayer* Asset = Cast<UMediaPlayer>(FVeskContent::LoadAsset(TEXT("/Game/Media/MP_Tutorials"), UMediaPlayer::StaticClass()));
	ASSERT_NE(Asset, nullptr);
	EXPECT_FALSE(Asset->PlayOnOpen);
	ASSERT_NE(Asset->GetPlaylist(), nullptr);
	ASSERT_EQ(Asset->GetPlaylist()->Num(), 2);
	EXPECT_EQ(Asset->GetPlaylist()->Get(1)->GetUrl(), TEXT("http://127.0.0.1:1/second.mkv"));
	EXPECT_TRUE(Asset->GetPlaylist()->Get(0)->GetUrl().EndsWith(TEXT("/Content/Movies/first.mkv")));

	// The playlist has two entries, so index 2 is the first one out of range.
	EXPECT_FALSE(Asset->OpenPlaylistIndex(Asset->GetPlaylist(), 2));
	EXPECT_FALSE(Asset->OpenPlaylistIndex(nullptr, 0));
	ASSERT_TRUE(Asset->OpenPlaylistIndex(Asset->GetPlaylist(), 0));
	Asset->VeskWaitUntilOpened();
	Harness->Frame(0.f);
	// Without PlayOnOpen it waits.
	EXPECT_TRUE(Asset->IsReady());
	EXPECT_FALSE(Asset->IsPlaying());
	Asset->Close();
	EXPECT_EQ(Asset->GetPlaylistIndex(), 0);
	// Close kept index 0, so Next moves on to 1. It returns true although this test runs no server
	// at that address, since it only starts the open; the test closes the player without waiting
	// for the outcome.
	ASSERT_TRUE(Asset->Next());
	EXPECT_EQ(Asset->GetPlaylistIndex(), 1);
	EXPECT_EQ(Asset->GetUrl(), TEXT("http://127.0.0.1:1/second.mkv"));
	Asset->Close();
}

TEST_F(MediaPlayerTest, SoundComponentRecordsItsVolumeOnItsAudioComponent)
{
	UMediaSoundComponent* Sound = NewObject<UMediaSoundComponent>(Harness->GetGameInstance());
	Sound->SetVolumeMultiplier(0.5f); // not registered: nothing to set
	EXPECT_EQ(Sound->GetAudioComponent(), nullptr);
	Sound->RegisterComponentWithWorld(Harness->GetWorld());
	Sound->SetMediaPlayer(Player);
	ASSERT_NE(Sound->GetAudioComponent(), nullptr);
	// The 0.5 set before registration was not remembered: the new audio component starts at full
	// volume.
	EXPECT_FLOAT_EQ(Sound->GetAudioComponent()->VolumeMultiplier, 1.f);
	// Registration alone puts it in the playing state; no media has been opened.
	EXPECT_TRUE(Sound->GetAudioComponent()->IsPlaying());
	EXPECT_EQ(Sound->GetWorld(), Harness->GetWorld());
	Sound->SetVolumeMultiplier(0.25f);
	EXPECT_FLOAT_EQ(Sound->GetAudioComponent()->VolumeMultiplier, 0.25f);
	Sound->Stop();
	EXPECT_FALSE(Sound->GetAudioComponent()->IsPlaying());
	EXPECT_EQ(Sound->GetMediaPlayer(), Player);
}
