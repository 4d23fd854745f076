// Stand-in for the cloud speech SDK's client instance (AlibabaNls::NlsClient): log settings, name resolution, work threads.
#pragma once

#include "nlsGlobal.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace AlibabaNls
{
	class SpeechSynthesizerRequest;
	class SpeechTranscriberRequest;
	class SpeechRecognizerRequest;

	class NLS_SDK_API NlsClient
	{
	public:
		// The one instance of the process, made on first use.
		static NlsClient* getInstance(bool sslInitial = true);
		// Stops the work threads (queued work still runs) and frees the instance.
		static void releaseInstance();

		// Lines of this level and more severe go to <logOutputFile>nlsCppSdk.log;
		// the last call wins. Returns 0, or -1 for a null path.
		int setLogConfig(const char* logOutputFile, LogLevel logLevel, unsigned int logFileSize = 10, unsigned int logFileNum = 10);
		void setDirectHost(const char* ip);
		void setUseSysGetAddrInfo(bool enable);
		// Starts threadsNumber work threads (at least one) unless they run already.
		void startWorkThread(int threadsNumber = 1);

		// What the settings are now, for the requests that run on this instance.
		std::string getDirectHost() const;
		bool getUseSysGetAddrInfo() const;
		int getWorkThreadCount() const;
		std::string getLogFile() const;
		LogLevel getLogLevel() const;

		// Runs Work on one of the work threads; the request kinds hand their
		// callbacks over here. False when no work thread runs.
		bool postWork(std::function<void()> Work);

		// The request kinds (nlsRequest.h); a released request calls back no more.
		SpeechSynthesizerRequest* createSynthesizerRequest(int version = 0, const char* sdkName = "cpp", bool isLongConnection = false);
		void releaseSynthesizerRequest(SpeechSynthesizerRequest* request);
		SpeechTranscriberRequest* createTranscriberRequest(const char* sdkName = "cpp", bool isLongConnection = false);
		void releaseTranscriberRequest(SpeechTranscriberRequest* request);
		SpeechRecognizerRequest* createRecognizerRequest(const char* sdkName = "cpp", bool isLongConnection = false);
		void releaseRecognizerRequest(SpeechRecognizerRequest* request);
		// Characters of a UTF-8 text.
		static int calculateUtf8Chars(const char* value);

		// Writes one line to the log file when its level passes.
		void log(LogLevel Level, const std::string& Line);

	private:
		NlsClient() = default;
		~NlsClient();
		void stopWorkThreads();

		mutable std::mutex Mutex;
		std::string LogFile;
		LogLevel Level = LogError;
		unsigned int LogFileSize = 10;
		unsigned int LogFileNum = 10;
		std::string DirectHost;
		bool bUseSysGetAddrInfo = false;

		std::mutex QueueMutex;
		std::condition_variable QueueWake;
		std::deque<std::function<void()>> Queue;
		bool bStopping = false;
		std::vector<std::thread> Workers;
	};
}
