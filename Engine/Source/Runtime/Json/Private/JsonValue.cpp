/*
 * Implements conversions between JSON value kinds and the comparison of whole trees. Each kind
 * supplies TryGet functions for what it can be read as; the As functions wrap them, logging an
 * error and returning a default on failure. Integer reads of every width funnel into
 * TryGetSignedInteger or TryGetUnsignedInteger, which by default round the double reading. Text
 * and number-text values have their own versions, so the same digits can clamp, fail or keep full
 * 64-bit precision depending on the kind.
 */
#include "Dom/JsonValue.h"

#include "Dom/JsonObject.h"
#include "JsonConversions.h"

#include <limits>

DEFINE_LOG_CATEGORY(LogJson);

bool FJsonValue::TryGetNumber(float& OutNumber) const
{
	double Number = 0.0;
	if (!TryGetNumber(Number))
	{
		return false;
	}
	OutNumber = static_cast<float>(Number);
	return true;
}

// Defines one overload per signed type. The type's own limits are passed down, so a successful
// result fits and the final cast loses nothing. A number value of 300 read as int8 fails, while
// the text "300" clamps to 127.
#define VESK_JSON_SIGNED_READ(Type)                                                                          \
	bool FJsonValue::TryGetNumber(Type& OutNumber) const                                                      \
	{                                                                                                         \
		int64 Number = 0;                                                                                     \
		if (!TryGetSignedInteger(std::numeric_limits<Type>::min(), std::numeric_limits<Type>::max(), Number)) \
		{                                                                                                     \
			return false;                                                                                     \
		}                                                                                                     \
		OutNumber = static_cast<Type>(Number);                                                                \
		return true;                                                                                          \
	}

// The unsigned twin has just an upper limit to pass. Reading -1 as uint8 fails for a number value
// but gives 0 for the text "-1".
#define VESK_JSON_UNSIGNED_READ(Type)                                          \
	bool FJsonValue::TryGetNumber(Type& OutNumber) const                        \
	{                                                                           \
		uint64 Number = 0;                                                      \
		if (!TryGetUnsignedInteger(std::numeric_limits<Type>::max(), Number))   \
		{                                                                       \
			return false;                                                       \
		}                                                                       \
		OutNumber = static_cast<Type>(Number);                                  \
		return true;                                                            \
	}

VESK_JSON_SIGNED_READ(int8)
VESK_JSON_SIGNED_READ(int16)
VESK_JSON_SIGNED_READ(int32)
VESK_JSON_SIGNED_READ(int64)
VESK_JSON_UNSIGNED_READ(uint8)
VESK_JSON_UNSIGNED_READ(uint16)
VESK_JSON_UNSIGNED_READ(uint32)
VESK_JSON_UNSIGNED_READ(uint64)

#undef VESK_JSON_SIGNED_READ
#undef VESK_JSON_UNSIGNED_READ

bool FJsonValue::TryGetSignedInteger(int64 Min, int64 Max, int64& OutNumber) const
{
	// Default route through the double: 2.5 gives 3, and integers above 2^53 have whatever
	// precision the double kept.
	double Number = 0.0;
	return TryGetNumber(Number) && VeskJson::RoundToSigned(Number, Min, Max, OutNumber);
}

bool FJsonValue::TryGetUnsignedInteger(uint64 Max, uint64& OutNumber) const
{
	double Number = 0.0;
	return TryGetNumber(Number) && VeskJson::RoundToUnsigned(Number, Max, OutNumber);
}

// Names both the actual kind and the requested one; the As functions call it after a failed
// conversion.
void FJsonValue::ErrorMessage(const TCHAR* InType) const
{
	UE_LOG(LogJson, Error, TEXT("Json Value of type '%s' used as a '%s'."), *GetType(), InType);
}

FString FJsonValue::AsString() const
{
	// The default is set up front and survives a failed conversion, so it is what the caller
	// receives after the error is logged. AsNumber and AsBool work the same way.
	FString Out;
	if (!TryGetString(Out))
	{
		ErrorMessage(TEXT("String"));
	}
	return Out;
}

double FJsonValue::AsNumber() const
{
	double Out = 0.0;
	if (!TryGetNumber(Out))
	{
		ErrorMessage(TEXT("Number"));
	}
	return Out;
}

bool FJsonValue::AsBool() const
{
	bool Out = false;
	if (!TryGetBool(Out))
	{
		ErrorMessage(TEXT("Boolean"));
	}
	return Out;
}

