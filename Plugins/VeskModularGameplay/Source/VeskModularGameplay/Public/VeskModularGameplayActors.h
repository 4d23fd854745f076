// The modular gameplay actor classes: thin subclasses of the engine's
// game-framework classes that register with the game-framework component
// manager (see Components/GameFrameworkComponentManager.h).
#pragma once

#include "VeskModularActor.h"
#include "VeskModularAIController.h"
#include "VeskModularCharacter.h"
#include "VeskModularGameMode.h"
#include "VeskModularGameModeBase.h"
#include "VeskModularGameState.h"
#include "VeskModularGameStateBase.h"
#include "VeskModularPawn.h"
#include "VeskModularPlayerController.h"
#include "VeskModularPlayerState.h"
