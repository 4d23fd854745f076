/*
 * Converts reflected structs to JSON and back by walking a struct's field table and recursing into
 * nested structs and arrays. On the way out, StructToObject picks the fields and ValueToJson turns
 * each value into a JSON value; on the way in, ObjectToStruct finds the keys and JsonToValue
 * writes straight into the instance's memory. Both directions share the same flag filter and pass
 * the flags down unchanged to nested structs. A field that fails is logged and the loop goes on,
 * so a false result can come with a partly filled target. The text functions go through the same
 * object form, and nothing is kept between calls.
 */
#include "JsonObjectConverter.h"

#include <limits>

namespace
{
	// SkipFlags wins over CheckFlags: a field carrying a flag from both sets is left out. Both
	// directions must use this one test, or a field could be written under a set of flags and
	// ignored when read with the same set.
	bool IsUsed(const FVeskField& Field, int64 CheckFlags, int64 SkipFlags)
	{
		if (CheckFlags != 0 && !Field.HasAnyPropertyFlags(static_cast<EPropertyFlags>(CheckFlags)))
		{
			return false;
		}
		return !Field.HasAnyPropertyFlags(static_cast<EPropertyFlags>(SkipFlags));
	}

	TSharedPtr<FJsonValue> EnumToJson(const FVeskType& Type, const void* Value)
	{
		const int64 Number = Type.GetEnumValue(Value);
		const UEnum* Enum = Type.GetEnum();
		// INDEX_NONE covers both a type without a UEnum and a value that no enumerator has. Either
		// is written as its number, which ReadEnum takes back.
		const int32 Index = Enum != nullptr ? Enum->GetIndexByValue(Number) : INDEX_NONE;
		if (Index == INDEX_NONE)
		{
			return MakeShared<FJsonValueNumber>(static_cast<double>(Number));
		}
		return MakeShared<FJsonValueString>(Enum->GetNameStringByIndex(Index));
	}

	// Declared ahead because StructToObject and ValueToJson call each other.
	bool StructToObject(const UStruct* Struct, const void* Instance, FJsonObject& Out, int64 CheckFlags, int64 SkipFlags,
		const FJsonObjectConverter::CustomExportCallback* ExportCb);

	// A value of Type as JSON; null when the kind has no JSON form.
	TSharedPtr<FJsonValue> ValueToJson(const FVeskType& Type, const void* Value, int64 CheckFlags, int64 SkipFlags,
		const FJsonObjectConverter::CustomExportCallback* ExportCb)
	{
		switch (Type.Kind)
		{
		case EVeskFieldKind::Bool: return MakeShared<FJsonValueBoolean>(*static_cast<const bool*>(Value));
		case EVeskFieldKind::Int8: return MakeShared<FJsonValueNumber>(*static_cast<const int8*>(Value));
		case EVeskFieldKind::Int16: return MakeShared<FJsonValueNumber>(*static_cast<const int16*>(Value));
		case EVeskFieldKind::Int32: return MakeShared<FJsonValueNumber>(*static_cast<const int32*>(Value));
		// A JSON number is held as a double, which has each integer exactly up to 2^53 in
		// magnitude.
		case EVeskFieldKind::Int64: return MakeShared<FJsonValueNumber>(static_cast<double>(*static_cast<const int64*>(Value)));
		case EVeskFieldKind::UInt8: return MakeShared<FJsonValueNumber>(*static_cast<const uint8*>(Value));
		case EVeskFieldKind::UInt16: return MakeShared<FJsonValueNumber>(*static_cast<const uint16*>(Value));
		case EVeskFieldKind::UInt32: return MakeShared<FJsonValueNumber>(*static_cast<const uint32*>(Value));
		case EVeskFieldKind::UInt64: return MakeShared<FJsonValueNumber>(static_cast<double>(*static_cast<const uint64*>(Value)));
		case EVeskFieldKind::Float: return MakeShared<FJsonValueNumber>(*static_cast<const float*>(Value));
		case EVeskFieldKind::Double: return MakeShared<FJsonValueNumber>(*static_cast<const double*>(Value));
		case EVeskFieldKind::String: return MakeShared<FJsonValueString>(*static_cast<const FString*>(Value));
		case EVeskFieldKind::Name: return MakeShared<FJsonValueString>(static_cast<const FName*>(Value)->ToString());
		case EVeskFieldKind::Text: return MakeShared<FJsonValueString>(static_cast<const FText*>(Value)->ToString());
		case EVeskFieldKind::Enum: return EnumToJson(Type, Value);
		case EVeskFieldKind::Struct:
		{
			const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
			// A member that fails inside has already logged its own warning. Returning null here
			// makes the parent field fail too, so it logs again one level up and the half-built
			// object is dropped.
			if (!StructToObject(Type.GetStruct(), Value, *Object, CheckFlags, SkipFlags, ExportCb))
			{
				return nullptr;
			}
			return MakeShared<FJsonValueObject>(Object);
		}
		case EVeskFieldKind::Array:
		{
			TArray<TSharedPtr<FJsonValue>> Elements;
			const int32 Num = Type.ArrayNum(Value);
			Elements.Reserve(Num);
			for (int32 Index = 0; Index < Num; ++Index)
			{
				// The cast only serves ArrayGet's signature; the element is read, not changed.
				// ExportCb is not asked about the element itself, but is passed on for the fields
				// of struct elements.
				TSharedPtr<FJsonValue> Element = ValueToJson(*Type.Inner, Type.ArrayGet(const_cast<void*>(Value), Index), CheckFlags, SkipFlags, ExportCb);
				// One element without a JSON form fails the whole array, so the written elements
				// can't shift position. An empty array gives [] whatever its element type, as no
				// element is tried.
				if (!Element.IsValid())
				{
					return nullptr;
				}
				Elements.Add(MoveTemp(Element));
			}
			return MakeShared<FJsonValueArray>(MoveTemp(Elements));
		}
		default:
			return nullptr;
		}
	}

