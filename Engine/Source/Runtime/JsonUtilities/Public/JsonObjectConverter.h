// Stand-in for the engine's JsonUtilities module: reflected structs to and from
// JSON over the registered field tables.
//
// Rules:
//   - Fields are taken in GetFields() order (parents' first). A field is used
//     when CheckFlags is 0 or it has one of CheckFlags, and it has none of
//     SkipFlags.
//   - Writing names each member StandardizeCase(field name): the first letter
//     lower-cased, then every "ID" replaced by "Id" ("UserID" -> "userId",
//     "bEnabled" -> "bEnabled", "URL" -> "uRL", "ID" -> "iD").
//   - Reading looks each field up by its name without regard to case (which
//     matches the written key as well); a field whose key is absent keeps its
//     value, and keys that name no field are ignored.
//   - Values: bool <-> boolean; integers and floating point <-> number (read by
//     FJsonValue's conversions: integers rounded half away from zero and
//     range-checked, a numeric text accepted); FString, FName, FText <-> string
//     (a number or boolean reads as its text); enums are written as the
//     enumerator's name without the enum's prefix ("Calm", not
//     "EMood::Calm"; an unnamed value as its number) and read from a name
//     (short or qualified, any case) or a number; structs <-> objects
//     (recursively, with the same rules); TArray <-> array (reading replaces
//     the elements).
//   - Maps, object references and soft paths are not converted: writing such a
//     field, or reading one whose key is present, logs a Warning and makes the
//     call return false (the other fields are still converted).
//   - A conversion that fails logs a Warning naming the field and makes the
//     call return false; the field then holds what was read so far.
#pragma once

#include "CoreMinimal.h"
#include "Json.h"
#include "UObject/Class.h"
#include "UObject/Field.h"

class JSONUTILITIES_API FJsonObjectConverter
{
public:
	// Replaces the value written for a field: return a valid value to use it,
	// an invalid pointer for the standard conversion.
	using CustomExportCallback = TFunction<TSharedPtr<FJsonValue>(const FVeskField& Field, const void* Value)>;

	static FString StandardizeCase(const FString& StringIn);

	// Struct to object.
	static bool UStructToJsonObject(const UStruct* StructDefinition, const void* Struct, TSharedRef<FJsonObject> OutJsonObject, int64 CheckFlags = 0,
		int64 SkipFlags = 0, const CustomExportCallback* ExportCb = nullptr);

	template <typename InStructType>
	static TSharedPtr<FJsonObject> UStructToJsonObject(const InStructType& InStruct, int64 CheckFlags = 0, int64 SkipFlags = 0,
		const CustomExportCallback* ExportCb = nullptr)
	{
		const TSharedRef<FJsonObject> JsonObject = MakeShared<FJsonObject>();
		if (UStructToJsonObject(TBaseStructure<InStructType>::Get(), &InStruct, JsonObject, CheckFlags, SkipFlags, ExportCb))
		{
			return JsonObject;
		}
		return nullptr;
	}

	// Struct to text, pretty (Indent is the writer's initial indent level) or
	// condensed.
	static bool UStructToJsonObjectString(const UStruct* StructDefinition, const void* Struct, FString& OutJsonString, int64 CheckFlags = 0,
		int64 SkipFlags = 0, int32 Indent = 0, const CustomExportCallback* ExportCb = nullptr, bool bPrettyPrint = true);

	template <typename InStructType>
	static bool UStructToJsonObjectString(const InStructType& InStruct, FString& OutJsonString, int64 CheckFlags = 0, int64 SkipFlags = 0,
		int32 Indent = 0, const CustomExportCallback* ExportCb = nullptr, bool bPrettyPrint = true)
	{
		return UStructToJsonObjectString(TBaseStructure<InStructType>::Get(), &InStruct, OutJsonString, CheckFlags, SkipFlags, Indent, ExportCb, bPrettyPrint);
	}

	// Object to struct.
	static bool JsonObjectToUStruct(const TSharedRef<FJsonObject>& JsonObject, const UStruct* StructDefinition, void* OutStruct, int64 CheckFlags = 0,
		int64 SkipFlags = 0);

	template <typename OutStructType>
	static bool JsonObjectToUStruct(const TSharedRef<FJsonObject>& JsonObject, OutStructType* OutStruct, int64 CheckFlags = 0, int64 SkipFlags = 0)
	{
		return JsonObjectToUStruct(JsonObject, TBaseStructure<OutStructType>::Get(), OutStruct, CheckFlags, SkipFlags);
	}

	// Text to struct: false, struct untouched, when the text is not a JSON
	// object (the Warning gives only the text's length, never the text).
	template <typename OutStructType>
	static bool JsonObjectStringToUStruct(const FString& JsonString, OutStructType* OutStruct, int64 CheckFlags = 0, int64 SkipFlags = 0)
	{
		const TSharedPtr<FJsonObject> JsonObject = ParseObject(JsonString);
		if (!JsonObject.IsValid())
		{
			return false;
		}
		return JsonObjectToUStruct(JsonObject.ToSharedRef(), OutStruct, CheckFlags, SkipFlags);
	}

	// Text holding an array of objects to an array of structs (replacing its
	// elements); false when the text is not an array or an element is not an
	// object.
	template <typename OutStructType>
	static bool JsonArrayStringToUStruct(const FString& JsonString, TArray<OutStructType>* OutStructArray, int64 CheckFlags = 0, int64 SkipFlags = 0)
	{
		TArray<TSharedPtr<FJsonValue>> Values;
		if (!ParseArray(JsonString, Values))
		{
			return false;
		}
		OutStructArray->SetNum(Values.Num());
		bool bOk = true;
		for (int32 Index = 0; Index < Values.Num(); ++Index)
		{
			const TSharedPtr<FJsonObject>* Element = nullptr;
			if (!Values[Index].IsValid() || !Values[Index]->TryGetObject(Element))
			{
				UE_LOG(LogJson, Warning, TEXT("JsonArrayStringToUStruct - element %d is not an object"), Index);
				return false;
			}
			bOk &= JsonObjectToUStruct(Element->ToSharedRef(), &(*OutStructArray)[Index], CheckFlags, SkipFlags);
		}
		return bOk;
	}

private:
	static TSharedPtr<FJsonObject> ParseObject(const FString& JsonString);
	static bool ParseArray(const FString& JsonString, TArray<TSharedPtr<FJsonValue>>& OutValues);
};
