/*
 * Gives typed access to the named values of a JSON object. Reads look the key up in Values and
 * leave conversion to the FJsonValue found there: the Get functions go through GetField, which
 * logs and substitutes a null value, while the TryGet functions report failure by their result.
 * Setters wrap the argument in the matching value kind and add it to the same map. Array and
 * object reads can hand out references or pointers into stored values, so these depend on the
 * value staying alive.
 */
#include "Dom/JsonObject.h"

#include <cmath>
#include <limits>

// GetField calls this both for an absent key and for a key whose stored pointer is null.
void FJsonObject::LogMissing(const FString& FieldName)
{
	UE_LOG(LogJson, Warning, TEXT("Field %s was not found."), *FieldName);
}

// Reached when GetField is asked for a specific kind; with EJson::None no kind counts as wrong.
void FJsonObject::LogWrongType(const FString& FieldName)
{
	UE_LOG(LogJson, Warning, TEXT("Field %s is of the wrong type."), *FieldName);
}

TSharedPtr<FJsonValue> FJsonObject::TryGetField(const FString& FieldName) const
{
	const TSharedPtr<FJsonValue>* Field = Values.Find(FieldName);
	// The result can be null in two ways: the key is absent, or a null pointer was stored under
	// it. Callers test IsValid and need not tell these apart.
	return Field != nullptr ? *Field : TSharedPtr<FJsonValue>();
}

bool FJsonObject::HasField(const FString& FieldName) const
{
	const TSharedPtr<FJsonValue>* Field = Values.Find(FieldName);
	// A JSON null counts as present, since it is a real FJsonValueNull; a stored null pointer does
	// not.
	return Field != nullptr && Field->IsValid();
}

void FJsonObject::SetField(const FString& FieldName, const TSharedPtr<FJsonValue>& Value)
{
	// The pointer is stored unchecked. After storing a null pointer the key occupies a map entry,
	// yet HasField returns false and GetField logs it as missing.
	Values.Add(FieldName, Value);
}

void FJsonObject::RemoveField(const FString& FieldName)
{
	Values.Remove(FieldName);
}

// Numbers

double FJsonObject::GetNumberField(const FString& FieldName) const
{
	// GetField returns a null value, not a null pointer, when the lookup fails, so the result can
	// be dereferenced without a test.
	return GetField<EJson::None>(FieldName)->AsNumber();
}

int32 FJsonObject::GetIntegerField(const FString& FieldName) const
{
	const double Number = GetNumberField(FieldName);
	// NaN must be caught first: it would fail both range tests below and reach the cast, which is
	// undefined for it.
	if (std::isnan(Number))
	{
		return 0;
	}
	if (Number <= static_cast<double>(std::numeric_limits<int32>::min()))
	{
		return std::numeric_limits<int32>::min();
	}
	if (Number >= static_cast<double>(std::numeric_limits<int32>::max()))
	{
		return std::numeric_limits<int32>::max();
	}
	// The cast drops the fraction, so 2.9 gives 2 and -2.9 gives -2. The int32 overload of
	// TryGetNumberField rounds a number value instead and would give 3 for 2.9.
	return static_cast<int32>(Number);
}

// The type of OutNumber selects the FJsonValue::TryGetNumber overload, and with it the range that
// is enforced.
template <typename T>
bool FJsonObject::TryGetNumberFieldAs(const FString& FieldName, T& OutNumber) const
{
	const TSharedPtr<FJsonValue> Field = TryGetField(FieldName);
	return Field.IsValid() && Field->TryGetNumber(OutNumber);
}

// These overloads instantiate the template, whose body is visible just here. A further numeric
// type needs an overload here and a matching FJsonValue::TryGetNumber.
bool FJsonObject::TryGetNumberField(const FString& FieldName, double& OutNumber) const { return TryGetNumberFieldAs(FieldName, OutNumber); }
bool FJsonObject::TryGetNumberField(const FString& FieldName, float& OutNumber) const { return TryGetNumberFieldAs(FieldName, OutNumber); }
bool FJsonObject::TryGetNumberField(const FString& FieldName, int8& OutNumber) const { return TryGetNumberFieldAs(FieldName, OutNumber); }
bool FJsonObject::TryGetNumberField(const FString& FieldName, int16& OutNumber) const { return TryGetNumberFieldAs(FieldName, OutNumber); }
bool FJsonObject::TryGetNumberField(const FString& FieldName, int32& OutNumber) const { return TryGetNumberFieldAs(FieldName, OutNumber); }
bool FJsonObject::TryGetNumberField(const FString& FieldName, int64& OutNumber) const { return TryGetNumberFieldAs(FieldName, OutNumber); }
bool FJsonObject::TryGetNumberField(const FString& FieldName, uint8& OutNumber) const { return TryGetNumberFieldAs(FieldName, OutNumber); }
bool FJsonObject::TryGetNumberField(const FString& FieldName, uint16& OutNumber) const { return TryGetNumberFieldAs(FieldName, OutNumber); }
bool FJsonObject::TryGetNumberField(const FString& FieldName, uint32& OutNumber) const { return TryGetNumberFieldAs(FieldName, OutNumber); }
bool FJsonObject::TryGetNumberField(const FString& FieldName, uint64& OutNumber) const { return TryGetNumberFieldAs(FieldName, OutNumber); }

