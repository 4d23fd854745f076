#pragma once

#include "Service.h"

#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace LocalCloud
{
	// Everything the services received, in arrival order: kept in memory for
	// the control service and, with a record folder, appended to
	// <folder>/<service>.jsonl (one JSON object per line, flushed per line).
	class FRequestRecorder
	{
	public:
		// Empty folder: memory only.
		explicit FRequestRecorder(std::string InFolder);

		// Adds "seq" (1, 2, ... over the whole program), "service" and "time"
		// (seconds since the Unix epoch) in front of the fields given.
		void Add(const std::string& Service, const Json& Fields);
		// Records of one service, or of all when Service is empty.
		Json Get(const std::string& Service) const;
		void Clear();

	private:
		std::string Folder;
		mutable std::mutex Mutex;
		std::vector<Json> Records;
		std::map<std::string, std::ofstream> Files;
		long long NextSeq = 1;
	};
}