	bool StructToObject(const UStruct* Struct, const void* Instance, FJsonObject& Out, int64 CheckFlags, int64 SkipFlags,
		const FJsonObjectConverter::CustomExportCallback* ExportCb)
	{
		bool bOk = true;
		for (const FVeskField* Field : Struct->GetFields())
		{
			if (!IsUsed(*Field, CheckFlags, SkipFlags))
			{
				continue;
			}
			const void* Value = Struct->ContainerPtrToValuePtr(*Field, Instance);
			TSharedPtr<FJsonValue> JsonValue;
			// Both the pointer and the function it points to may be empty. The callback comes
			// before the kind is looked at, so it can supply a value for a field that ValueToJson
			// can't convert, such as a map.
			if (ExportCb != nullptr && *ExportCb)
			{
				JsonValue = (*ExportCb)(*Field, Value);
			}
			if (!JsonValue.IsValid())
			{
				JsonValue = ValueToJson(*Field->Type, Value, CheckFlags, SkipFlags, ExportCb);
			}
			if (!JsonValue.IsValid())
			{
				UE_LOG(LogJson, Warning, TEXT("UStructToJsonObject - Unhandled property type '%s': %s"), LexToString(Field->Type->Kind), *Field->GetName());
				// The failure is remembered and the loop continues, so Out still receives the
				// remaining fields.
				bOk = false;
				continue;
			}
			Out.SetField(FJsonObjectConverter::StandardizeCase(Field->GetName()), JsonValue);
		}
		return bOk;
	}

	template <typename T>
	bool ReadNumber(const FJsonValue& JsonValue, void* Value)
	{
		// Reading into a local leaves the field as it was when the conversion fails: 256 for a
		// uint8 that holds 200 leaves 200. T must match the field's kind, since it decides how
		// many bytes are written.
		T Number{};
		if (!JsonValue.TryGetNumber(Number))
		{
			return false;
		}
		*static_cast<T*>(Value) = Number;
		return true;
	}

	bool ReadEnum(const FVeskType& Type, const FJsonValue& JsonValue, void* Value)
	{
		// A JSON string is matched against enumerator names only, so the text "2" fails where the
		// number 2 is accepted.
		if (JsonValue.Type == EJson::String)
		{
			FString Text;
			JsonValue.TryGetString(Text);
			const UEnum* Enum = Type.GetEnum();
			// A type without a UEnum skips the loop and fails.
			for (int32 Index = 0; Enum != nullptr && Index < Enum->NumEnums(); ++Index)
			{
				// FString == ignores case, so "calm", "Calm" and "EMood::CALM" all match.
				if (Enum->GetNameStringByIndex(Index) == Text || Enum->GetNameByIndex(Index).ToString() == Text)
				{
					Type.SetEnumValue(Value, Enum->GetValueByIndex(Index));
					return true;
				}
			}
			return false;
		}
		int64 Number = 0;
		if (!JsonValue.TryGetNumber(Number))
		{
			return false;
		}
		Type.SetEnumValue(Value, Number);
		return true;
	}

