// Kinds of JSON values, shared by the document model, the reader and the writers.
#pragma once

#include "CoreMinimal.h"

enum class EJson
{
	None,
	Null,
	String,
	Number,
	Boolean,
	Array,
	Object
};
