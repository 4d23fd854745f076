// Reading JSON text into the document model and writing the model out.
//
// Deserialize parses the reader's whole text (nlohmann's parser underneath):
//   - the text must be one object or one array, with only JSON white space
//     around it (a leading byte-order mark is skipped); a top-level scalar, trailing text, an empty text, a syntax
//     error, a number beyond the range of double, a broken \u escape (lone
//     surrogates included) or nesting deeper than MaxDepth all fail;
//   - every failure returns false, leaves the output untouched and sets the
//     reader's error message; nothing is thrown;
//   - the object form fails for a top-level array and the array form for a
//     top-level object; the value form takes either (so a caller that wants an
//     array read as an object without keys uses the value form and AsObject);
//   - numbers become FJsonValueNumber (a double); keys keep their spelling and
//     order, and a repeated key keeps the later value (at the first one's
//     place, as the map keeps it);
//   - text is UTF-16; unpaired surrogates in the input text read as U+FFFD.
// Serialize walks the model into a writer (objects in member order) and, by
// default, closes it; it returns what the writer's Close() returns (true when
// bCloseWriter is false). Numbers are written as doubles ("%.17g"), a
// FJsonValueNumberString as its text, a missing (null) pointer as null.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonWriter.h"

class JSON_API FJsonSerializer
{
public:
	// Deepest nesting of objects and arrays that Deserialize accepts.
	static constexpr int32 MaxDepth = 256;

	static bool Deserialize(const TSharedRef<TJsonReader<TCHAR>>& Reader, TSharedPtr<FJsonObject>& OutObject);
	static bool Deserialize(const TSharedRef<TJsonReader<TCHAR>>& Reader, TArray<TSharedPtr<FJsonValue>>& OutArray);
	static bool Deserialize(const TSharedRef<TJsonReader<TCHAR>>& Reader, TSharedPtr<FJsonValue>& OutValue);

	template <class CharType, class PrintPolicy>
	static bool Serialize(const TSharedRef<FJsonObject>& Object, const TSharedRef<TJsonWriter<CharType, PrintPolicy>>& Writer, bool bCloseWriter = true)
	{
		WriteObject(*Object, Writer.Get());
		return bCloseWriter ? Writer->Close() : true;
	}

	template <class CharType, class PrintPolicy>
	static bool Serialize(const TArray<TSharedPtr<FJsonValue>>& Array, const TSharedRef<TJsonWriter<CharType, PrintPolicy>>& Writer, bool bCloseWriter = true)
	{
		WriteArray(Array, Writer.Get());
		return bCloseWriter ? Writer->Close() : true;
	}

	// Writes one value: as a member named Identifier when the writer is inside
	// an object, otherwise unkeyed (Identifier is then ignored).
	template <class CharType, class PrintPolicy>
	static bool Serialize(const TSharedPtr<FJsonValue>& Value, const FString& Identifier, const TSharedRef<TJsonWriter<CharType, PrintPolicy>>& Writer, bool bCloseWriter = true)
	{
		TJsonWriter<CharType, PrintPolicy>& Out = Writer.Get();
		if (Out.CanWriteValueWithIdentifier())
		{
			Out.WriteIdentifierPrefix(Identifier);
		}
		WriteValue(Value, Out);
		return bCloseWriter ? Writer->Close() : true;
	}

private:
	template <class WriterType>
	static void WriteObject(const FJsonObject& Object, WriterType& Writer)
	{
		Writer.WriteObjectStart();
		for (const auto& Pair : Object.Values)
		{
			Writer.WriteIdentifierPrefix(Pair.Key);
			WriteValue(Pair.Value, Writer);
		}
		Writer.WriteObjectEnd();
	}

	template <class WriterType>
	static void WriteArray(const TArray<TSharedPtr<FJsonValue>>& Array, WriterType& Writer)
	{
		Writer.WriteArrayStart();
		for (const TSharedPtr<FJsonValue>& Element : Array)
		{
			WriteValue(Element, Writer);
		}
		Writer.WriteArrayEnd();
	}

	template <class WriterType>
	static void WriteValue(const TSharedPtr<FJsonValue>& Value, WriterType& Writer)
	{
		if (!Value.IsValid())
		{
			Writer.WriteNull();
			return;
		}
		switch (Value->Type)
		{
		case EJson::String:
			Writer.WriteValue(Value->AsString());
			break;
		case EJson::Number:
			if (const FJsonValueNumberString* Text = dynamic_cast<const FJsonValueNumberString*>(Value.Get()))
			{
				Writer.WriteRawJSONValue(Text->GetText());
			}
			else
			{
				Writer.WriteValue(Value->AsNumber());
			}
			break;
		case EJson::Boolean:
			Writer.WriteValue(Value->AsBool());
			break;
		case EJson::Array:
			WriteArray(Value->AsArray(), Writer);
			break;
		case EJson::Object:
		{
			const TSharedPtr<FJsonObject>* Object = nullptr;
			if (Value->TryGetObject(Object))
			{
				WriteObject(**Object, Writer);
			}
			else
			{
				Writer.WriteNull();
			}
			break;
		}
		case EJson::None:
		case EJson::Null:
			Writer.WriteNull();
			break;
		}
	}
};
