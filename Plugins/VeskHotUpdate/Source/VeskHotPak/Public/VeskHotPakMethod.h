// Loading typed objects that mounted paks provide: "Type'/Game/A/B.B<Suffix>'".
#pragma once

#include "CoreMinimal.h"
#include "Misc/Paths.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"
#include "VeskHotPak.h"

namespace VeskHotPakMethod
{
	// The quoted object name of Filename (an asset path without object name
	// and extension): the type prefix (or the class's name), a quote, the
	// path, a point, its clean file name, the suffix, a quote.
	inline FString MakeObjectName(const FString& TypeName, const FString& Filename, const FString& Suffix)
	{
		return TypeName + TEXT("'") + Filename + TEXT(".") + FPaths::GetCleanFilename(Filename) + Suffix + TEXT("'");
	}
}

template <typename T>
T* StaticLoadPakObject(const FString& Filename, const TCHAR* Suffix = nullptr, const TCHAR* Prefix = nullptr)
{
	const FString TypeName = Prefix ? FString(Prefix) : T::StaticClass()->GetName();
	const FString ObjectName = VeskHotPakMethod::MakeObjectName(TypeName, Filename, Suffix ? FString(Suffix) : FString());
	UE_LOG(VeskHotPakLog, Log, TEXT("StaticLoadPakObject>>ObjectName = %s"), *ObjectName);
	UObject* Object = StaticLoadObject(T::StaticClass(), nullptr, *ObjectName);
	return Object && Object->IsA(T::StaticClass()) ? static_cast<T*>(Object) : nullptr;
}
