/*
 * Converts version records to condensed JSON and back, and registers their fields as properties.
 * The readers all start from ParseObject and return false when the text is not a JSON object. They
 * differ in strictness: a version keeps defaults for whatever is missing, a single record
 * overwrites every field, and a list insists on all its members. The member bMajorVersion is
 * called bMainVersion in the JSON, in the readers and the writer alike, so the two names must stay
 * paired.
 */
#include "VeskHotObject.h"
#include "Dom/JsonObject.h"
#include "Misc/Guid.h"
#include "Modules/ModuleManager.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

IMPLEMENT_MODULE(FDefaultModuleImpl, VeskHotObject)

IMPLEMENT_VESK_STRUCT(FVeskVersionBase, "/Script/VeskHotObject")
{
	VESK_PROPERTY(Name);
	VESK_PROPERTY(Crc);
	VESK_PROPERTY(bDiscard);
}

IMPLEMENT_VESK_STRUCT(FRemoteDataDescribe, "/Script/VeskHotObject")
{
	VESK_PROPERTY(Len);
	VESK_PROPERTY(Link);
	VESK_PROPERTY(Crc);
	VESK_PROPERTY(bDiscard);
	VESK_PROPERTY(bMajorVersion);
	VESK_PROPERTY(InstallationPath);
}

IMPLEMENT_VESK_STRUCT(FVersionInfor, "/Script/VeskHotObject")
{
	VESK_PROPERTY(Content);
}

IMPLEMENT_VESK_STRUCT(FVersionList, "/Script/VeskHotObject")
{
	VESK_PROPERTY(Content);
}

// Gives each new record a random Crc rather than one computed from a file. Two records read from a
// version without a Crc therefore still differ from each other.
FRemoteDataDescribe::FRemoteDataDescribe()
	: Crc(FGuid::NewGuid().ToString(EGuidFormats::Digits))
{
}

namespace
{
	using FWriter = TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>;
	using FWriterFactory = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>;

	// Gives null both for malformed text and for valid JSON whose top level is not an object, so
	// callers need only one check.
	TSharedPtr<FJsonObject> ParseObject(const FString& Json)
	{
		TSharedPtr<FJsonObject> Object;
		if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Json), Object) || !Object.IsValid())
		{
			return nullptr;
		}
		return Object;
	}

	// Leaves Out as it was when the key is missing or its value cannot be read as text, so
	// defaults set beforehand survive.
	void ReadText(const FJsonObject& Object, const TCHAR* Key, FString& Out)
	{
		if (const TSharedPtr<FJsonValue> Value = Object.TryGetField(Key))
		{
			FString Text;
			if (Value->TryGetString(Text))
			{
				Out = Text;
			}
		}
	}

	// Expects a freshly built record: a field that is missing or cannot be converted keeps the
	// value it already has, including the generated Crc.
	void ReadElement(const FJsonObject& Object, FRemoteDataDescribe& Data)
	{
		ReadText(Object, TEXT("Link"), Data.Link);
		if (const TSharedPtr<FJsonValue> Len = Object.TryGetField(TEXT("Len")))
		{
			int64 Number = 0;
			if (Len->TryGetNumber(Number))
			{
				Data.Len = Number;
			}
		}
		ReadText(Object, TEXT("Crc"), Data.Crc);
		if (const TSharedPtr<FJsonValue> Main = Object.TryGetField(TEXT("bMainVersion")))
		{
			bool bValue = false;
			if (Main->TryGetBool(bValue))
			{
				Data.bMajorVersion = bValue;
			}
		}
		ReadText(Object, TEXT("InstallationPath"), Data.InstallationPath);
		if (const TSharedPtr<FJsonValue> Discard = Object.TryGetField(TEXT("bDiscard")))
		{
			// Read as an unsigned 32-bit number: -1 or 0.4 leave it false.
			uint32 Number = 0;
			// WriteElement writes this field as a JSON bool, so reading it back relies on true
			// converting to 1.
			if (Discard->TryGetNumber(Number))
			{
				Data.bDiscard = Number != 0;
			}
		}
	}

	// The flag only moves bDiscard: straight after Crc for a single record, last inside a version.
	// The readers look members up by key, so the order matters only to something that compares or
	// parses the exact text.
	void WriteElement(FWriter& Writer, const FRemoteDataDescribe& Data, bool bSingleRecordOrder)
	{
		Writer.WriteObjectStart();
		Writer.WriteValue(TEXT("Len"), Data.Len);
		Writer.WriteValue(TEXT("Link"), Data.Link);
		Writer.WriteValue(TEXT("Crc"), Data.Crc);
		if (bSingleRecordOrder)
		{
			Writer.WriteValue(TEXT("bDiscard"), Data.bDiscard);
		}
		Writer.WriteValue(TEXT("bMainVersion"), Data.bMajorVersion);
		Writer.WriteValue(TEXT("InstallationPath"), Data.InstallationPath);
		if (!bSingleRecordOrder)
		{
			Writer.WriteValue(TEXT("bDiscard"), Data.bDiscard);
		}
		Writer.WriteObjectEnd();
	}
}