const TArray<TSharedPtr<FJsonValue>>& FJsonValue::AsArray() const
{
	// Static because a reference is returned; a local array would be gone by the time the caller
	// used it.
	static const TArray<TSharedPtr<FJsonValue>> EmptyArray;
	const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
	if (!TryGetArray(Array))
	{
		ErrorMessage(TEXT("Array"));
		return EmptyArray;
	}
	return *Array;
}

TSharedPtr<FJsonObject> FJsonValue::AsObject() const
{
	const TSharedPtr<FJsonObject>* Object = nullptr;
	if (!TryGetObject(Object))
	{
		ErrorMessage(TEXT("Object"));
		// A new object each time, unlike the shared empty array: the caller may modify it, and
		// such changes must not show up in another caller's default.
		return MakeShared<FJsonObject>();
	}
	return *Object;
}

bool FJsonValue::CompareEqual(const FJsonValue& Lhs, const FJsonValue& Rhs)
{
	// Kinds must match before contents are looked at, so the text "1" and the number 1 differ even
	// though each converts to the other.
	if (Lhs.Type != Rhs.Type)
	{
		return false;
	}
	switch (Lhs.Type)
	{
	case EJson::None:
	case EJson::Null:
		return true;
	case EJson::String:
	{
		FString A, B;
		return Lhs.TryGetString(A) && Rhs.TryGetString(B) && A.Equals(B, ESearchCase::CaseSensitive);
	}
	case EJson::Number:
	{
		double A = 0.0, B = 0.0;
		// Exact comparison without tolerance: 0 equals -0, and NaN differs even from itself.
		return Lhs.TryGetNumber(A) && Rhs.TryGetNumber(B) && A == B;
	}
	case EJson::Boolean:
	{
		bool A = false, B = false;
		return Lhs.TryGetBool(A) && Rhs.TryGetBool(B) && A == B;
	}
	case EJson::Array:
	{
		const TArray<TSharedPtr<FJsonValue>>* A = nullptr;
		const TArray<TSharedPtr<FJsonValue>>* B = nullptr;
		// Equal lengths are established first, because the loop indexes both arrays by the length
		// of the first.
		if (!Lhs.TryGetArray(A) || !Rhs.TryGetArray(B) || A->Num() != B->Num())
		{
			return false;
		}
		for (int32 Index = 0; Index < A->Num(); ++Index)
		{
			const TSharedPtr<FJsonValue>& X = (*A)[Index];
			const TSharedPtr<FJsonValue>& Y = (*B)[Index];
			// Two null element pointers count as equal, one against a value does not; the second
			// test keeps null pointers from being dereferenced.
			if (X.IsValid() != Y.IsValid() || (X.IsValid() && !CompareEqual(*X, *Y)))
			{
				return false;
			}
		}
		return true;
	}
	case EJson::Object:
	{
		const TSharedPtr<FJsonObject>* A = nullptr;
		const TSharedPtr<FJsonObject>* B = nullptr;
		// An object value holding no object fails TryGetObject, so it compares unequal to
		// everything, itself included.
		if (!Lhs.TryGetObject(A) || !Rhs.TryGetObject(B) || (*A)->Values.Num() != (*B)->Values.Num())
		{
			return false;
		}
		// Searching in one direction is enough: the counts are equal and map keys are unique, so
		// if each key here is found there, no extra key can remain. Field order plays no part.
		for (const auto& Pair : (*A)->Values)
		{
			const TSharedPtr<FJsonValue>* Other = (*B)->Values.Find(Pair.Key);
			if (Other == nullptr || Pair.Value.IsValid() != Other->IsValid())
			{
				return false;
			}
			if (Pair.Value.IsValid() && !CompareEqual(*Pair.Value, **Other))
			{
				return false;
			}
		}
		return true;
	}
	}
	// A kind without a case above ends here and is never equal.
	return false;
}

// String

bool FJsonValueString::TryGetString(FString& OutString) const
{
	OutString = Value;
	return true;
}

bool FJsonValueString::TryGetNumber(double& OutNumber) const
{
	// Atod reports no failure and would turn "abc" into 0, so the text is checked first.
	if (!Value.IsNumeric())
	{
		return false;
	}
	OutNumber = FCString::Atod(*Value);
	return true;
}

bool FJsonValueString::TryGetBool(bool& OutBool) const
{
	// Any text converts, so this does not fail; FString::ToBool decides the result.
	OutBool = Value.ToBool();
	return true;
}

