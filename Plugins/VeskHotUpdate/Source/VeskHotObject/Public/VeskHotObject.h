// The records that describe a version of the client's downloadable content,
// and their JSON text: the server version file, the client version file
// (Saved/.Vesk/ClientVersion.con) and the discarded records handed to the
// outside installer.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

USTRUCT(BlueprintType)
struct FVeskVersionBase
{
	GENERATED_BODY()
	VESK_STRUCT(FVeskVersionBase)

	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Name;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Crc;
	// Carried by the record only: it has no JSON form.
	UPROPERTY(EditAnywhere, BlueprintReadWrite) bool bDiscard = false;
};

USTRUCT(BlueprintType)
struct FRemoteDataDescribe
{
	GENERATED_BODY()
	VESK_STRUCT(FRemoteDataDescribe)

	FRemoteDataDescribe();

	UPROPERTY(EditAnywhere, BlueprintReadWrite) int64 Len = 0;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Link;
	// A new random GUID (32 hexadecimal digits) per record, so a record read
	// without one never equals a client record.
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Crc;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) bool bDiscard = false;
	// JSON key "bMainVersion".
	UPROPERTY(EditAnywhere, BlueprintReadWrite) bool bMajorVersion = false;
	// "NONE" (any letter case): the content pak folder; else a folder relative
	// to the project folder.
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString InstallationPath;
};

USTRUCT(BlueprintType)
struct FVersionInfor : public FVeskVersionBase
{
	GENERATED_BODY()
	VESK_STRUCT(FVersionInfor, FVeskVersionBase)

	FVersionInfor() { Name = TEXT("1.0.0"); }

	UPROPERTY(EditAnywhere, BlueprintReadWrite) TArray<FRemoteDataDescribe> Content;
};

USTRUCT(BlueprintType)
struct FVersionList : public FVeskVersionBase
{
	GENERATED_BODY()
	VESK_STRUCT(FVersionList, FVeskVersionBase)

	UPROPERTY(EditAnywhere, BlueprintReadWrite) TArray<FString> Content;
};

// Readers append to Content and never clear the record first; they return
// false (the record unchanged) when the text is not a JSON object. Writers
// replace the output text with the condensed JSON.
bool JsonToVersionInfor(const FString& Json, FVersionInfor& OutVersion);
void VersionInforToJson(const FVersionInfor& Version, FString& OutJson);
void RemoteDataDescribeToJson(const FRemoteDataDescribe& Data, FString& OutJson);
bool JsonToRemoteDataDescribe(const FString& Json, FRemoteDataDescribe& OutData);
void VersionListToJson(const FVersionList& List, FString& OutJson);
bool JsonToVersionList(const FString& Json, FVersionList& OutList);
