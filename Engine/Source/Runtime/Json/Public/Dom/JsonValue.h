// JSON values of the document model.
//
// Conversions between kinds follow the engine's rules, which the readers of
// this code base rely on:
//
//   TryGetString   String: its text. Number: FString::SanitizeFloat form ("%f",
//                  trailing zeros and a bare point removed: 12 -> "12",
//                  12.5 -> "12.5", 1e-7 -> "0", -0 -> "0"). NumberString: its
//                  text as kept. Boolean: "true" / "false". Others: false.
//   TryGetNumber   Number: the value. Boolean: 1 or 0. String: only when the
//   (double)       text is numeric (FString::IsNumeric: optional sign, digits,
//                  at most one point, no exponent, not empty), then
//                  FCString::Atod of it. NumberString: when its whole text is
//                  one number.
//   TryGetNumber   the double form rounded half away from zero, accepted only
//   (integers)     when the double lies in the target's range
//                  (int32: [-2^31, 2^31-1], uint32: [0, 2^32-1], int64:
//                  [-2^63, 2^63), uint64: [0, 2^64), ...; NaN never).
//                  A String instead reads its leading decimal integer (leading
//                  blanks and a sign allowed; 0 when there is none; saturated
//                  to the target's range, a negative one giving 0 for unsigned
//                  targets) and always succeeds. A NumberString holding a plain
//                  integer reads it exactly (so 64-bit values survive).
//   TryGetNumber   the double narrowed to float.
//   (float)
//   TryGetBool     Boolean: the value. Number and NumberString: not zero.
//                  String: FString::ToBool ("true"/"yes"/"on" true,
//                  "false"/"no"/"off" false, any case, otherwise its leading
//                  integer is not zero).
//   TryGetArray / TryGetObject   only values of that kind (an object value
//                  without an object counts as none).
//
// Every Try* leaves its target unchanged when it returns false. As* are the
// same conversions but log an Error and give a default (empty text, 0, false,
// an empty array, a new empty object) on the wrong kind.
#pragma once

#include "CoreMinimal.h"
#include "JsonGlobals.h"
#include "Serialization/JsonTypes.h"

class FJsonObject;

class JSON_API FJsonValue
{
public:
	EJson Type = EJson::None;

	virtual ~FJsonValue() = default;

	virtual bool TryGetString(FString& OutString) const { return false; }
	virtual bool TryGetNumber(double& OutNumber) const { return false; }
	bool TryGetNumber(float& OutNumber) const;
	bool TryGetNumber(int8& OutNumber) const;
	bool TryGetNumber(int16& OutNumber) const;
	bool TryGetNumber(int32& OutNumber) const;
	bool TryGetNumber(int64& OutNumber) const;
	bool TryGetNumber(uint8& OutNumber) const;
	bool TryGetNumber(uint16& OutNumber) const;
	bool TryGetNumber(uint32& OutNumber) const;
	bool TryGetNumber(uint64& OutNumber) const;
	virtual bool TryGetBool(bool& OutBool) const { return false; }
	virtual bool TryGetArray(const TArray<TSharedPtr<FJsonValue>>*& OutArray) const { return false; }
	virtual bool TryGetObject(const TSharedPtr<FJsonObject>*& OutObject) const { return false; }

	FString AsString() const;
	double AsNumber() const;
	bool AsBool() const;
	const TArray<TSharedPtr<FJsonValue>>& AsArray() const;
	// By value: a value of another kind yields a fresh empty object, so no
	// caller can write into an object shared by others.
	TSharedPtr<FJsonObject> AsObject() const;

	bool IsNull() const { return Type == EJson::Null || Type == EJson::None; }

	// Deep equality: same kinds, numbers by value, texts case-sensitively,
	// arrays element by element, objects by key set and values (member order
	// does not count).
	static bool CompareEqual(const FJsonValue& Lhs, const FJsonValue& Rhs);

	// Name of the kind, as used in log lines ("String", "Number", ...).
	virtual FString GetType() const = 0;

protected:
	// Integer reads in one place; the kinds with their own integer rules
	// override these.
	virtual bool TryGetSignedInteger(int64 Min, int64 Max, int64& OutNumber) const;
	virtual bool TryGetUnsignedInteger(uint64 Max, uint64& OutNumber) const;

