/*
 * Opens a media container on a worker thread and leaves its duration, seekability or error text in
 * the request. The owner polls bDone, then joins and reads the results; cancelling sets a flag
 * that libavformat polls through the interrupt callback.
 */
#include "MediaContainer.h"

extern "C"
{
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <mutex>

namespace VeskMedia
{
	namespace
	{
		void InitNetworkOnce()
		{
			static std::once_flag Once;
			std::call_once(Once, []() { avformat_network_init(); });
		}

		int InterruptCallback(void* Opaque)
		{
			// Runs on the worker; a nonzero return makes libavformat abort its blocking call.
			return static_cast<FOpenRequest*>(Opaque)->bCancelled.load() ? 1 : 0;
		}
	}

	FOpenRequest::FOpenRequest(const FString& InUrl) : Url(InUrl)
	{
		InitNetworkOnce();
		Worker = std::thread(&FOpenRequest::Run, this, std::string(TCHAR_TO_UTF8(*InUrl)));
	}

	FOpenRequest::~FOpenRequest()
	{
		// Cancel first, or Join could wait for a slow source.
		Cancel();
		Join();
	}

	void FOpenRequest::Cancel()
	{
		bCancelled.store(true);
	}

	void FOpenRequest::Join()
	{
		if (Worker.joinable())
		{
			Worker.join();
		}
	}

	void FOpenRequest::Run(std::string Location)
	{
		AVFormatContext* Context = avformat_alloc_context();
		if (!Context)
		{
			Error = "out of memory";
			bDone.store(true);
			return;
		}
		// Set before opening, since the open itself can block.
		Context->interrupt_callback.callback = &InterruptCallback;
		Context->interrupt_callback.opaque = this;
		int Result = avformat_open_input(&Context, Location.c_str(), nullptr, nullptr);
		// A failed open has already freed the context, so there is nothing to close.
		if (Result < 0)
		{
			char Text[AV_ERROR_MAX_STRING_SIZE] = {};
			av_strerror(Result, Text, sizeof(Text));
			Error = Text;
			bDone.store(true);
			return;
		}
		Result = avformat_find_stream_info(Context, nullptr);
		if (Result >= 0)
		{
			// 2.5 s is 2,500,000 units and 25,000,000 ticks; an unknown duration is negative and
			// becomes 0.
			bOpened = true;
			// AV_TIME_BASE is microseconds; a timespan tick is 100 ns.
			DurationTicks = Context->duration > 0 ? int64(Context->duration) * 10 : 0;
			const bool bStreamSeekable = Context->pb && (Context->pb->seekable & AVIO_SEEKABLE_NORMAL);
			bSeekable = bStreamSeekable && !(Context->ctx_flags & AVFMTCTX_UNSEEKABLE) && DurationTicks > 0;
		}
		else
		{
			char Text[AV_ERROR_MAX_STRING_SIZE] = {};
			av_strerror(Result, Text, sizeof(Text));
			Error = Text;
		}
		avformat_close_input(&Context);
		// Stored last, so a thread that sees it also sees the plain result fields.
		bDone.store(true);
	}

	bool IsInputProtocol(const FString& Scheme)
	{
		if (Scheme.IsEmpty())
		{
			return false;
		}
		void* Opaque = nullptr;
		const std::string Wanted = TCHAR_TO_UTF8(*Scheme.ToLower());
		while (const char* Name = avio_enum_protocols(&Opaque, 0))
		{
			if (Wanted == Name)
			{
				return true;
			}
		}
		return false;
	}
}
