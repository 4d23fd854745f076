#include "ZARU.h"

DEFINE_LOG_CATEGORY(ZARULog);

const FName DR_MetaHuman(TEXT("DR_MetaHuman"));
const FName DR_Pose(TEXT("DR_Pose"));