	bool ObjectToStruct(const FJsonObject& Object, const UStruct* Struct, void* Instance, int64 CheckFlags, int64 SkipFlags);

	bool JsonToValue(const FVeskType& Type, const FJsonValue& JsonValue, void* Value, int64 CheckFlags, int64 SkipFlags)
	{
		switch (Type.Kind)
		{
		case EVeskFieldKind::Bool: return JsonValue.TryGetBool(*static_cast<bool*>(Value));
		case EVeskFieldKind::Int8: return ReadNumber<int8>(JsonValue, Value);
		case EVeskFieldKind::Int16: return ReadNumber<int16>(JsonValue, Value);
		case EVeskFieldKind::Int32: return ReadNumber<int32>(JsonValue, Value);
		case EVeskFieldKind::Int64: return ReadNumber<int64>(JsonValue, Value);
		case EVeskFieldKind::UInt8: return ReadNumber<uint8>(JsonValue, Value);
		case EVeskFieldKind::UInt16: return ReadNumber<uint16>(JsonValue, Value);
		case EVeskFieldKind::UInt32: return ReadNumber<uint32>(JsonValue, Value);
		case EVeskFieldKind::UInt64: return ReadNumber<uint64>(JsonValue, Value);
		case EVeskFieldKind::Float: return ReadNumber<float>(JsonValue, Value);
		case EVeskFieldKind::Double: return ReadNumber<double>(JsonValue, Value);
		case EVeskFieldKind::String: return JsonValue.TryGetString(*static_cast<FString*>(Value));
		case EVeskFieldKind::Name:
		case EVeskFieldKind::Text:
		{
			FString Text;
			if (!JsonValue.TryGetString(Text))
			{
				return false;
			}
			if (Type.Kind == EVeskFieldKind::Name)
			{
				*static_cast<FName*>(Value) = FName(*Text);
			}
			else
			{
				*static_cast<FText*>(Value) = FText::FromString(MoveTemp(Text));
			}
			return true;
		}
		case EVeskFieldKind::Enum: return ReadEnum(Type, JsonValue, Value);
		case EVeskFieldKind::Struct:
		{
			const TSharedPtr<FJsonObject>* Object = nullptr;
			// Object points at the shared pointer held inside JsonValue, hence the double
			// dereference. Members whose keys are absent keep their values, unlike array elements,
			// which are replaced.
			return JsonValue.TryGetObject(Object) && ObjectToStruct(**Object, Type.GetStruct(), Value, CheckFlags, SkipFlags);
		}
		case EVeskFieldKind::Array:
		{
			const TArray<TSharedPtr<FJsonValue>>* Elements = nullptr;
			// Tested before the resize, so a value that is not an array leaves the old elements in
			// place.
			if (!JsonValue.TryGetArray(Elements))
			{
				return false;
			}
			// Fresh elements, so nothing of the old content mixes in.
			Type.ArraySetNum(Value, 0);
			Type.ArraySetNum(Value, Elements->Num());
			for (int32 Index = 0; Index < Elements->Num(); ++Index)
			{
				const TSharedPtr<FJsonValue>& Element = (*Elements)[Index];
				// Stops at the first bad element, with the array already at its full size. For
				// [{"count":1},3] it ends with two elements, the first read and the second as
				// ArraySetNum made it.
				if (!Element.IsValid() || !JsonToValue(*Type.Inner, *Element, Type.ArrayGet(Value, Index), CheckFlags, SkipFlags))
				{
					return false;
				}
			}
			return true;
		}
		default:
			return false;
		}
	}