bool FJsonValueString::TryGetSignedInteger(int64 Min, int64 Max, int64& OutNumber) const
{
	// Succeeds for any text, even where TryGetNumber fails: "abc" gives 0. Digits after a point
	// are ignored rather than rounded, so "12.9" gives 12.
	OutNumber = VeskJson::LeadingSignedInteger(*Value, Value.Len(), Min, Max);
	return true;
}

bool FJsonValueString::TryGetUnsignedInteger(uint64 Max, uint64& OutNumber) const
{
	// Clamps at both ends: for uint16, "70000" gives 65535 and "-5" gives 0.
	OutNumber = VeskJson::LeadingUnsignedInteger(*Value, Value.Len(), Max);
	return true;
}

// Number

bool FJsonValueNumber::TryGetNumber(double& OutNumber) const
{
	OutNumber = Value;
	return true;
}

bool FJsonValueNumber::TryGetBool(bool& OutBool) const
{
	OutBool = Value != 0.0;
	return true;
}

bool FJsonValueNumber::TryGetString(FString& OutString) const
{
	// Zero minimum fractional digits makes 3.0 read as "3" instead of "3.0".
	OutString = FString::SanitizeFloat(Value, 0);
	return true;
}

// NumberString

bool FJsonValueNumberString::TryGetString(FString& OutString) const
{
	OutString = Value;
	return true;
}

bool FJsonValueNumberString::TryGetNumber(double& OutNumber) const
{
	// Stricter than the plain text kind's integer reads: "12abc" is refused, not read as 12.
	return VeskJson::ParseWholeNumber(*Value, Value.Len(), OutNumber);
}

bool FJsonValueNumberString::TryGetBool(bool& OutBool) const
{
	double Number = 0.0;
	if (!TryGetNumber(Number))
	{
		return false;
	}
	OutBool = Number != 0.0;
	return true;
}

bool FJsonValueNumberString::TryGetSignedInteger(int64 Min, int64 Max, int64& OutNumber) const
{
	// An integral text is read exactly, so 64-bit values survive; anything
	// else goes through the double.
	int64 Exact = 0;
	// "9007199254740993" keeps its last digit here, which a double would lose. "12.5" is not
	// integral and takes the fallback, giving 13. "9223372036854775808" overflows, falls back to
	// the double 2^63 and is refused there.
	if (VeskJson::ParseExactSigned(*Value, Value.Len(), Exact))
	{
		// An exact integer outside the range fails at once; it is not clamped as in a text value.
		if (Exact < Min || Exact > Max)
		{
			return false;
		}
		OutNumber = Exact;
		return true;
	}
	return FJsonValue::TryGetSignedInteger(Min, Max, OutNumber);
}

bool FJsonValueNumberString::TryGetUnsignedInteger(uint64 Max, uint64& OutNumber) const
{
	uint64 Exact = 0;
	// A leading minus always takes the fallback: "-0" becomes 0 there, while "-5" is refused as
	// below range.
	if (VeskJson::ParseExactUnsigned(*Value, Value.Len(), Exact))
	{
		if (Exact > Max)
		{
			return false;
		}
		OutNumber = Exact;
		return true;
	}
	return FJsonValue::TryGetUnsignedInteger(Max, OutNumber);
}

// Boolean

bool FJsonValueBoolean::TryGetNumber(double& OutNumber) const
{
	// Integer reads reach this through the default double route, so true gives 1 in each width.
	OutNumber = Value ? 1.0 : 0.0;
	return true;
}

bool FJsonValueBoolean::TryGetBool(bool& OutBool) const
{
	OutBool = Value;
	return true;
}

bool FJsonValueBoolean::TryGetString(FString& OutString) const
{
	OutString = Value ? TEXT("true") : TEXT("false");
	return true;
}

// Array and object

bool FJsonValueArray::TryGetArray(const TArray<TSharedPtr<FJsonValue>>*& OutArray) const
{
	// Hands out the address of the member, not a copy, so the pointer is good just as long as this
	// value exists.
	OutArray = &Value;
	return true;
}

bool FJsonValueObject::TryGetObject(const TSharedPtr<FJsonObject>*& OutObject) const
{
	// An object value without an object reads as no object, so As* callers
	// get the empty object instead of a null pointer.
	if (!Value.IsValid())
	{
		return false;
	}
	OutObject = &Value;
	return true;
}
