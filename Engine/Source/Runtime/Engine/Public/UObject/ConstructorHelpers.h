// Constructor-time lookups of content by path. A class finder completes a
// Blueprint asset path to its generated class ("/Game/A/B" finds
// "/Game/A/B.B_C"). A failed lookup is logged once per finder (an Error in
// LogVeskContent) and leaves Class / Object null.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

namespace ConstructorHelpers
{
	UClass* VeskFindClass(const TCHAR* Path, const UClass* BaseClass);
	UObject* VeskFindObject(const TCHAR* Path, const UClass* Class);

	template <class T>
	struct FClassFinder
	{
		TSubclassOf<T> Class;
		explicit FClassFinder(const TCHAR* ClassToFind) { Class = VeskFindClass(ClassToFind, T::StaticClass()); }
		bool Succeeded() const { return Class.Get() != nullptr; }
	};

	template <class T>
	struct FObjectFinder
	{
		T* Object = nullptr;
		explicit FObjectFinder(const TCHAR* ObjectToFind) { Object = static_cast<T*>(VeskFindObject(ObjectToFind, T::StaticClass())); }
		bool Succeeded() const { return Object != nullptr; }
	};

	template <class T>
	struct FObjectFinderOptional
	{
		explicit FObjectFinderOptional(const TCHAR* InPath) : Path(InPath) {}
		T* Get()
		{
			if (!bLooked)
			{
				Object = static_cast<T*>(VeskFindObject(*Path, T::StaticClass()));
				bLooked = true;
			}
			return Object;
		}
		bool Succeeded() { return Get() != nullptr; }

	private:
		FString Path;
		T* Object = nullptr;
		bool bLooked = false;
	};
}
