// Any bytes as a save-game slot file: the reader names its class, and every
// property is read into fields of every kind the chat history and the other
// save objects use. A slot that reads is written again and reads back to the
// same file, so nothing read is lost on the next save.
#include "CoreMinimal.h"
#include "Containers/StringConv.h"
#include "GameFramework/SaveGame.h"
#include "Kismet/GameplayStatics.h"
#include "Logging/LogSinks.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "UObject/UObjectGlobals.h"
#include "VeskFuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>

UENUM()
enum class EFuzzSaveMood : uint8
{
	Calm,
	Busy = 4
};
VESK_ENUM(EFuzzSaveMood, Calm, Busy)

// The shape of one line of a conversation.
USTRUCT()
struct FFuzzSaveLine
{
	VESK_STRUCT(FFuzzSaveLine)
	int32 ID = -1;
	FString Name;
	FText SlotName;
	TArray<FString> Paths;
	TArray<UObject*> Transient;
};

UCLASS()
class UFuzzSaveGame : public USaveGame
{
	GENERATED_BODY()
	VESK_CLASS(UFuzzSaveGame, USaveGame)

public:
	bool bFlag = false;
	int8 I8 = 0;
	uint16 U16 = 0;
	int64 I64 = 0;
	uint64 U64 = 0;
	float F = 0.f;
	double D = 0.0;
	FName Name;
	EFuzzSaveMood Mood = EFuzzSaveMood::Calm;
	TArray<FFuzzSaveLine> Lines;
	TMap<FString, int32> Scores;
	TMap<int32, FFuzzSaveLine> ByNumber;
	UObject* Object = nullptr;
	TSubclassOf<UObject> Class;
	TWeakObjectPtr<UObject> Weak;
	TSoftObjectPtr<UObject> Soft;
	int32 NotSaved = 0;
};

IMPLEMENT_VESK_STRUCT(FFuzzSaveLine, "/Script/EngineFuzz")
{
	VESK_PROPERTY(ID, CPF_SaveGame);
	VESK_PROPERTY(Name, CPF_SaveGame);
	VESK_PROPERTY(SlotName, CPF_SaveGame);
	VESK_PROPERTY(Paths);
	VESK_PROPERTY(Transient, CPF_Transient);
}

IMPLEMENT_VESK_CLASS(UFuzzSaveGame, "/Script/EngineFuzz")
{
	VESK_PROPERTY(bFlag);
	VESK_PROPERTY(I8);
	VESK_PROPERTY(U16);
	VESK_PROPERTY(I64);
	VESK_PROPERTY(U64);
	VESK_PROPERTY(F);
	VESK_PROPERTY(D);
	VESK_PROPERTY(Name);
	VESK_PROPERTY(Mood);
	VESK_PROPERTY(Lines);
	VESK_PROPERTY(Scores);
	VESK_PROPERTY(ByNumber);
	VESK_PROPERTY(Object);
	VESK_PROPERTY(Class);
	VESK_PROPERTY(Weak);
	VESK_PROPERTY(Soft);
	VESK_PROPERTY(NotSaved, CPF_Transient);
}

namespace
{
	// A project folder of its own with no content.
	struct FFuzzProject
	{
		FVeskFuzzTempFolder Folder{"vesk-savegame-fuzz", {"Saved/SaveGames", "Content"}};
		FFuzzProject()
		{
			FPaths::SetProjectDirForTesting(VeskUtf8ToString(Folder.Dir + "/"));
			FVeskLogSinks::SetConsoleEnabled(false);
		}
	};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static FFuzzProject Project;
	TArray<uint8> Bytes;
	Bytes.Append(Data, (int32)Size);
	const FString Path = UGameplayStatics::VeskGetSaveGamePath(TEXT("Fuzz"));
	VeskFuzzCheck(FFileHelper::SaveArrayToFile(Bytes, *Path));
	if (USaveGame* Loaded = UGameplayStatics::LoadGameFromSlot(TEXT("Fuzz"), 0))
	{
		VeskFuzzCheck(UGameplayStatics::SaveGameToSlot(Loaded, TEXT("Again"), 0));
		FString First;
		VeskFuzzCheck(FFileHelper::LoadFileToString(First, *UGameplayStatics::VeskGetSaveGamePath(TEXT("Again"))));
		USaveGame* Again = UGameplayStatics::LoadGameFromSlot(TEXT("Again"), 0);
		VeskFuzzCheck(Again != nullptr && Again->GetClass() == Loaded->GetClass());
		VeskFuzzCheck(UGameplayStatics::SaveGameToSlot(Again, TEXT("Again"), 0));
		FString Second;
		VeskFuzzCheck(FFileHelper::LoadFileToString(Second, *UGameplayStatics::VeskGetSaveGamePath(TEXT("Again"))));
		VeskFuzzCheck(First == Second);
	}
	CollectGarbage();
	return 0;
}
