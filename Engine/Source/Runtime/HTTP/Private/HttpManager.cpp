/*
 * Runs HTTP transfers over one libcurl multi handle. Any thread puts requests on locked hand-over
 * lists and wakes the poll; the next Tick takes the lists, starts, drives and ends transfers, and
 * queues what happened as events. Delegates run from that queue at the end of Tick, once the
 * transfer bookkeeping is done, so a delegate may itself call Flush. A request counts as
 * outstanding from its hand-over until just before its completion delegate runs, and Flush ticks
 * until none is left or the hard limit passes.
 */
#include "HttpManager.h"

#include "Containers/StringConv.h"
#include "CoreGlobals.h"
#include "CurlHttp.h"
#include "HAL/PlatformTime.h"
#include "HttpModule.h"
#include "Misc/ConfigCacheIni.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <vector>

using FCurlRequestRef = TSharedRef<FCurlHttpRequest, ESPMode::ThreadSafe>;

namespace
{
	enum class EHttpEventKind
	{
		Header,
		Progress,
		Complete,
	};

	// The shared reference keeps the request alive until delivery, even when nobody else holds it.
	// Header strings, byte counts and FinalStatus are each filled for their own kind only.
	struct FHttpEvent
	{
		EHttpEventKind Kind;
		FCurlRequestRef Request;
		FString HeaderName;
		FString HeaderValue;
		int32 BytesSent = 0;
		int32 BytesReceived = 0;
		EHttpRequestStatus::Type FinalStatus = EHttpRequestStatus::Failed;
	};

	int32 ClampToInt32(int64 Value)
	{
		// Events carry int32 counts, so 3,000,000,000 bytes are reported as 2,147,483,647 instead
		// of wrapping to a negative number.
		return static_cast<int32>(std::clamp<int64>(Value, 0, MAX_int32));
	}

	// Nothing answered at all: no listener, no such host, no TLS session.
	bool IsConnectionError(CURLcode Result)
	{
		switch (Result)
		{
		case CURLE_COULDNT_CONNECT:
		case CURLE_COULDNT_RESOLVE_HOST:
		case CURLE_COULDNT_RESOLVE_PROXY:
		case CURLE_SSL_CONNECT_ERROR:
		case CURLE_PEER_FAILED_VERIFICATION:
		case CURLE_GOT_NOTHING:
		case CURLE_SEND_ERROR:
		case CURLE_RECV_ERROR:
			return true;
		default:
			return false;
		}
	}
}

struct FHttpManagerState
{
	CURLM* Multi = nullptr;

	// Handed over by any thread, taken by the next tick.
	std::mutex Lock;
	std::vector<FCurlRequestRef> ToStart;
	std::vector<FCurlRequestRef> ToCancel;
	std::vector<FCurlRequestRef> ToFail;
	// Every request processed and not yet completed (its completion not delivered).
	std::vector<FCurlRequestRef> Outstanding;
	double FlushSoftLimit = 2.0;
	double FlushHardLimit = 4.0;

	// Ticking thread only.
	std::vector<FCurlRequestRef> Running;
	// Events waiting for delivery. Shared by nested ticks (a delegate that
	// flushes), so a completion already taken from libcurl is still delivered.
	std::deque<FHttpEvent> Events;

	// Ends a run at most once: the first call decides the final status and a later one is dropped.
	// EndTime is when the run ended, not when its delegate ran.
	void QueueCompletion(const FCurlRequestRef& Request, EHttpRequestStatus::Type FinalStatus)
	{
		if (Request->bCompletionQueued)
		{
			return;
		}
		Request->bCompletionQueued = true;
		Request->EndTime = FPlatformTime::Seconds();
		FHttpEvent Event{EHttpEventKind::Complete, Request};
		Event.FinalStatus = FinalStatus;
		Events.push_back(std::move(Event));
	}

	// Header lines and progress since the last tick, in arrival order.
	void QueueTransferEvents(const FCurlRequestRef& Request)
	{
		for (FHttpHeader& Header : Request->NewHeaders)
		{
			FHttpEvent Event{EHttpEventKind::Header, Request};
			Event.HeaderName = std::move(Header.Name);
			Event.HeaderValue = std::move(Header.Value);
			Events.push_back(std::move(Event));
		}
		Request->NewHeaders.Empty();

		curl_off_t Sent = 0;
		if (Request->Easy)
		{
			curl_easy_getinfo(Request->Easy, CURLINFO_SIZE_UPLOAD_T, &Sent);
		}
		const int64 Received = Request->Response ? Request->Response->GetContent().Num() : 0;
		// At most one progress event per request and tick, with running totals, not differences: a
		// tick that brings three headers and 10 KB queues three header events, then one progress
		// event.
		if (Sent != Request->ReportedSent || Received != Request->ReportedReceived)
		{
			Request->ReportedSent = Sent;
			Request->ReportedReceived = Received;
			FHttpEvent Event{EHttpEventKind::Progress, Request};
			Event.BytesSent = ClampToInt32(Sent);
			Event.BytesReceived = ClampToInt32(Received);
			Events.push_back(std::move(Event));
		}
	}

