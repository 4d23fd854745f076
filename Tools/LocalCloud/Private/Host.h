#pragma once

#include "FailureScript.h"
#include "RequestRecorder.h"
#include "Service.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace LocalCloud
{
	// The one process of the local cloud: its services, their records, the
	// failure script and the stop flag every stalled handler waits on.
	enum class EStartResult
	{
		Started,
		BadConfig,
		ListenFailed,
	};

	class FHost
	{
	public:
		explicit FHost(std::string RecordFolder);
		~FHost();

		// Creates and starts every service named in Config["services"] (plus the
		// control service, always), reads Config["script"]. False with Error set
		// when the config is not understood or a listener cannot be opened; the
		// services started so far are stopped again.
		EStartResult Start(const Json& Config, std::string& Error);
		// Raises the stop flag (waking stalled handlers) and stops every service.
		void Stop();

		// Waits until the program stops or Seconds pass (Seconds <= 0: until the
		// program stops). True when the program is stopping.
		bool WaitForStop(double Seconds);
		bool IsStopping() const { return bStopping; }

		FRequestRecorder& Records() { return Recorder; }
		FFailureScript& Script() { return FailureScript; }
		// Instance name to bound port, in config order.
		const std::vector<std::pair<std::string, int>>& Ports() const { return BoundPorts; }
		Json PortsJson() const;
		// The port an instance is bound to; 0 when no instance has that name.
		int FindPort(const std::string& Instance) const;

	private:
		FRequestRecorder Recorder;
		FFailureScript FailureScript;
		std::vector<std::unique_ptr<IService>> Services;
		std::vector<std::pair<std::string, int>> BoundPorts;

		std::atomic<bool> bStopping{false};
		std::mutex StopMutex;
		std::condition_variable StopSignal;
	};
}
