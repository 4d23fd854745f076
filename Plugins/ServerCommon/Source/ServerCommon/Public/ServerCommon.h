// The login result and the record of the logged-in user, with its JSON form,
// as the account server and the client share them.
#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"
#include "UObject/Class.h"

UENUM()
enum class ELoginType : uint8
{
	LOGIN_DB_SERVER_ERROR = 0,
	LOGIN_SUCCESS = 1,
	LOGIN_ACCOUNT_WRONG = 2,
	LOGIN_WRONG_PASSWORD = 3,
	LOGIN_WRONG_SMSCODE = 4,
	LOGIN_SMSCODE_EXPIRED = 5,
	LOGIN_REPEAT = 6,
	LOGIN_ERROR = 7,
};
VESK_ENUM(ELoginType, LOGIN_DB_SERVER_ERROR, LOGIN_SUCCESS, LOGIN_ACCOUNT_WRONG, LOGIN_WRONG_PASSWORD, LOGIN_WRONG_SMSCODE, LOGIN_SMSCODE_EXPIRED, LOGIN_REPEAT, LOGIN_ERROR)

// UserID -1 after a login: the server found no user data.
struct SERVERCOMMON_API FServerUserData
{
	int32 UserID = 0;
	FString Name;
	FString Email;
	FString URL;
	FString UserLogin;
	FString CRC;
};

namespace ServerCommon
{
	// One condensed object, keys Email, UserID (a number), Name, URL, UserLogin, CRC.
	SERVERCOMMON_API void UserDataToJson(const FServerUserData& In, FString& Out);
	// Leaves Out unchanged unless Json is an object; missing keys give 0 or empty text.
	SERVERCOMMON_API void JsonToUserData(const FString& Json, FServerUserData& Out);
}
