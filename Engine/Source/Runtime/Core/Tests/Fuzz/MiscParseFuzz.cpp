// Feeds arbitrary text to the parsers of Core that read outside input (GUIDs
// from headers, dates and spans from JSON, Base64 from messages, command lines,
// file bytes, INI files) and checks the round trips that must hold.
#include "Misc/Base64.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/DateTime.h"
#include "Misc/FileHelper.h"
#include "Misc/Guid.h"
#include "Misc/Parse.h"
#include "Misc/Timespan.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8* Data, size_t Size)
{
	FString Text;
	FFileHelper::BufferToString(Text, Data, int32(Size));

	FGuid Guid;
	if (FGuid::Parse(Text, Guid))
	{
		FGuid Again;
		if (!FGuid::Parse(Guid.ToString(EGuidFormats::DigitsWithHyphens), Again) || Again != Guid)
		{
			std::abort();
		}
	}

	FDateTime Date;
	if (FDateTime::Parse(Text, Date))
	{
		FDateTime Again;
		if (!FDateTime::Parse(Date.ToString(TEXT("%Y.%m.%d-%H.%M.%S.%s")), Again) || Again != Date)
		{
			std::abort();
		}
	}
	FDateTime::ParseIso8601(*Text, Date);

	FTimespan Span;
	if (FTimespan::Parse(Text, Span))
	{
		FTimespan Again;
		if (!FTimespan::Parse(Span.ToString(TEXT("%N%d.%h:%m:%s.%u")), Again) || Again.GetTicks() / 10 != Span.GetTicks() / 10)
		{
			std::abort();
		}
	}

	TArray<uint8> Decoded;
	if (FBase64::Decode(Text, Decoded))
	{
		TArray<uint8> Again;
		if (!FBase64::Decode(FBase64::Encode(Decoded), Again) || Again.Num() != Decoded.Num())
		{
			std::abort();
		}
	}

	FString Value;
	FParse::Value(*Text, TEXT("-ProjectDir="), Value);
	FParse::Param(*Text, TEXT("Log"));
	int32 Port = 0;
	FParse::Value(*Text, TEXT("Port="), Port);

	// The same bytes as an INI file.
	static const std::string Path = "/tmp/VeskMiscParseFuzz-" + std::to_string(getpid()) + ".ini";
	const FString IniPath(Path.c_str());
	if (FFileHelper::SaveArrayToFile(Data, int64(Size), *IniPath))
	{
		FConfigCacheIni Config;
		TArray<FString> Section;
		Config.GetSection(TEXT("Section"), Section, IniPath);
		Config.GetString(TEXT("Section"), TEXT("Key"), Value, IniPath);
		unlink(Path.c_str());
	}
	return 0;
}