	// Request must not refer to an element of Running, because the erase would shift or destroy it
	// before StopTransfer is reached. Tick passes elements of other lists or of a copy.
	void RemoveRunning(const FCurlRequestRef& Request)
	{
		std::erase_if(Running, [&](const FCurlRequestRef& Item) { return &Item.Get() == &Request.Get(); });
		Request->StopTransfer(Multi);
	}

	void RemoveOutstanding(const FCurlHttpRequest* Request)
	{
		std::lock_guard Guard(Lock);
		const auto It = std::find_if(Outstanding.begin(), Outstanding.end(), [&](const FCurlRequestRef& Item) { return &Item.Get() == Request; });
		if (It != Outstanding.end())
		{
			Outstanding.erase(It);
		}
	}

	void Deliver(FHttpEvent& Event)
	{
		FCurlHttpRequest& Request = Event.Request.Get();
		const FHttpRequestPtr RequestPtr = Event.Request;
		switch (Event.Kind)
		{
		case EHttpEventKind::Header:
			// Header and progress events still queued when a request is cancelled are dropped
			// here; completion has no such check and is delivered regardless.
			if (!Request.bCancelRequested && Request.GetStatus() == EHttpRequestStatus::Processing)
			{
				Request.HeaderReceivedDelegate.ExecuteIfBound(RequestPtr, Event.HeaderName, Event.HeaderValue);
			}
			break;
		case EHttpEventKind::Progress:
			if (!Request.bCancelRequested && Request.GetStatus() == EHttpRequestStatus::Processing)
			{
				Request.ProgressDelegate.ExecuteIfBound(RequestPtr, Event.BytesSent, Event.BytesReceived);
			}
			break;
		case EHttpEventKind::Complete:
		{
			// Status and the outstanding list change before the delegate runs. Were the request
			// still listed, a delegate that calls Flush would wait for the very completion it is
			// inside.
			Request.Status = Event.FinalStatus;
			RemoveOutstanding(&Request);
			const bool bSucceeded = Event.FinalStatus == EHttpRequestStatus::Succeeded;
			UE_CLOG(!bSucceeded, LogHttp, Verbose, TEXT("%s %s: %s"), *Request.Verb, *HttpUrlForLog(Request.URL), EHttpRequestStatus::ToString(Event.FinalStatus));
			const FHttpResponsePtr ResponsePtr = Request.Response;
			Request.CompleteDelegate.ExecuteIfBound(RequestPtr, ResponsePtr, bSucceeded);
			break;
		}
		}
	}
};

FHttpManager::FHttpManager()
	: State(std::make_unique<FHttpManagerState>())
{
	// libcurl's global set-up comes before the first handle. UpdateConfigs reads through GConfig,
	// so the configuration system must exist before the manager does.
	curl_global_init(CURL_GLOBAL_DEFAULT);
	State->Multi = curl_multi_init();
	UpdateConfigs();
}

FHttpManager::~FHttpManager()
{
	// Going away with the process: transfers end without events.
	for (const FCurlRequestRef& Request : State->Running)
	{
		Request->StopTransfer(State->Multi);
	}
	State->Running.clear();
	curl_multi_cleanup(State->Multi);
}

void FHttpManager::AddRequest(const FCurlRequestRef& Request)
{
	{
		std::lock_guard Guard(State->Lock);
		// Both lists change under one lock, so no thread sees a request that waits to start but is
		// not counted as outstanding.
		State->Outstanding.push_back(Request);
		State->ToStart.push_back(Request);
	}
	// Ends a WaitForTransfers in progress: the new request is for Tick to start.
	curl_multi_wakeup(State->Multi);
}

void FHttpManager::CancelRequest(const FCurlRequestRef& Request)
{
	{
		std::lock_guard Guard(State->Lock);
		State->ToCancel.push_back(Request);
	}
	// The wake-up follows the list change, and libcurl remembers it when no poll is running, so a
	// cancel just before curl_multi_poll still ends that poll at once.
	curl_multi_wakeup(State->Multi);
}

void FHttpManager::FinishOnNextTick(const FCurlRequestRef& Request)
{
	{
		std::lock_guard Guard(State->Lock);
		// This request gets no transfer, but listing it makes Flush wait until its failure is
		// delivered.
		State->Outstanding.push_back(Request);
		State->ToFail.push_back(Request);
	}
	curl_multi_wakeup(State->Multi);
}

