#include "ZARU.h"
#include "Modules/ModuleManager.h"

DEFINE_LOG_CATEGORY(ZARULog);

const FName DR_MetaHuman(TEXT("DR_MetaHuman"));
const FName DR_Pose(TEXT("DR_Pose"));

// The engine's default game module: all client behaviour starts from the
// classes the engine makes (game instance, game mode, widgets).
IMPLEMENT_PRIMARY_GAME_MODULE(FDefaultGameModuleImpl, ZARU, "ZARU");