void FJsonObject::SetNumberField(const FString& FieldName, double Number)
{
	Values.Add(FieldName, MakeShared<FJsonValueNumber>(Number));
}

// Strings

FString FJsonObject::GetStringField(const FString& FieldName) const
{
	return GetField<EJson::None>(FieldName)->AsString();
}

bool FJsonObject::TryGetStringField(const FString& FieldName, FString& OutString) const
{
	const TSharedPtr<FJsonValue> Field = TryGetField(FieldName);
	return Field.IsValid() && Field->TryGetString(OutString);
}

bool FJsonObject::TryGetStringArrayField(const FString& FieldName, TArray<FString>& OutArray) const
{
	const TSharedPtr<FJsonValue> Field = TryGetField(FieldName);
	const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
	if (!Field.IsValid() || !Field->TryGetArray(Array))
	{
		return false;
	}
	// Texts are collected aside and moved out at the end, so a failure at a late element leaves
	// OutArray untouched. An empty JSON array succeeds and empties OutArray.
	TArray<FString> Texts;
	Texts.Reserve(Array->Num());
	for (const TSharedPtr<FJsonValue>& Element : *Array)
	{
		FString Text;
		if (!Element.IsValid() || !Element->TryGetString(Text))
		{
			return false;
		}
		Texts.Add(MoveTemp(Text));
	}
	OutArray = MoveTemp(Texts);
	return true;
}

void FJsonObject::SetStringField(const FString& FieldName, const FString& StringValue)
{
	Values.Add(FieldName, MakeShared<FJsonValueString>(StringValue));
}

// Booleans

bool FJsonObject::GetBoolField(const FString& FieldName) const
{
	return GetField<EJson::None>(FieldName)->AsBool();
}

bool FJsonObject::TryGetBoolField(const FString& FieldName, bool& OutBool) const
{
	const TSharedPtr<FJsonValue> Field = TryGetField(FieldName);
	return Field.IsValid() && Field->TryGetBool(OutBool);
}

void FJsonObject::SetBoolField(const FString& FieldName, bool InValue)
{
	Values.Add(FieldName, MakeShared<FJsonValueBoolean>(InValue));
}

// Arrays

const TArray<TSharedPtr<FJsonValue>>& FJsonObject::GetArrayField(const FString& FieldName) const
{
	// The value stays alive in the map, so the reference into it outlives the
	// temporary pointer; a missing field gives the shared empty array.
	const TSharedPtr<FJsonValue>* Field = Values.Find(FieldName);
	if (Field != nullptr && Field->IsValid() && (*Field)->Type == EJson::Array)
	{
		return (*Field)->AsArray();
	}
	// Reached for a missing key, a null pointer or another kind. GetField logs the cause, and
	// AsArray on its null value returns a static array, so the reference does not point into the
	// temporary.
	return GetField<EJson::Array>(FieldName)->AsArray();
}

bool FJsonObject::TryGetArrayField(const FString& FieldName, const TArray<TSharedPtr<FJsonValue>>*& OutArray) const
{
	const TSharedPtr<FJsonValue>* Field = Values.Find(FieldName);
	// OutArray points into the stored value; it must not be used after that value is destroyed,
	// for instance by replacing or removing the field.
	return Field != nullptr && Field->IsValid() && (*Field)->TryGetArray(OutArray);
}

void FJsonObject::SetArrayField(const FString& FieldName, const TArray<TSharedPtr<FJsonValue>>& Array)
{
	Values.Add(FieldName, MakeShared<FJsonValueArray>(Array));
}

// Objects

TSharedPtr<FJsonObject> FJsonObject::GetObjectField(const FString& FieldName) const
{
	// On failure the caller gets a new empty object that is not attached to this one, so fields
	// set on it do not appear here.
	return GetField<EJson::Object>(FieldName)->AsObject();
}

bool FJsonObject::TryGetObjectField(const FString& FieldName, const TSharedPtr<FJsonObject>*& OutObject) const
{
	const TSharedPtr<FJsonValue>* Field = Values.Find(FieldName);
	// OutObject is the address of the shared pointer inside the stored value. Copy the shared
	// pointer itself to keep the object beyond the life of the field.
	return Field != nullptr && Field->IsValid() && (*Field)->TryGetObject(OutObject);
}

void FJsonObject::SetObjectField(const FString& FieldName, const TSharedPtr<FJsonObject>& JsonObject)
{
	// A null object is stored as JSON null, so the field has kind Null and HasField still finds
	// it.
	if (JsonObject.IsValid())
	{
		Values.Add(FieldName, MakeShared<FJsonValueObject>(JsonObject));
	}
	else
	{
		Values.Add(FieldName, MakeShared<FJsonValueNull>());
	}
}
