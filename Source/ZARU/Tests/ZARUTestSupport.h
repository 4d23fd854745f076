// A temporary copy of the client's project folder (Config/ and Content/ of
// the repository) for tests, and the reflected types the tests observe.
#pragma once

#include "CoreMinimal.h"
#include "Game/ZARUGameModeBase.h"
#include "Game/ZARUPlayerController.h"
#include "EngineTestHarness.h"
#include "Engine/World.h"

#include <string>

class FZARUTestProject
{
public:
	FZARUTestProject();
	~FZARUTestProject();
	const FString& Get() const { return Dir; }
	// Writes Relative (below the project folder) with Text.
	void WriteFile(const FString& Relative, const std::string& Text) const;

private:
	FString Dir;
};

// A controller that records the codes its popups' Sure buttons hand back.
UCLASS()
class ATestZARUPlayerController : public AZARUPlayerController
{
	VESK_CLASS(ATestZARUPlayerController, AZARUPlayerController)
public:
	TArray<uint8> SureCodes;

protected:
	virtual void OnSureButtonClicked(uint8 InProtocol) override
	{
		Super::OnSureButtonClicked(InProtocol);
		SureCodes.Add(InProtocol);
	}
};

UCLASS()
class ATestZARUGameMode : public AZARUGameModeBase
{
	VESK_CLASS(ATestZARUGameMode, AZARUGameModeBase)
public:
	ATestZARUGameMode() { PlayerControllerClass = ATestZARUPlayerController::StaticClass(); }
};

// Frames of exactly representable length, so summed time is exact.
constexpr float TestFrame = 0.25f;
