// The client's game module: its log category and the names shared by the
// character code. The module's classes register under "/Script/ZARU".
#pragma once

#include "CoreMinimal.h"

DECLARE_LOG_CATEGORY_EXTERN(ZARULog, Log, All);

// Data registry of the characters the chat screen can spawn (rows FMetaHumanCharacterTable).
extern const FName DR_MetaHuman;
// Data registry of the characters' pose assets (rows FPoseTable).
extern const FName DR_Pose;
