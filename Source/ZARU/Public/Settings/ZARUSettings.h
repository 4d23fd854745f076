#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "VeskChatGPTType.h"

// The client's user settings, kept in Config/DefaultZARUSettings.ini of the
// project folder, section [/Script/ZARU.ZARUSettings].
UCLASS(config = ZARUSettings)
class UZARUSettings : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UZARUSettings, UObject)

public:
	UZARUSettings();

	UPROPERTY(EditAnywhere, config) FString OpenAIKey;
	UPROPERTY(EditAnywhere, config) bool bPlaySpeaking = true;
	UPROPERTY(EditAnywhere, config) bool bLongTextStatement = false;
	UPROPERTY(EditAnywhere, config) EVeskGPTMode Mode = EVeskGPTMode::TEXT_DAVINCI_003;
	UPROPERTY(EditAnywhere, config) EVeskChatGPTImageSizeType GPTImageSizeType = EVeskChatGPTImageSizeType::IMG_256x256;
	UPROPERTY(EditAnywhere, config) FString Teller;
	// First UDP port tried for the local server.
	UPROPERTY(EditAnywhere, config) int32 LocalServerPort = 10000;
	// The page where new accounts are made, opened in the system browser by
	// the login form; only an http or https address is opened.
	UPROPERTY(EditAnywhere, config) FString RegistrationPageURL;
	// Seconds the chat screen waits for the next piece of an answer before it
	// ends the request with a message (below 1: 1).
	UPROPERTY(EditAnywhere, config) float AnswerWaitSeconds = 30.0f;

	// Every config property into the settings file (made when missing).
	virtual void SaveSettings();
	// The keys the settings file has; the others keep their values.
	virtual void LoadSettings();

	// Config/Default<ConfigName>.ini of the project folder.
	static FString GetSettingsFilename();
};

// The class default object, which every reader of the settings uses.
UZARUSettings* GetZARUSettings();
