// A JSON object of the document model: named values in insertion order.
//
// Keys are FString map keys and therefore match without regard to ASCII case;
// setting a key that is already present replaces its value (a reader that meets
// a key twice keeps the later value).
//
// Accessors, by family:
//   TryGet...Field  convert by the rules of FJsonValue (a number read as text
//                   gives its text, a numeric text reads as a number, ...);
//                   false when the key is absent or the value does not convert,
//                   and then the target is left exactly as it was.
//   Get...Field     the same conversions; an absent key logs Warning
//                   "Field %s was not found.", a value of the wrong kind logs
//                   through FJsonValue::As*, and both give the default (empty
//                   text, 0, false, no elements, a new empty object).
//   GetIntegerField truncates the number toward zero (saturating to int32).
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonValue.h"

class JSON_API FJsonObject
{
public:
	TMap<FString, TSharedPtr<FJsonValue>> Values;

	// The value under FieldName when it exists and is of kind JsonType
	// (EJson::None takes any kind); otherwise logs a Warning and returns a
	// null value, never a null pointer.
	template <EJson JsonType>
	TSharedPtr<FJsonValue> GetField(const FString& FieldName) const
	{
		const TSharedPtr<FJsonValue>* Field = Values.Find(FieldName);
		if (Field != nullptr && Field->IsValid())
		{
			if (JsonType == EJson::None || (*Field)->Type == JsonType)
			{
				return *Field;
			}
			LogWrongType(FieldName);
		}
		else
		{
			LogMissing(FieldName);
		}
		return MakeShared<FJsonValueNull>();
	}

	// The value under FieldName, or a null pointer; never logs.
	TSharedPtr<FJsonValue> TryGetField(const FString& FieldName) const;

	bool HasField(const FString& FieldName) const;

	template <EJson JsonType>
	bool HasTypedField(const FString& FieldName) const
	{
		const TSharedPtr<FJsonValue>* Field = Values.Find(FieldName);
		return Field != nullptr && Field->IsValid() && (*Field)->Type == JsonType;
	}

	void SetField(const FString& FieldName, const TSharedPtr<FJsonValue>& Value);
	void RemoveField(const FString& FieldName);

	double GetNumberField(const FString& FieldName) const;
	int32 GetIntegerField(const FString& FieldName) const;
	bool TryGetNumberField(const FString& FieldName, double& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, float& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, int8& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, int16& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, int32& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, int64& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, uint8& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, uint16& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, uint32& OutNumber) const;
	bool TryGetNumberField(const FString& FieldName, uint64& OutNumber) const;
	void SetNumberField(const FString& FieldName, double Number);

	FString GetStringField(const FString& FieldName) const;
	bool TryGetStringField(const FString& FieldName, FString& OutString) const;
	// True when the value is an array whose every element reads as text; the
	// array is then replaced by those texts. Otherwise it is left unchanged.
	bool TryGetStringArrayField(const FString& FieldName, TArray<FString>& OutArray) const;
	void SetStringField(const FString& FieldName, const FString& StringValue);

	bool GetBoolField(const FString& FieldName) const;
	bool TryGetBoolField(const FString& FieldName, bool& OutBool) const;
	void SetBoolField(const FString& FieldName, bool InValue);

	const TArray<TSharedPtr<FJsonValue>>& GetArrayField(const FString& FieldName) const;
	bool TryGetArrayField(const FString& FieldName, const TArray<TSharedPtr<FJsonValue>>*& OutArray) const;
	void SetArrayField(const FString& FieldName, const TArray<TSharedPtr<FJsonValue>>& Array);

	TSharedPtr<FJsonObject> GetObjectField(const FString& FieldName) const;
	bool TryGetObjectField(const FString& FieldName, const TSharedPtr<FJsonObject>*& OutObject) const;
	void SetObjectField(const FString& FieldName, const TSharedPtr<FJsonObject>& JsonObject);

private:
	static void LogMissing(const FString& FieldName);
	static void LogWrongType(const FString& FieldName);

	template <typename T>
	bool TryGetNumberFieldAs(const FString& FieldName, T& OutNumber) const;
};
