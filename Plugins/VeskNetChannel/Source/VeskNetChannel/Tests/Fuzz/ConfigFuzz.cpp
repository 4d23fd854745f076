// The configuration parser over any file content, written each run to one
// file in a temporary folder of the target's own (removed when it ends).
#include "Global/VeskNetGlobalInfo.h"
#include "Logging/LogSinks.h"
#include "VeskFuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static const FVeskFuzzTempFolder Folder("vesk-config-fuzz");
	static const std::string Path = Folder.Dir + "/VeskNetConfig.ini";
	FVeskLogSinks::SetConsoleEnabled(false);
	if (FILE* File = std::fopen(Path.c_str(), "wb"))
	{
		std::fwrite(Data, 1, Size, File);
		std::fclose(File);
	}
	FVeskNetGlobalInfo::Destroy();
	FString Wide;
	for (char C : Path)
	{
		Wide.AppendChar((TCHAR)C);
	}
	FVeskNetGlobalInfo::Get()->Init(Wide);
	const FVeskConfigInfo& Info = FVeskNetGlobalInfo::Get()->GetInfo();
	// Whatever was read stays inside the bounds the channel relies on.
	VeskFuzzCheck(Info.SendDataNumber >= 1 && Info.RecvDataNumber >= 128 && Info.MaxChannels >= 1 && Info.RepackagingTime > 0.0f);
	return 0;
}
