/*
 * Keeps the program's settings in one shared object, the class default object, and moves its
 * config properties to and from an ini file of their own. LoadSettings and SaveSettings agree on
 * the file through GetSettingsFilename.
 */
#include "Settings/ZARUSettings.h"
#include "Misc/Paths.h"
#include "Misc/ConfigCacheIni.h"
#include "Game/ZARUWriteFailure.h"
#include "Containers/StringConv.h"

#include <sys/stat.h>

UZARUSettings::UZARUSettings()
{
	// These values stand for whatever the ini file leaves out, since loading overwrites just the
	// keys it finds.
	bPlaySpeaking = true;
	bLongTextStatement = false;
	Mode = EVeskGPTMode::TEXT_DAVINCI_003;
	GPTImageSizeType = EVeskChatGPTImageSizeType::IMG_256x256;
	Teller = TEXT("zhimiao_emo");
	RegistrationPageURL = TEXT("http://127.0.0.1:11280/register");
}

FString UZARUSettings::GetSettingsFilename()
{
	return FPaths::ProjectConfigDir() + TEXT("Default") + TEXT("ZARUSettings") + TEXT(".ini");
}

void UZARUSettings::SaveSettings()
{
	const FString Filename = GetSettingsFilename();
	SaveConfig(CPF_Config, *Filename, GConfig);
	// The file holds the chat service key: readable by its owner only.
	::chmod(TCHAR_TO_UTF8(*Filename), S_IRUSR | S_IWUSR);
	// SaveConfig says nothing of the write itself; the cache's flush does.
	if (!GConfig->Flush(false, Filename))
	{
		ZARUWriteFailure::Report(nullptr, TEXT("the settings"), Filename);
	}
}

void UZARUSettings::LoadSettings()
{
	LoadConfig(GetClass(), *GetSettingsFilename(), UE::LCPF_None, nullptr);
}

UZARUSettings* GetZARUSettings()
{
	// Every caller gets the same object, so a change made through it is seen by the others at
	// once.
	return GetMutableDefault<UZARUSettings>();
}

IMPLEMENT_VESK_CLASS(UZARUSettings, "/Script/ZARU")
{
	VESK_CONFIG("ZARUSettings");
	// CPF_Config puts a property into SaveConfig and LoadConfig; without it the value would last
	// for one run.
	VESK_PROPERTY(OpenAIKey, CPF_Config | CPF_Edit);
	VESK_PROPERTY(bPlaySpeaking, CPF_Config | CPF_Edit);
	VESK_PROPERTY(bLongTextStatement, CPF_Config | CPF_Edit);
	VESK_PROPERTY(Mode, CPF_Config | CPF_Edit);
	VESK_PROPERTY(GPTImageSizeType, CPF_Config | CPF_Edit);
	VESK_PROPERTY(Teller, CPF_Config | CPF_Edit);
	VESK_PROPERTY(LocalServerPort, CPF_Config | CPF_Edit);
	VESK_PROPERTY(RegistrationPageURL, CPF_Config | CPF_Edit);
	VESK_PROPERTY(AnswerWaitSeconds, CPF_Config | CPF_Edit);
}
