#pragma once

#include "CoreMinimal.h"
#include "VABPreviewCharacter.h"
#include "Table/ZARUTableTypes.h"

// A character of the client: a preview character that knows its row in the
// DR_MetaHuman registry, so a click hands it to the player controller.
UCLASS(config = Game)
class ACharacterBase : public AVABPreviewCharacter
{
	GENERATED_BODY()
	VESK_CLASS(ACharacterBase, AVABPreviewCharacter)

public:
	virtual void BeginPlay() override;
	virtual void Tick(float DeltaSeconds) override;

	UFUNCTION(BlueprintPure) int32 GetCharacterID() const { return CharacterID; }
	UFUNCTION() void SetCharacterID(int32 InNewID) { CharacterID = InNewID; }

	// Null while CharacterID is -1.
	const FMetaHumanCharacterTable* GetCharacterTable() const;
	// Null while CharacterID is -1 or its character row is missing.
	const FPoseTable* GetPoseTable() const;

protected:
	// -1: no row.
	UPROPERTY(EditDefaultsOnly, BlueprintReadOnly) int32 CharacterID = -1;
};
