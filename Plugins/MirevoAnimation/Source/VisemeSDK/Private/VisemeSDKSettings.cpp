#include "VisemeSDKSettings.h"

#include "UObject/Class.h"

IMPLEMENT_VESK_CLASS(UVisemeSDKSettings, "/Script/VisemeSDK")
{
	VESK_CONFIG("Game");
	VESK_PROPERTY(APIURL, CPF_Config | CPF_Edit);
	VESK_PROPERTY(APIToken, CPF_Config | CPF_Edit);
	VESK_PROPERTY(ATLRequestTimeoutSeconds, CPF_Config | CPF_Edit);
	VESK_PROPERTY(TTSRequestTimeoutSeconds, CPF_Config | CPF_Edit);
	VESK_PROPERTY(ChatRequestTimeoutSeconds, CPF_Config | CPF_Edit);
	VESK_PROPERTY(ComboRequestTimeoutSeconds, CPF_Config | CPF_Edit);
}

UVisemeSDKSettings::UVisemeSDKSettings()
	: APIURL(DefaultAPIURL())
{
	// The default object loads the configured values after construction.
}

const TCHAR* UVisemeSDKSettings::DefaultAPIURL()
{
	return TEXT("http://127.0.0.1:18240/");
}

FString UVisemeSDKSettings::GetPluginVersion()
{
	// No plugin manager runs in these programs: nothing can name the version,
	// so it stays empty and is asked for again next time.
	return PluginVersion;
}

bool UVisemeSDKSettings::IsAllowedAPIURL(const FString& URL)
{
	if (URL.StartsWith(TEXT("https://")))
	{
		return URL.Len() > 8;
	}
	const FString Prefix = TEXT("http://");
	if (!URL.StartsWith(Prefix))
	{
		return false;
	}
	// The host ends at the first "/", "?" or "#"; a port follows a ":".
	FString Authority = URL.RightChop(Prefix.Len());
	for (const TCHAR* End : {TEXT("/"), TEXT("?"), TEXT("#")})
	{
		const int32 At = Authority.Find(End);
		if (At != INDEX_NONE)
		{
			Authority = Authority.Left(At);
		}
	}
	if (Authority.Contains(TEXT("@")))
	{
		return false; // user information could hide the real host
	}
	FString Host = Authority;
	if (Host.StartsWith(TEXT("[")))
	{
		const int32 Close = Host.Find(TEXT("]"));
		return Close != INDEX_NONE && Host.Mid(1, Close - 1) == TEXT("::1");
	}
	const int32 Colon = Host.Find(TEXT(":"));
	if (Colon != INDEX_NONE)
	{
		Host = Host.Left(Colon);
	}
	if (Host == TEXT("localhost"))
	{
		return true;
	}
	// 127.x.y.z in dotted decimal.
	TArray<FString> Parts;
	Host.ParseIntoArray(Parts, TEXT("."), false);
	if (Parts.Num() != 4 || Parts[0] != TEXT("127"))
	{
		return false;
	}
	for (const FString& Part : Parts)
	{
		if (Part.IsEmpty() || Part.Len() > 3)
		{
			return false;
		}
		for (int32 i = 0; i < Part.Len(); ++i)
		{
			if (Part[i] < TEXT('0') || Part[i] > TEXT('9'))
			{
				return false;
			}
		}
		if (FCString::Atoi(*Part) > 255)
		{
			return false;
		}
	}
	return true;
}

FString UVisemeSDKSettings::JoinURL(const FString& Base, const FString& Path)
{
	if (Base.IsEmpty() || Base.EndsWith(TEXT("/")) || Base.EndsWith(TEXT("\\")))
	{
		return Base + Path;
	}
	return Base + TEXT("/") + Path;
}
