/*
 * Starts one local cloud process on first use and gives the tests its URLs and recorded requests.
 * Both storage helpers go through Cloud(), so whichever runs first starts the process.
 */
#include "HttpTestSupport.h"

#include <strings.h>

namespace VeskHttpTest
{
	LocalCloud::FLocalCloudProcess& Cloud()
	{
		// Stopped, and its folder removed, when the test program ends.
		static LocalCloud::FLocalCloudProcess Process;
		// A static, so Start runs once; its result is not used here, and the fixture's SetUp asks
		// IsRunning() instead.
		static const bool bStarted = Process.Start(R"({"services": {"storage": {"kind": "object_storage"}}})");
		(void)bStarted;
		return Process;
	}

	FString StorageUrl(const std::string& Path)
	{
		return Wide(Cloud().Url("storage", Path));
	}

	nlohmann::json StorageRecords()
	{
		return Cloud().Records("storage");
	}

	std::string RecordedHeader(const nlohmann::json& Record, const std::string& Name)
	{
		for (const auto& Pair : Record["headers"])
		{
			// HTTP header names ignore case, so "content-type" matches "Content-Type"; the first
			// match wins.
			if (strcasecmp(Pair[0].get<std::string>().c_str(), Name.c_str()) == 0)
			{
				return Pair[1].get<std::string>();
			}
		}
		return "<absent>";
	}
}
