// Fuzz target of the JSON reader: any bytes, read as UTF-8 text and as raw
// UTF-16 code units, must parse or fail cleanly; whatever parses must write
// out in both layouts and read back to the same document.
#include "Json.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace
{
	void Check(const FString& Text)
	{
		TSharedPtr<FJsonValue> Value;
		if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Value))
		{
			return;
		}
		TSharedPtr<FJsonObject> Object;
		TArray<TSharedPtr<FJsonValue>> Array;
		const bool bObject = FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Object);
		const bool bArray = FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Array);
		if (bObject == bArray || bObject != (Value->Type == EJson::Object))
		{
			std::abort();
		}

		FString Condensed;
		FString Pretty;
		if (!FJsonSerializer::Serialize(Value, FString(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Condensed)) ||
			!FJsonSerializer::Serialize(Value, FString(), TJsonWriterFactory<>::Create(&Pretty)))
		{
			std::abort();
		}
		for (const FString* Written : {&Condensed, &Pretty})
		{
			TSharedPtr<FJsonValue> Again;
			if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(*Written), Again) || !FJsonValue::CompareEqual(*Value, *Again))
			{
				std::abort();
			}
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	Check(VeskUtf8ToString(std::string_view(reinterpret_cast<const char*>(Data), Size)));

	FString Units;
	for (size_t Index = 0; Index + 1 < Size; Index += 2)
	{
		Units.AppendChar(static_cast<TCHAR>(Data[Index] | (Data[Index + 1] << 8)));
	}
	Check(Units);
	return 0;
}