int32 FHttpManager::GetNumOutstandingRequests() const
{
	std::lock_guard Guard(State->Lock);
	return static_cast<int32>(State->Outstanding.size());
}

bool FHttpManager::Tick(float DeltaSeconds)
{
	FHttpManagerState& S = *State;
	std::vector<FCurlRequestRef> ToStart;
	std::vector<FCurlRequestRef> ToCancel;
	std::vector<FCurlRequestRef> ToFail;
	{
		std::lock_guard Guard(S.Lock);
		ToStart.swap(S.ToStart);
		ToCancel.swap(S.ToCancel);
		ToFail.swap(S.ToFail);
	}

	for (const FCurlRequestRef& Request : ToFail)
	{
		S.QueueCompletion(Request, EHttpRequestStatus::Failed);
	}
	for (const FCurlRequestRef& Request : ToStart)
	{
		// A request cancelled before its start completes here without an easy handle, so the
		// ToCancel loop below passes over it.
		if (Request->bCancelRequested)
		{
			S.QueueCompletion(Request, EHttpRequestStatus::Failed);
		}
		else if (Request->StartTransfer(S.Multi))
		{
			S.Running.push_back(Request);
		}
		else
		{
			UE_LOG(LogHttp, Warning, TEXT("%s %s: libcurl could not start it"), *Request->Verb, *HttpUrlForLog(Request->URL));
			S.QueueCompletion(Request, EHttpRequestStatus::Failed);
		}
	}
	for (const FCurlRequestRef& Request : ToCancel)
	{
		if (Request->Easy)
		{
			S.RemoveRunning(Request);
			S.QueueCompletion(Request, EHttpRequestStatus::Failed);
		}
	}

	if (!S.Running.empty())
	{
		int StillRunning = 0;
		curl_multi_perform(S.Multi, &StillRunning);
		int Left = 0;
		// Results are only noted in this loop and handles removed later, because a CURLMsg does
		// not survive the removal of its handle.
		while (CURLMsg* Message = curl_multi_info_read(S.Multi, &Left))
		{
			if (Message->msg != CURLMSG_DONE)
			{
				continue;
			}
			FCurlHttpRequest* Request = nullptr;
			curl_easy_getinfo(Message->easy_handle, CURLINFO_PRIVATE, &Request);
			if (Request)
			{
				Request->bTransferDone = true;
				Request->TransferResult = Message->data.result;
			}
		}

		const double Now = FPlatformTime::Seconds();
		const std::vector<FCurlRequestRef> Current = S.Running;
		for (const FCurlRequestRef& Request : Current)
		{
			// Must come before RemoveRunning: the upload count is read from the easy handle, and
			// the last headers and progress have to precede the completion in the queue.
			S.QueueTransferEvents(Request);
			if (Request->bTransferDone)
			{
				const CURLcode Result = Request->TransferResult;
				S.RemoveRunning(Request);
				if (Result == CURLE_OK)
				{
					// A successful completion carries a response object even when none was made
					// during the transfer. The HTTP response code plays no part in this choice.
					if (!Request->Response)
					{
						Request->Response = MakeShared<FCurlHttpResponse>(Request->URL);
					}
					S.QueueCompletion(Request, EHttpRequestStatus::Succeeded);
				}
				else
				{
					UE_LOG(LogHttp, Warning, TEXT("%s %s failed: %s"), *Request->Verb, *HttpUrlForLog(Request->URL), UTF8_TO_TCHAR(curl_easy_strerror(Result)));
					// Send and receive errors can also strike midway, so the error code alone is
					// not enough: CURLE_RECV_ERROR without a response gives
					// Failed_ConnectionError, with one it gives Failed.
					const bool bNothingArrived = !Request->Response && IsConnectionError(Result);
					S.QueueCompletion(Request, bNothingArrived ? EHttpRequestStatus::Failed_ConnectionError : EHttpRequestStatus::Failed);
				}
				continue;
			}
			// Reached only by unfinished transfers: one that ends in this tick keeps its own
			// result, even if it took longer than the time-out.
			const float TimeoutSeconds = Request->GetEffectiveTimeout();
			if (TimeoutSeconds > 0.0f && Now - Request->StartTime >= TimeoutSeconds)
			{
				UE_LOG(LogHttp, Warning, TEXT("%s %s timed out after %.3f s"), *Request->Verb, *HttpUrlForLog(Request->URL), TimeoutSeconds);
				S.RemoveRunning(Request);
				S.QueueCompletion(Request, EHttpRequestStatus::Failed);
			}
		}
	}

	while (!S.Events.empty())
	{
		// Moved out and popped before delivery, because a delegate may tick again and drain the
		// queue itself; this loop then finds it empty and stops.
		FHttpEvent Event = std::move(S.Events.front());
		S.Events.pop_front();
		S.Deliver(Event);
	}
	return true;
}

