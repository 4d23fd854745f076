// Stand-in for the engine's Json module: the JSON document model, the reader
// (nlohmann underneath) and the condensed and pretty writers.
#pragma once

#include "CoreMinimal.h"
#include "JsonGlobals.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Policies/PrettyJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonTypes.h"
#include "Serialization/JsonWriter.h"
