/*
 * Turns the user record into one condensed JSON object and back. Both directions spell the same
 * six keys by hand, so a key renamed in one must be renamed in the other, or that field comes back
 * empty. The writer emits UserID as an integer, while the reader takes it as a double and narrows
 * it itself.
 */
#include "ServerCommon.h"

#include "Dom/JsonObject.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

#include <cmath>

namespace ServerCommon
{
	void UserDataToJson(const FServerUserData& In, FString& Out)
	{
		TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out);
		Writer->WriteObjectStart();
		Writer->WriteValue(TEXT("Email"), In.Email);
		Writer->WriteValue(TEXT("UserID"), In.UserID);
		Writer->WriteValue(TEXT("Name"), In.Name);
		Writer->WriteValue(TEXT("URL"), In.URL);
		Writer->WriteValue(TEXT("UserLogin"), In.UserLogin);
		Writer->WriteValue(TEXT("CRC"), In.CRC);
		Writer->WriteObjectEnd();
		Writer->Close();
	}

	void JsonToUserData(const FString& Json, FServerUserData& Out)
	{
		TSharedPtr<FJsonObject> Object;
		if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Json), Object) || !Object.IsValid())
		{
			return;
		}
		double Number = 0.0;
		Object->TryGetNumberField(TEXT("UserID"), Number);
		// Truncated toward zero; values outside int32 saturate.
		Number = std::trunc(Number);
		// The range is tested before the cast, since casting an out-of-range double to int32 is
		// undefined: 3e9 gives MAX_int32, -3e9 gives MIN_int32. NaN fails both comparisons, so it
		// is caught first and gives 0.
		Out.UserID = std::isnan(Number) ? 0 : (Number >= 2147483647.0 ? MAX_int32 : (Number <= -2147483648.0 ? MIN_int32 : (int32)Number));
		Out.Email = Object->GetStringField(TEXT("Email"));
		Out.Name = Object->GetStringField(TEXT("Name"));
		Out.URL = Object->GetStringField(TEXT("URL"));
		Out.UserLogin = Object->GetStringField(TEXT("UserLogin"));
		Out.CRC = Object->GetStringField(TEXT("CRC"));
	}
}
