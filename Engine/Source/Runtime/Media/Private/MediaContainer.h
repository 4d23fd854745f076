// Reading a media container with libavformat, off the game thread.
#pragma once

#include "CoreMinimal.h"

#include <atomic>
#include <string>
#include <thread>

namespace VeskMedia
{
	// One open of one URL on its own worker thread. The player polls bDone
	// on the game thread; Cancel makes a blocking read give up at once.
	struct FOpenRequest
	{
		explicit FOpenRequest(const FString& InUrl);
		~FOpenRequest();
		FOpenRequest(const FOpenRequest&) = delete;
		FOpenRequest& operator=(const FOpenRequest&) = delete;

		void Cancel();
		bool IsDone() const { return bDone.load(); }
		// After IsDone: joins the worker.
		void Join();

		const FString Url;
		std::atomic<bool> bCancelled{false};
		std::atomic<bool> bDone{false};
		// Valid once bDone is set.
		bool bOpened = false;
		bool bSeekable = false;
		int64 DurationTicks = 0;
		std::string Error;

	private:
		void Run(std::string Location);
		std::thread Worker;
	};

	// The input protocols of the container library ("file", "http", ...).
	bool IsInputProtocol(const FString& Scheme);
}
