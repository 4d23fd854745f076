// Config values are text a user can edit: reading any text into a struct of
// every kind must stay inside its memory, and what reads back out must read in
// again to the same text.
#include "CoreUObject.h"
#include "UObject/PropertyText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

UENUM()
enum class EFuzzMode : uint8
{
	A,
	B = 3
};
VESK_ENUM(EFuzzMode, A, B)

USTRUCT()
struct FFuzzInner
{
	VESK_STRUCT(FFuzzInner)
	FString S;
	TArray<int32> Numbers;
};

USTRUCT()
struct FFuzzRecord
{
	VESK_STRUCT(FFuzzRecord)
	bool bFlag = false;
	int8 I8 = 0;
	uint64 U64 = 0;
	double D = 0.0;
	FName Name;
	FText Text;
	EFuzzMode Mode = EFuzzMode::A;
	FFuzzInner Inner;
	TArray<FFuzzInner> Inners;
	TMap<FString, int32> Map;
	TSubclassOf<UObject> Class;
	UObject* Object = nullptr;
	TSoftObjectPtr<UObject> Soft;
};

IMPLEMENT_VESK_STRUCT(FFuzzInner, "/Script/CoreUObjectFuzz")
{
	VESK_PROPERTY(S);
	VESK_PROPERTY(Numbers);
}

IMPLEMENT_VESK_STRUCT(FFuzzRecord, "/Script/CoreUObjectFuzz")
{
	VESK_PROPERTY(bFlag);
	VESK_PROPERTY(I8);
	VESK_PROPERTY(U64);
	VESK_PROPERTY(D);
	VESK_PROPERTY(Name);
	VESK_PROPERTY(Text);
	VESK_PROPERTY(Mode);
	VESK_PROPERTY(Inner);
	VESK_PROPERTY(Inners);
	VESK_PROPERTY(Map);
	VESK_PROPERTY(Class);
	VESK_PROPERTY(Object);
	VESK_PROPERTY(Soft);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const FString Input = VeskUtf8ToString(std::string_view(reinterpret_cast<const char*>(Data), Size));
	const FVeskType* Type = VeskTypeOf<FFuzzRecord>();
	FFuzzRecord Record;
	if (!VeskImportText(Type, Input, &Record))
	{
		return 0;
	}
	FString First;
	VeskExportText(Type, &Record, First);
	FFuzzRecord Again;
	if (!VeskImportText(Type, First, &Again))
	{
		std::abort();
	}
	FString Second;
	VeskExportText(Type, &Again, Second);
	if (!(First.Equals(Second, ESearchCase::CaseSensitive)))
	{
		std::abort();
	}
	return 0;
}
