// Fuzz target: the version file reader with text from a version server.
#include "VeskHotObject.h"
#include "Containers/StringConv.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Gives the same text to all three readers. A version that parses is also written and read back.
// No results are compared, so only a crash or a sanitizer report counts as a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const FString Text = VeskUtf8ToString(std::string_view(reinterpret_cast<const char*>(Data), Size));
	FVersionInfor Version;
	if (JsonToVersionInfor(Text, Version))
	{
		FString Again;
		VersionInforToJson(Version, Again);
		FVersionInfor Back;
		JsonToVersionInfor(Again, Back);
	}
	FRemoteDataDescribe One;
	JsonToRemoteDataDescribe(Text, One);
	FVersionList List;
	JsonToVersionList(Text, List);
	return 0;
}