	bool ObjectToStruct(const FJsonObject& Object, const UStruct* Struct, void* Instance, int64 CheckFlags, int64 SkipFlags)
	{
		bool bOk = true;
		// Walks the struct's fields and not the object's keys, so an unknown key is never looked
		// at.
		for (const FVeskField* Field : Struct->GetFields())
		{
			if (!IsUsed(*Field, CheckFlags, SkipFlags))
			{
				continue;
			}
			// The object's keys match without regard to case, which covers both
			// the written (standardized) key and the field name.
			const TSharedPtr<FJsonValue> JsonValue = Object.TryGetField(Field->GetName());
			// Only an absent key is skipped. A key holding JSON null has a value object, goes on
			// to JsonToValue and can fail there, as it does for a string field.
			if (!JsonValue.IsValid())
			{
				continue;
			}
			if (!JsonToValue(*Field->Type, *JsonValue, Struct->ContainerPtrToValuePtr(*Field, Instance), CheckFlags, SkipFlags))
			{
				// Gives the field and the two types but not the value, for the same reason as in
				// ParseObject.
				UE_LOG(LogJson, Warning, TEXT("JsonObjectToUStruct - Unable to import %s (%s) from a JSON %s value"), *Field->GetName(),
					LexToString(Field->Type->Kind), *JsonValue->GetType());
				bOk = false;
			}
		}
		return bOk;
	}
}

FString FJsonObjectConverter::StandardizeCase(const FString& StringIn)
{
	FString Out = StringIn;
	// An empty string has no first character to change.
	if (Out.Len() > 0)
	{
		Out[0] = FChar::ToLower(Out[0]);
		// Runs after the lowering, on exact case: "TaskIDList" becomes "taskIDList", then
		// "taskIdList". Ignoring case would also turn "width" into "wIdth". Both steps change
		// nothing but case, which is what lets ObjectToStruct find the key by the plain field
		// name.
		Out.ReplaceInline(TEXT("ID"), TEXT("Id"), ESearchCase::CaseSensitive);
	}
	return Out;
}

bool FJsonObjectConverter::UStructToJsonObject(const UStruct* StructDefinition, const void* Struct, TSharedRef<FJsonObject> OutJsonObject,
	int64 CheckFlags, int64 SkipFlags, const CustomExportCallback* ExportCb)
{
	// Fields are added to the object as given; it is not cleared first.
	return StructToObject(StructDefinition, Struct, OutJsonObject.Get(), CheckFlags, SkipFlags, ExportCb);
}

bool FJsonObjectConverter::UStructToJsonObjectString(const UStruct* StructDefinition, const void* Struct, FString& OutJsonString, int64 CheckFlags,
	int64 SkipFlags, int32 Indent, const CustomExportCallback* ExportCb, bool bPrettyPrint)
{
	const TSharedRef<FJsonObject> JsonObject = MakeShared<FJsonObject>();
	// The object is completed before a writer exists, so on failure OutJsonString is left as it
	// was.
	if (!UStructToJsonObject(StructDefinition, Struct, JsonObject, CheckFlags, SkipFlags, ExportCb))
	{
		UE_LOG(LogJson, Warning, TEXT("UStructToJsonObjectString - Unable to write out json"));
		return false;
	}
	// The print policy is a template argument, so the two layouts need separate calls.
	if (bPrettyPrint)
	{
		return FJsonSerializer::Serialize(JsonObject, TJsonWriterFactory<>::Create(&OutJsonString, Indent));
	}
	return FJsonSerializer::Serialize(JsonObject, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&OutJsonString, Indent));
}

bool FJsonObjectConverter::JsonObjectToUStruct(const TSharedRef<FJsonObject>& JsonObject, const UStruct* StructDefinition, void* OutStruct,
	int64 CheckFlags, int64 SkipFlags)
{
	// StructDefinition must describe the instance behind OutStruct, because fields are located
	// through it and written through untyped pointers.
	return ObjectToStruct(JsonObject.Get(), StructDefinition, OutStruct, CheckFlags, SkipFlags);
}

TSharedPtr<FJsonObject> FJsonObjectConverter::ParseObject(const FString& JsonString)
{
	TSharedPtr<FJsonObject> JsonObject;
	// Parsing finishes before the caller touches its struct; the null result is its signal to
	// stop.
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(JsonString), JsonObject))
	{
		// Only the length: the text may carry credentials.
		UE_LOG(LogJson, Warning, TEXT("JsonObjectStringToUStruct - Unable to parse json (%d characters)"), JsonString.Len());
		return nullptr;
	}
	return JsonObject;
}

bool FJsonObjectConverter::ParseArray(const FString& JsonString, TArray<TSharedPtr<FJsonValue>>& OutValues)
{
	// Accepts elements of any JSON type. JsonArrayStringToUStruct checks that each one is an
	// object.
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(JsonString), OutValues))
	{
		UE_LOG(LogJson, Warning, TEXT("JsonArrayStringToUStruct - Unable to parse json (%d characters)"), JsonString.Len());
		return false;
	}
	return true;
}
