/*
 * Numbers, writes and stores each record under one mutex, so seq, memory and file order agree;
 * reading and clearing touch only the memory copy.
 */
#include "RequestRecorder.h"

#include <chrono>
#include <cstdio>

namespace LocalCloud
{
	FRequestRecorder::FRequestRecorder(std::string InFolder)
		: Folder(std::move(InFolder))
	{
	}

	void FRequestRecorder::Add(const std::string& Service, const Json& Fields)
	{
		const double Now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
		std::lock_guard Lock(Mutex);
		Json Record = Json::object();
		Record["seq"] = NextSeq++;
		Record["service"] = Service;
		Record["time"] = Now;
		for (auto It = Fields.begin(); It != Fields.end(); ++It)
		{
			// A given field named like a stamp, say "time", replaces its value but keeps its place
			// in front.
			Record[It.key()] = It.value();
		}
		if (!Folder.empty())
		{
			std::ofstream& File = Files[Service];
			if (!File.is_open())
			{
				File.open(Folder + "/" + Service + ".jsonl", std::ios::app | std::ios::binary);
			}
			File << Record.dump() << '\n';
			File.flush();
			// A failed write is only reported; the record still goes into memory.
			if (!File)
			{
				std::fprintf(stderr, "LocalCloud: cannot write the record file of %s\n", Service.c_str());
			}
		}
		Records.push_back(std::move(Record));
	}

	Json FRequestRecorder::Get(const std::string& Service) const
	{
		std::lock_guard Lock(Mutex);
		Json List = Json::array();
		for (const Json& Record : Records)
		{
			if (Service.empty() || Record["service"] == Service)
			{
				List.push_back(Record);
			}
		}
		return List;
	}

	void FRequestRecorder::Clear()
	{
		std::lock_guard Lock(Mutex);
		// NextSeq stays, so after three records and a clear the next is number 4.
		Records.clear();
	}
}