bool FHttpManager::WaitForTransfers(double MaxSeconds)
{
	FHttpManagerState& S = *State;
	{
		std::lock_guard Guard(S.Lock);
		if (S.Outstanding.empty())
		{
			return false;
		}
		if (!S.ToStart.empty() || !S.ToCancel.empty() || !S.ToFail.empty())
		{
			return true;
		}
	}
	if (!S.Events.empty() || MaxSeconds <= 0.0)
	{
		return true;
	}
	// libcurl shortens the wait to its own next time-out (a connect, a retry).
	const int Milliseconds = static_cast<int>(std::min(std::ceil(MaxSeconds * 1000.0), 3600000.0));
	// Rounding up turns 0.0004 s into 1 ms rather than a zero wait, and the cap of one hour keeps
	// the value within int.
	curl_multi_poll(S.Multi, nullptr, 0, Milliseconds, nullptr);
	return true;
}

void FHttpManager::Flush(EHttpFlushReason FlushReason)
{
	const double SoftLimit = GetFlushSoftTimeLimit(FlushReason);
	const double HardLimit = GetFlushHardTimeLimit(FlushReason);
	const double Begin = FPlatformTime::Seconds();
	double LastTick = Begin;
	bool bWarned = false;
	while (GetNumOutstandingRequests() > 0)
	{
		const double Now = FPlatformTime::Seconds();
		Tick(static_cast<float>(Now - LastTick));
		LastTick = Now;
		const int32 Left = GetNumOutstandingRequests();
		if (Left == 0)
		{
			break;
		}
		const double Waited = FPlatformTime::Seconds() - Begin;
		// Tested before the soft limit, so a single tick that runs past both limits leads to
		// cancelling without the soft warning.
		if (HardLimit > 0.0 && Waited >= HardLimit)
		{
			UE_LOG(LogHttp, Warning, TEXT("Flush: %d requests still open after the hard limit of %.2f s; cancelling them"), Left, HardLimit);
			std::vector<FCurlRequestRef> Open;
			{
				std::lock_guard Guard(State->Lock);
				// Copied, because FHttpManager::CancelRequest takes this same lock, which is not
				// recursive.
				Open = State->Outstanding;
			}
			for (const FCurlRequestRef& Request : Open)
			{
				Request->CancelRequest();
			}
			// Delivers the completions of the cancelled requests. The loop then ends even if a
			// delegate hands over a new request, so such a chain cannot keep Flush going.
			Tick(0.0f);
			break;
		}
		if (SoftLimit > 0.0 && Waited >= SoftLimit && !bWarned)
		{
			UE_LOG(LogHttp, Warning, TEXT("Flush: %d requests still open after the soft limit of %.2f s"), Left, SoftLimit);
			bWarned = true;
		}
		// Sleep until a socket has something, but not past a few milliseconds, so
		// time-outs and requests handed over by other threads are seen soon.
		curl_multi_poll(State->Multi, nullptr, 0, 5, nullptr);
	}
}

void FHttpManager::UpdateConfigs()
{
	// These presets stay in force for a key that is absent. Limits set earlier through
	// SetFlushTimeLimits are replaced.
	double Soft = 2.0;
	double Hard = 4.0;
	GConfig->GetDouble(TEXT("HTTP"), TEXT("FlushSoftTimeLimitDefault"), Soft, GEngineIni);
	GConfig->GetDouble(TEXT("HTTP"), TEXT("FlushHardTimeLimitDefault"), Hard, GEngineIni);
	SetFlushTimeLimits(Soft, Hard);
}

void FHttpManager::SetFlushTimeLimits(double SoftLimitSeconds, double HardLimitSeconds)
{
	// Both limits change under one lock. A Flush already under way keeps the limits it read at its
	// start.
	std::lock_guard Guard(State->Lock);
	State->FlushSoftLimit = SoftLimitSeconds;
	State->FlushHardLimit = HardLimitSeconds;
}

double FHttpManager::GetFlushSoftTimeLimit(EHttpFlushReason FlushReason) const
{
	std::lock_guard Guard(State->Lock);
	return State->FlushSoftLimit;
}

double FHttpManager::GetFlushHardTimeLimit(EHttpFlushReason FlushReason) const
{
	std::lock_guard Guard(State->Lock);
	return State->FlushHardLimit;
}
