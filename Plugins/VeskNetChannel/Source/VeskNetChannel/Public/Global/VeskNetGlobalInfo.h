// The process-wide net configuration, loaded from VeskNetConfig.ini.
#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"
#include "UObject/Class.h"

USTRUCT()
struct VESKNETCHANNEL_API FVeskConfigInfo
{
	GENERATED_BODY()
	VESK_STRUCT(FVeskConfigInfo)

	FString Version = TEXT("1.0.1");
	FString URL = TEXT("127.0.0.1");
	int32 Port = 11223;
	int32 RecvDataNumber = 10240;
	int32 SendDataNumber = 1024;
	int32 MaxConnections = 2000;
	int32 MaxChannels = 5;
	int32 RepackagingFrequency = 2000;
	bool bAsynchronous = false;
	bool bPrintHeartBeat = false;
	bool bSlidingWindow = true;
	bool bRepackaging = true;
	bool bShowCompletePackProtocolInfo = false;
	bool bShowSendDebug = false;
	float RepackagingTime = 3.0f;
	float OutTimeLink = 360.0f;
	float HeartBeatTimeTnterval = 30.0f;
	FString PublicIP = TEXT("127.0.0.1");
	FString SecretKey;
};

class VESKNETCHANNEL_API FVeskNetGlobalInfo
{
public:
	static FVeskNetGlobalInfo* Get();
	static void Destroy();

	FVeskConfigInfo& GetInfo() { return ConfigInfo; }

	// Loads the file at Path, or writes it with the current values when it is
	// missing or empty, then rebuilds the key bytes.
	void Init(const FString& Path);

	// Empties the key bytes and, with a SecretKey, fills them with its stream form.
	void BuildKeyBytes();

	const TArray<uint8>& GetKeyBytes() const { return KeyBytes; }
	bool HasKey() const { return KeyBytes.Num() > 0; }
	// XOR of every key byte: one XOR with it equals the whole scrambling.
	uint8 GetCombinedKey() const { return CombinedKey; }

	FVeskConfigInfo ConfigInfo;
	TArray<uint8> KeyBytes;

private:
	uint8 CombinedKey = 0;
};
