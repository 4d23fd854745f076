// Stand-in for the engine's tickable objects: plain objects ticked once per
// frame by the engine loop, in the order they were made.
#pragma once

#include "CoreMinimal.h"
#include "Stats/Stats.h"

class UWorld;

enum class ETickableTickType : uint8
{
	Conditional, // ticks while IsTickable() is true
	Always,
	Never,
};

class FTickableGameObject
{
public:
	// Registers for ticking from the next TickObjects on; safe during a tick.
	FTickableGameObject();
	virtual ~FTickableGameObject();
	FTickableGameObject(const FTickableGameObject&) = delete;
	FTickableGameObject& operator=(const FTickableGameObject&) = delete;

	virtual void Tick(float DeltaTime) = 0;
	virtual TStatId GetStatId() const = 0;
	virtual ETickableTickType GetTickableTickType() const { return ETickableTickType::Conditional; }
	virtual bool IsTickable() const { return true; }
	virtual bool IsTickableInEditor() const { return false; }

	// Ticks every registered object in registration order. An object made
	// during the pass waits for the next one; one destroyed during the pass is
	// not ticked again.
	static void TickObjects(float DeltaTime);
};
