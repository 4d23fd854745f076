// Any text as a settings file, read the way the settings classes read theirs:
// the INI reader takes it into the config cache and every config property of
// a class with every field kind the settings use reads its key. What reads
// is written to a new file and reads back to the same values.
#include "CoreUObject.h"
#include "Containers/StringConv.h"
#include "Logging/LogSinks.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"
#include "UObject/PropertyText.h"
#include "VeskFuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

UENUM()
enum class EFuzzSettingsMode : uint8
{
	TEXT_A,
	GPT_B = 2,
	IMG_C
};
VESK_ENUM(EFuzzSettingsMode, TEXT_A, GPT_B, IMG_C)

UCLASS(config = FuzzSettings)
class UFuzzSettings : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UFuzzSettings, UObject)

public:
	FString Key;
	bool bFlag = true;
	EFuzzSettingsMode Mode = EFuzzSettingsMode::TEXT_A;
	int32 Port = 10000;
	uint16 Small = 0;
	int64 Stamp = 0;
	float Seconds = 30.0f;
	double Ratio = 0.5;
	FName Name;
	FText Text;
	TArray<FString> Lines;
	TArray<int32> Numbers;
	TMap<FString, int32> Map;
	int32 NotConfig = 0;
};

IMPLEMENT_VESK_CLASS(UFuzzSettings, "/Script/CoreUObjectFuzz")
{
	VESK_CONFIG("FuzzSettings");
	VESK_PROPERTY(Key, CPF_Config);
	VESK_PROPERTY(bFlag, CPF_Config);
	VESK_PROPERTY(Mode, CPF_Config);
	VESK_PROPERTY(Port, CPF_Config);
	VESK_PROPERTY(Small, CPF_Config);
	VESK_PROPERTY(Stamp, CPF_Config);
	VESK_PROPERTY(Seconds, CPF_Config);
	VESK_PROPERTY(Ratio, CPF_Config);
	VESK_PROPERTY(Name, CPF_Config);
	VESK_PROPERTY(Text, CPF_Config);
	VESK_PROPERTY(Lines, CPF_Config);
	VESK_PROPERTY(Numbers, CPF_Config);
	VESK_PROPERTY(Map, CPF_Config);
	VESK_PROPERTY(NotConfig);
}

namespace
{
	// A project folder of its own, so no default object reads the repository's settings.
	struct FFuzzProject
	{
		FVeskFuzzTempFolder Folder{"vesk-config-settings-fuzz", {"Config"}};
		FString Input = VeskUtf8ToString(Folder.Dir + "/Config/Input.ini");
		FString Output = VeskUtf8ToString(Folder.Dir + "/Config/Output.ini");
		FFuzzProject()
		{
			FPaths::SetProjectDirForTesting(VeskUtf8ToString(Folder.Dir + "/"));
			FVeskLogSinks::SetConsoleEnabled(false);
		}
	};

	FString ConfigText(UFuzzSettings* Settings)
	{
		FString All;
		for (const FVeskField* Field : Settings->GetClass()->GetFields())
		{
			if (Field->HasAnyPropertyFlags(CPF_Config))
			{
				FString Text;
				VeskExportText(Field->Type, Settings->GetClass()->ContainerPtrToValuePtr(*Field, static_cast<const void*>(Settings)), Text);
				All += Field->GetName() + TEXT("=") + Text + TEXT("\n");
			}
		}
		return All;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static FFuzzProject Project;
	if (FILE* File = std::fopen(VeskStringToUtf8(Project.Input).c_str(), "wb"))
	{
		std::fwrite(Data, 1, Size, File);
		std::fclose(File);
	}
	std::remove(VeskStringToUtf8(Project.Output).c_str());
	GConfig->UnloadFile(Project.Output);
	VeskFuzzCheck(GConfig->LoadFile(Project.Input));

	// The typed reads other settings make of their keys, over every key of
	// the file's sections that the settings of this system use.
	for (const TCHAR* Section : {TEXT("/Script/CoreUObjectFuzz.FuzzSettings"), TEXT("NlsSection"), TEXT("NlsUserConfig")})
	{
		TArray<FString> Pairs;
		GConfig->GetSection(Section, Pairs, Project.Input);
		for (const FString& Pair : Pairs)
		{
			FString Key;
			FString Value;
			if (!Pair.Split(TEXT("="), &Key, &Value))
			{
				continue;
			}
			int32 Int = 0;
			int64 Int64 = 0;
			float Float = 0.f;
			double Double = 0.0;
			bool bBool = false;
			TArray<FString> Values;
			VeskFuzzCheck(GConfig->GetInt(Section, *Key, Int, Project.Input) && GConfig->GetInt64(Section, *Key, Int64, Project.Input) &&
				GConfig->GetFloat(Section, *Key, Float, Project.Input) && GConfig->GetDouble(Section, *Key, Double, Project.Input) &&
				GConfig->GetBool(Section, *Key, bBool, Project.Input) && GConfig->GetArray(Section, *Key, Values, Project.Input) > 0);
		}
	}

	// Fixed names: the name table keeps every name it was given.
	UFuzzSettings* Read = NewObject<UFuzzSettings>(GetTransientPackage(), FName(TEXT("FuzzRead")));
	Read->LoadConfig(nullptr, *Project.Input);
	Read->SaveConfig(CPF_Config, *Project.Output, GConfig, false);
	VeskFuzzCheck(GConfig->Flush(false, Project.Output));
	VeskFuzzCheck(GConfig->LoadFile(Project.Output));
	UFuzzSettings* Again = NewObject<UFuzzSettings>(GetTransientPackage(), FName(TEXT("FuzzAgain")));
	Again->LoadConfig(nullptr, *Project.Output);
	VeskFuzzCheck(ConfigText(Read) == ConfigText(Again));

	GConfig->UnloadFile(Project.Input);
	GConfig->UnloadFile(Project.Output);
	CollectGarbage();
	return 0;
}
