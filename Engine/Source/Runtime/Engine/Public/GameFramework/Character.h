// A pawn with a capsule root ("CollisionCylinder", radius 34, half height
// 88), a body mesh attached to it ("CharacterMesh0") and a movement component.
#pragma once

#include "GameFramework/Pawn.h"
#include "Components/CapsuleComponent.h"
#include "Components/SkeletalMeshComponent.h"
#include "GameFramework/CharacterMovementComponent.h"

UCLASS()
class ACharacter : public APawn
{
	GENERATED_BODY()
	VESK_CLASS(ACharacter, APawn)

public:
	ACharacter();

	USkeletalMeshComponent* GetMesh() const { return Mesh; }
	UCapsuleComponent* GetCapsuleComponent() const { return CapsuleComponent; }
	UCharacterMovementComponent* GetCharacterMovement() const { return CharacterMovement; }

	static const FName MeshComponentName;
	static const FName CapsuleComponentName;
	static const FName CharacterMovementComponentName;

private:
	UPROPERTY() USkeletalMeshComponent* Mesh = nullptr;
	UPROPERTY() UCapsuleComponent* CapsuleComponent = nullptr;
	UPROPERTY() UCharacterMovementComponent* CharacterMovement = nullptr;
};
