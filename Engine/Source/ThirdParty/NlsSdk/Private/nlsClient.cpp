/*
 * Keeps the SDK's one shared client: its settings, its log file and a pool of threads that run
 * posted work. Mutex guards the settings and the log, QueueMutex the queue, the threads and the
 * stop flag, so logging does not hold up the queue. postWork takes work once startWorkThread has
 * run and refuses it after stopWorkThreads, which the destructor also calls; a caller must handle
 * the refusal.
 */
#include "nlsClient.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace AlibabaNls
{
	namespace
	{
		std::mutex GInstanceMutex;
		NlsClient* GInstance = nullptr;
	}

	NlsClient* NlsClient::getInstance(bool sslInitial)
	{
		std::lock_guard<std::mutex> Lock(GInstanceMutex);
		if (!GInstance)
		{
			GInstance = new NlsClient();
		}
		return GInstance;
	}

	void NlsClient::releaseInstance()
	{
		NlsClient* Instance = nullptr;
		{
			std::lock_guard<std::mutex> Lock(GInstanceMutex);
			Instance = GInstance;
			GInstance = nullptr;
		}
		// Deleted outside the lock: the destructor joins the work threads, and work that calls
		// getInstance would otherwise wait for the lock held here.
		delete Instance;
	}

	NlsClient::~NlsClient()
	{
		stopWorkThreads();
	}

	int NlsClient::setLogConfig(const char* logOutputFile, LogLevel logLevel, unsigned int logFileSize, unsigned int logFileNum)
	{
		if (!logOutputFile)
		{
			return -1;
		}
		std::lock_guard<std::mutex> Lock(Mutex);
		// The argument is a prefix joined without a separator: "logs/" gives logs/nlsCppSdk.log.
		LogFile = std::string(logOutputFile) + "nlsCppSdk.log";
		Level = logLevel;
		LogFileSize = logFileSize;
		LogFileNum = logFileNum;
		return 0;
	}

	void NlsClient::setDirectHost(const char* ip)
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		DirectHost = ip ? ip : "";
	}

	void NlsClient::setUseSysGetAddrInfo(bool enable)
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		bUseSysGetAddrInfo = enable;
	}

	std::string NlsClient::getDirectHost() const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return DirectHost;
	}

	bool NlsClient::getUseSysGetAddrInfo() const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return bUseSysGetAddrInfo;
	}

	std::string NlsClient::getLogFile() const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return LogFile;
	}

	LogLevel NlsClient::getLogLevel() const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return Level;
	}

	int NlsClient::getWorkThreadCount() const
	{
		std::lock_guard<std::mutex> Lock(const_cast<std::mutex&>(QueueMutex));
		return (int)Workers.size();
	}

	void NlsClient::startWorkThread(int threadsNumber)
	{
		std::lock_guard<std::mutex> Lock(QueueMutex);
		if (!Workers.empty())
		{
			return;
		}
		// Cleared so that a pool can start again after stopWorkThreads.
		bStopping = false;
		const int Count = threadsNumber < 1 ? 1 : threadsNumber;
		for (int i = 0; i < Count; ++i)
		{
			Workers.emplace_back([this] {
				for (;;)
				{
					std::function<void()> Work;
					{
						std::unique_lock<std::mutex> WaitLock(QueueMutex);
						QueueWake.wait(WaitLock, [this] { return bStopping || !Queue.empty(); });
						// Waking with an empty queue means stopping. Work queued before the stop
						// is still run first.
						if (Queue.empty())
						{
							return;
						}
						Work = std::move(Queue.front());
						Queue.pop_front();
					}
					// Run without the lock, so that the work may post more and other threads can
					// take theirs.
					Work();
				}
			});
		}
	}

	bool NlsClient::postWork(std::function<void()> Work)
	{
		{
			std::lock_guard<std::mutex> Lock(QueueMutex);
			if (Workers.empty() || bStopping)
			{
				return false;
			}
			Queue.push_back(std::move(Work));
		}
		QueueWake.notify_one();
		return true;
	}

	void NlsClient::stopWorkThreads()
	{
		std::vector<std::thread> Joining;
		{
			std::lock_guard<std::mutex> Lock(QueueMutex);
			bStopping = true;
			// The threads are joined outside the lock, which they need in order to finish. This
			// must not run on one of them, as a thread cannot join itself.
			Joining.swap(Workers);
		}
		QueueWake.notify_all();
		for (std::thread& Worker : Joining)
		{
			Worker.join();
		}
	}

	void NlsClient::log(LogLevel LineLevel, const std::string& Line)
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		// Higher levels are chattier: at level 2 the lines of levels 3 and 4 are dropped.
		if (LogFile.empty() || LineLevel > Level)
		{
			return;
		}
		std::error_code Ignored;
		std::filesystem::create_directories(std::filesystem::path(LogFile).parent_path(), Ignored);
		// One file up to its size limit (in megabytes, as the SDK counts it), then a fresh one.
		if (std::filesystem::exists(LogFile, Ignored) && std::filesystem::file_size(LogFile, Ignored) >= (uintmax_t)LogFileSize * 1024 * 1024)
		{
			// The rename replaces an earlier .1 file, so one old file is kept. With a limit of 10
			// this happens from 10485760 bytes on.
			std::filesystem::rename(LogFile, LogFile + ".1", Ignored);
		}
		std::ofstream Out(LogFile, std::ios::app);
		static const char* Names[] = {"", "ERROR", "WARN", "INFO", "DEBUG"};
		Out << std::time(nullptr) << " " << Names[LineLevel >= 1 && LineLevel <= 4 ? LineLevel : 0] << " " << Line << "\n";
	}
}
