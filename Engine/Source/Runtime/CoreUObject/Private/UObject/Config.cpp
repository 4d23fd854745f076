/*
 * Reads and writes an object's config properties as text in an ini file, with the class path as
 * section and the field name as key. Both directions walk the class's full field list, convert
 * values through VeskImportText and VeskExportText, and treat an array as a list of lines, one per
 * element.
 */
#include "UObject/ObjectTable.h"
#include "UObject/PropertyText.h"
#include "Misc/Paths.h"

FString UObject::GetDefaultConfigFilename() const
{
	// A class whose config name is Game gives DefaultGame.ini in the project's config directory.
	return FPaths::ProjectConfigDir() + TEXT("Default") + GetClass()->ClassConfigName.ToString() + TEXT(".ini");
}

void UObject::LoadConfig(UClass* ConfigClass, const TCHAR* Filename, uint32 PropagationFlags, const FVeskField* PropertyToLoad)
{
	UClass* Class = ConfigClass ? ConfigClass : GetClass();
	const FString File = Filename ? FString(Filename) : GetDefaultConfigFilename();
	const FString Section = Class->GetPathName();
	for (const FVeskField* Field : GetClass()->GetFields())
	{
		if (!Field->HasAnyPropertyFlags(CPF_Config) || (PropertyToLoad && PropertyToLoad != Field))
		{
			continue;
		}
		void* Value = GetClass()->ContainerPtrToValuePtr(*Field, this);
		const FString Key = Field->GetName();
		if (Field->Type->Kind == EVeskFieldKind::Array)
		{
			TArray<FString> Lines;
			// With no lines for the key the array stays as it was; otherwise it is resized to the
			// number of lines.
			if (GConfig->GetArray(*Section, *Key, Lines, File) == 0)
			{
				continue;
			}
			Field->Type->ArraySetNum(Value, Lines.Num());
			for (int32 i = 0; i < Lines.Num(); ++i)
			{
				VeskImportText(Field->Type->Inner, Lines[i], Field->Type->ArrayGet(Value, i));
			}
			continue;
		}
		FString Text;
		if (GConfig->GetString(*Section, *Key, Text, File))
		{
			// A value that does not read leaves the property as it was.
			std::vector<uint8> Storage(size_t(Field->Type->Size) + size_t(Field->Type->Alignment));
			// Moves up to the next aligned address: with alignment 8 and an address 3 past a
			// multiple of 8, the shift is 5. The outer modulo turns a shift of 8 into 0. The extra
			// Alignment bytes in Storage leave room for this.
			void* Temp = Storage.data() + (Field->Type->Alignment - reinterpret_cast<UPTRINT>(Storage.data()) % Field->Type->Alignment) % Field->Type->Alignment;
			Field->Type->Construct(Temp);
			if (Field->Type->Copy)
			{
				// Starting from the current value means that whatever the import does not touch
				// keeps its present content.
				Field->Type->Copy(Temp, Value);
				if (VeskImportText(Field->Type, Text, Temp))
				{
					Field->Type->Copy(Value, Temp);
				}
			}
			Field->Type->Destruct(Temp);
		}
	}
}

void UObject::SaveConfig(EPropertyFlags Flags, const TCHAR* Filename, FConfigCacheIni* Config, bool bAllowCopyToDefaultObject)
{
	FConfigCacheIni* Cache = Config ? Config : GConfig;
	const FString File = Filename ? FString(Filename) : GetDefaultConfigFilename();
	const FString Section = GetClass()->GetPathName();
	// Null when this object is itself the default one, so no value is copied onto itself.
	UObject* Default = bAllowCopyToDefaultObject && !HasAnyFlags(RF_ClassDefaultObject) ? GetClass()->GetDefaultObject() : nullptr;
	for (const FVeskField* Field : GetClass()->GetFields())
	{
		if (!Field->HasAnyPropertyFlags(Flags))
		{
			continue;
		}
		const void* Value = GetClass()->ContainerPtrToValuePtr(*Field, static_cast<const void*>(this));
		const FString Key = Field->GetName();
		if (Field->Type->Kind == EVeskFieldKind::Array)
		{
			TArray<FString> Lines;
			for (int32 i = 0; i < Field->Type->ArrayNum(Value); ++i)
			{
				FString Line;
				VeskExportText(Field->Type->Inner, Field->Type->ArrayGet(const_cast<void*>(Value), i), Line);
				Lines.Add(Line);
			}
			Cache->SetArray(*Section, *Key, Lines, File);
		}
		else
		{
			FString Text;
			VeskExportText(Field->Type, Value, Text);
			Cache->SetString(*Section, *Key, *Text, File);
		}
		if (Default && Field->Type->Copy)
		{
			Field->Type->Copy(GetClass()->ContainerPtrToValuePtr(*Field, Default), Value);
		}
	}
	Cache->Flush(false, File);
}
