// UPackage: the outermost object of a set of objects ("/Script/ZARU" holds a
// module's classes, "/Engine/Transient" what has no other home).
#pragma once

#include "UObject/Class.h"

class UPackage : public UObject
{
	VESK_CLASS(UPackage, UObject)

public:
	UPackage() = default;
};

// The package of objects that are never saved; rooted.
UPackage* GetTransientPackage();
// The package named PackageName ("/Game/Maps/Hall"), made when missing.
UPackage* CreatePackage(const TCHAR* PackageName);
UPackage* FindPackage(UObject* InOuter, const TCHAR* PackageName);
