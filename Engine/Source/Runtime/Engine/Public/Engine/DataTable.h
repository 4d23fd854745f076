#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

// Base of data-table and data-registry row structs.
USTRUCT()
struct FTableRowBase
{
	VESK_STRUCT(FTableRowBase)
	virtual ~FTableRowBase() = default;
};