	void ErrorMessage(const TCHAR* InType) const;
};

class JSON_API FJsonValueString : public FJsonValue
{
public:
	explicit FJsonValueString(const FString& InString) : Value(InString) { Type = EJson::String; }
	explicit FJsonValueString(FString&& InString) : Value(MoveTemp(InString)) { Type = EJson::String; }

	using FJsonValue::TryGetNumber;
	bool TryGetString(FString& OutString) const override;
	bool TryGetNumber(double& OutNumber) const override;
	bool TryGetBool(bool& OutBool) const override;
	FString GetType() const override { return TEXT("String"); }

protected:
	bool TryGetSignedInteger(int64 Min, int64 Max, int64& OutNumber) const override;
	bool TryGetUnsignedInteger(uint64 Max, uint64& OutNumber) const override;

	FString Value;
};

class JSON_API FJsonValueNumber : public FJsonValue
{
public:
	explicit FJsonValueNumber(double InNumber) : Value(InNumber) { Type = EJson::Number; }

	using FJsonValue::TryGetNumber;
	bool TryGetNumber(double& OutNumber) const override;
	bool TryGetBool(bool& OutBool) const override;
	bool TryGetString(FString& OutString) const override;
	FString GetType() const override { return TEXT("Number"); }

protected:
	double Value;
};

// A number kept as its text, for numbers that must reach the output exactly
// as written (the writers emit the text unchanged, so it must be valid JSON).
class JSON_API FJsonValueNumberString : public FJsonValue
{
public:
	explicit FJsonValueNumberString(const FString& InString) : Value(InString) { Type = EJson::Number; }

	using FJsonValue::TryGetNumber;
	bool TryGetString(FString& OutString) const override;
	bool TryGetNumber(double& OutNumber) const override;
	bool TryGetBool(bool& OutBool) const override;
	FString GetType() const override { return TEXT("NumberString"); }

	const FString& GetText() const { return Value; }

protected:
	bool TryGetSignedInteger(int64 Min, int64 Max, int64& OutNumber) const override;
	bool TryGetUnsignedInteger(uint64 Max, uint64& OutNumber) const override;

	FString Value;
};

class JSON_API FJsonValueBoolean : public FJsonValue
{
public:
	explicit FJsonValueBoolean(bool InBool) : Value(InBool) { Type = EJson::Boolean; }

	using FJsonValue::TryGetNumber;
	bool TryGetNumber(double& OutNumber) const override;
	bool TryGetBool(bool& OutBool) const override;
	bool TryGetString(FString& OutString) const override;
	FString GetType() const override { return TEXT("Boolean"); }

protected:
	bool Value;
};

class JSON_API FJsonValueArray : public FJsonValue
{
public:
	explicit FJsonValueArray(const TArray<TSharedPtr<FJsonValue>>& InArray) : Value(InArray) { Type = EJson::Array; }
	explicit FJsonValueArray(TArray<TSharedPtr<FJsonValue>>&& InArray) : Value(MoveTemp(InArray)) { Type = EJson::Array; }

	bool TryGetArray(const TArray<TSharedPtr<FJsonValue>>*& OutArray) const override;
	FString GetType() const override { return TEXT("Array"); }

protected:
	TArray<TSharedPtr<FJsonValue>> Value;
};

class JSON_API FJsonValueObject : public FJsonValue
{
public:
	explicit FJsonValueObject(TSharedPtr<FJsonObject> InObject) : Value(MoveTemp(InObject)) { Type = EJson::Object; }

	bool TryGetObject(const TSharedPtr<FJsonObject>*& OutObject) const override;
	FString GetType() const override { return TEXT("Object"); }

protected:
	TSharedPtr<FJsonObject> Value;
};

class JSON_API FJsonValueNull : public FJsonValue
{
public:
	FJsonValueNull() { Type = EJson::Null; }

	FString GetType() const override { return TEXT("Null"); }
};
