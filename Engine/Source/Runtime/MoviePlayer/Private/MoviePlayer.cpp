/*
 * Shows a loading screen from a second thread while the game thread loads, with the two in
 * lockstep. SetupLoadingScreen stores the attributes; PlayMovie starts the thread and registers
 * OnLoadProgress, so a progress report during play raises PaintsRequested and blocks until the
 * thread has brought PaintsDone up to it. WaitForMovieToFinish, called directly or by the
 * map-loaded delegate, sets bStopRequested and joins the thread. One mutex guards this shared
 * state, and one condition variable carries signals in both directions.
 */
#include "MoviePlayer.h"
#include "UObject/AsyncLoading.h"
#include "UObject/CoreUObjectDelegates.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
	class FVeskMoviePlayer final : public IGameMoviePlayer
	{
	public:
		// The lambda captures this and its handle is not kept, which relies on the instance living
		// until the process ends, as MoviePlayerInstance arranges.
		FVeskMoviePlayer()
		{
			// A screen shown for a map load ends once the map has loaded.
			FCoreUObjectDelegates::PostLoadMapWithWorld.AddLambda([this](UWorld*) { WaitForMovieToFinish(); });
		}

		virtual void SetupLoadingScreen(const FLoadingScreenAttributes& InAttributes) override
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			Attributes = InAttributes;
		}

		virtual bool PlayMovie() override
		{
			std::unique_lock<std::mutex> Lock(Mutex);
			if (bPlaying || !Attributes.IsValid())
			{
				return false;
			}
			bPlaying = true;
			bStopRequested = false;
			++NumPlayed;
			Screen = Attributes.WidgetLoadingScreen;
			// One paint requested and none done gives the new thread work at once, and makes the
			// wait below last until the first paint is finished.
			PaintsRequested = 1;
			PaintsDone = 0;
			LoadingThread = std::thread([this]() { LoadingThreadMain(); });
			FVeskAsyncLoading::SetProgressObserver(&FVeskMoviePlayer::OnLoadProgress);
			Changed.wait(Lock, [this]() { return PaintsDone >= PaintsRequested; });
			return true;
		}

		virtual void WaitForMovieToFinish(bool bEnterLoadingLoop = false) override
		{
			std::thread Finished;
			{
				std::lock_guard<std::mutex> Lock(Mutex);
				if (!bPlaying)
				{
					return;
				}
				bStopRequested = true;
				// Moving the handle out under the lock lets join run without it. The thread needs
				// the mutex to see the stop flag, so joining while holding it would deadlock.
				Finished = std::move(LoadingThread);
			}
			FVeskAsyncLoading::SetProgressObserver(nullptr);
			Changed.notify_all();
			Finished.join();
			std::lock_guard<std::mutex> Lock(Mutex);
			bPlaying = false;
			Screen.Reset();
		}

		virtual bool IsMovieCurrentlyPlaying() const override
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			return bPlaying;
		}

		virtual FLoadingScreenAttributes VeskGetLoadingScreenAttributes() const override
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			return Attributes;
		}
		virtual int32 VeskGetNumMoviesPlayed() const override
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			return NumPlayed;
		}

		// The loading game thread, after a step of progress: one paint, waited for.
		void PaintAndWait()
		{
			std::unique_lock<std::mutex> Lock(Mutex);
			if (!bPlaying || bStopRequested)
			{
				return;
			}
			const uint64 Wanted = ++PaintsRequested;
			Changed.notify_all();
			// A stop also ends this wait, because the thread may return without serving the
			// request.
			Changed.wait(Lock, [this, Wanted]() { return PaintsDone >= Wanted || bStopRequested; });
		}

		static void OnLoadProgress();

	private:
		void LoadingThreadMain()
		{
			std::unique_lock<std::mutex> Lock(Mutex);
			for (;;)
			{
				Changed.wait(Lock, [this]() { return bStopRequested || PaintsDone < PaintsRequested; });
				if (bStopRequested)
				{
					return;
				}
				// Taken before unlocking, so a request made during the paint is not counted as
				// done. With Target 3 and a fourth request arriving meanwhile, PaintsDone becomes
				// 3, which is below 4, and the loop paints again.
				const uint64 Target = PaintsRequested;
				const TSharedPtr<SWidget> Widget = Screen;
				Lock.unlock();
				// A screen set up with movie paths alone has no widget; its paint still counts as
				// done, so the waiting game thread is released.
				if (Widget.IsValid())
				{
					Widget->VeskPaint();
				}
				Lock.lock();
				PaintsDone = Target;
				Changed.notify_all();
			}
		}

		mutable std::mutex Mutex;
		std::condition_variable Changed;
		FLoadingScreenAttributes Attributes;
		TSharedPtr<SWidget> Screen;
		std::thread LoadingThread;
		uint64 PaintsRequested = 0;
		uint64 PaintsDone = 0;
		int32 NumPlayed = 0;
		bool bPlaying = false;
		bool bStopRequested = false;
	};

	FVeskMoviePlayer& MoviePlayerInstance()
	{
		// Never destroyed: a loading thread must not outlive its player at exit.
		static FVeskMoviePlayer* Instance = new FVeskMoviePlayer();
		return *Instance;
	}

	void FVeskMoviePlayer::OnLoadProgress()
	{
		MoviePlayerInstance().PaintAndWait();
	}
}

IGameMoviePlayer* GetMoviePlayer()
{
	return &MoviePlayerInstance();
}
