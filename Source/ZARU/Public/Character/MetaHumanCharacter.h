#pragma once

#include "CoreMinimal.h"
#include "Character/MetaHumanCharacterBase.h"
#include "Character/MetaHumanSpeaking.h"

class UAnimMontage;
struct FMirevoSession;

// The speaking character the chat screen spawns from its DR_MetaHuman row.
UCLASS(config = Game)
class AMetaHumanCharacter : public AMetaHumanCharacterBase
{
	GENERATED_BODY()
	VESK_CLASS(AMetaHumanCharacter, AMetaHumanCharacterBase)

public:
	virtual void BeginPlay() override;
	virtual void Tick(float DeltaSeconds) override;

	// One complete sentence: its animation on the face, its sound on the
	// background player, speaking for the animation's length.
	void PlaySession(FMirevoSession& Session);
	// Queues a sound on the one background player and returns at once.
	static void PlayAudio(const FString& Path);
	// Stops the sound that plays and drops the queued ones.
	static void StopAudio();

	UFUNCTION() void OnEndAnimation();
	UFUNCTION() void OnEndMontage(UAnimMontage* Montage, bool bInterrupted);

	FSpeakingTimer SpeakingTimer;
	// The Saved folder of the local server; only its sound results are played.
	FString ServerSavedDir;
};