// Entries are added to OutVersion.Content without clearing it, so pass an empty version to get
// only what the text holds. A missing Name, Crc or Content is not an error, and the text {}
// returns true. On false nothing has been changed.
bool JsonToVersionInfor(const FString& Json, FVersionInfor& OutVersion)
{
	const TSharedPtr<FJsonObject> Object = ParseObject(Json);
	if (!Object.IsValid())
	{
		return false;
	}
	ReadText(*Object, TEXT("Name"), OutVersion.Name);
	ReadText(*Object, TEXT("Crc"), OutVersion.Crc);
	const TSharedPtr<FJsonValue> Content = Object->TryGetField(TEXT("Content"));
	const TArray<TSharedPtr<FJsonValue>>* Elements = nullptr;
	if (Content.IsValid() && Content->TryGetArray(Elements))
	{
		for (const TSharedPtr<FJsonValue>& Element : *Elements)
		{
			// An element that is not an object is skipped.
			const TSharedPtr<FJsonObject>* ElementObject = nullptr;
			if (!Element.IsValid() || !Element->TryGetObject(ElementObject) || !ElementObject->IsValid())
			{
				continue;
			}
			FRemoteDataDescribe Data;
			ReadElement(**ElementObject, Data);
			OutVersion.Content.Add(MoveTemp(Data));
		}
	}
	return true;
}

void VersionInforToJson(const FVersionInfor& Version, FString& OutJson)
{
	TSharedRef<FWriter> Writer = FWriterFactory::Create(&OutJson);
	Writer->WriteObjectStart();
	Writer->WriteValue(TEXT("Name"), Version.Name);
	Writer->WriteValue(TEXT("Crc"), Version.Crc);
	Writer->WriteArrayStart(TEXT("Content"));
	for (const FRemoteDataDescribe& Data : Version.Content)
	{
		WriteElement(*Writer, Data, false);
	}
	Writer->WriteArrayEnd();
	Writer->WriteObjectEnd();
	Writer->Close();
}

void RemoteDataDescribeToJson(const FRemoteDataDescribe& Data, FString& OutJson)
{
	TSharedRef<FWriter> Writer = FWriterFactory::Create(&OutJson);
	WriteElement(*Writer, Data, true);
	Writer->Close();
}

// Unlike the reader for versions, this one replaces the generated Crc with an empty text when the
// member is missing. Len passes through a double, which holds whole numbers exactly up to 2 to the
// power of 53. On false the record is untouched.
bool JsonToRemoteDataDescribe(const FString& Json, FRemoteDataDescribe& OutData)
{
	const TSharedPtr<FJsonObject> Object = ParseObject(Json);
	if (!Object.IsValid())
	{
		return false;
	}
	// Every field is set: a missing or unconvertible member gives its empty value.
	OutData.Len = int64(Object->GetNumberField(TEXT("Len")));
	OutData.Link = Object->GetStringField(TEXT("Link"));
	OutData.Crc = Object->GetStringField(TEXT("Crc"));
	OutData.InstallationPath = Object->GetStringField(TEXT("InstallationPath"));
	OutData.bDiscard = Object->GetBoolField(TEXT("bDiscard"));
	OutData.bMajorVersion = Object->GetBoolField(TEXT("bMainVersion"));
	return true;
}

void VersionListToJson(const FVersionList& List, FString& OutJson)
{
	TSharedRef<FWriter> Writer = FWriterFactory::Create(&OutJson);
	Writer->WriteObjectStart();
	Writer->WriteValue(TEXT("Name"), List.Name);
	Writer->WriteValue(TEXT("Crc"), List.Crc);
	Writer->WriteArrayStart(TEXT("Content"));
	for (const FString& Item : List.Content)
	{
		Writer->WriteValue(Item);
	}
	Writer->WriteArrayEnd();
	Writer->WriteObjectEnd();
	Writer->Close();
}

bool JsonToVersionList(const FString& Json, FVersionList& OutList)
{
	const TSharedPtr<FJsonObject> Object = ParseObject(Json);
	if (!Object.IsValid())
	{
		return false;
	}
	// Name is read first, so when Crc or Content is missing the call returns false with OutList
	// already partly filled. Use the list only on true.
	if (!Object->TryGetStringField(TEXT("Name"), OutList.Name) || !Object->TryGetStringField(TEXT("Crc"), OutList.Crc))
	{
		return false;
	}
	const TArray<TSharedPtr<FJsonValue>>* Items = nullptr;
	if (!Object->TryGetArrayField(TEXT("Content"), Items))
	{
		return false;
	}
	for (const TSharedPtr<FJsonValue>& Item : *Items)
	{
		FString Text;
		if (!Item.IsValid() || !Item->TryGetString(Text))
		{
			// An item that is not text is kept as an empty string, not skipped, so later items
			// keep their positions: ["a", {}, "b"] gives "a", "" and "b".
			Text.Empty();
		}
		// Adds to whatever the list already holds; nothing here empties it first.
		OutList.Content.Add(Text);
	}
	return true;
}
