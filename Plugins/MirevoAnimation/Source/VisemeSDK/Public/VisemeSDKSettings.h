// The vendor service's address, access token and time-outs, from the
// project's game configuration (Config/DefaultGame.ini, section
// "/Script/VisemeSDK.VisemeSDKSettings"). Only the class default object is used.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

UCLASS(config = Game, defaultconfig)
class UVisemeSDKSettings : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UVisemeSDKSettings, UObject)

public:
	UVisemeSDKSettings();

	// Version name of the plugin; empty while no plugin manager knows it.
	FString GetPluginVersion();

	// Base of every request URL. The default is the local cloud's vendor
	// service; any other address must be https (plain http only to loopback).
	UPROPERTY(Config, EditAnywhere) FString APIURL;
	// Sent as "Authorization". When empty, the requests manager fetches a
	// guest token into it; a guest token lives in memory only and is never
	// written to a config file.
	UPROPERTY(Config, EditAnywhere) FString APIToken;
	UPROPERTY(Config, EditAnywhere) float ATLRequestTimeoutSeconds = 60.f;
	UPROPERTY(Config, EditAnywhere) float TTSRequestTimeoutSeconds = 60.f;
	UPROPERTY(Config, EditAnywhere) float ChatRequestTimeoutSeconds = 60.f;
	UPROPERTY(Config, EditAnywhere) float ComboRequestTimeoutSeconds = 60.f;

	// True while APIToken holds a guest token fetched in this run (not a
	// configured one); such a token is dropped when the service refuses it.
	bool bAPITokenIsGuest = false;

	// The compiled-in base address.
	static const TCHAR* DefaultAPIURL();
	// https anywhere, http only to 127.0.0.0/8, localhost or [::1].
	static bool IsAllowedAPIURL(const FString& URL);
	// APIURL and Path joined by one "/" (none added when APIURL is empty or
	// already ends with "/" or "\").
	static FString JoinURL(const FString& Base, const FString& Path);

private:
	FString PluginVersion;
};
