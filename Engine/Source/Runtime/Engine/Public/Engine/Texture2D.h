// A 2-D texture as the system makes and reads it: transient, 8-bit BGRA, one
// mip whose pixels live in memory. There is no renderer, so the pixels stay
// in the mip's bulk data.
#pragma once

#include "CoreMinimal.h"
#include "PixelFormat.h"
#include "UObject/Object.h"

enum EBulkDataLockFlags : uint32
{
	LOCK_READ_ONLY = 1,
	LOCK_READ_WRITE = 2,
};

// The bytes of one mip. Lock before touching them, unlock after.
class ENGINE_API FByteBulkData
{
public:
	void* Lock(uint32 LockFlags);
	const void* LockReadOnly() const;
	void Unlock() const;
	bool IsLocked() const { return bLocked; }
	int64 GetBulkDataSize() const { return Bytes.Num(); }
	void Realloc(int64 NumBytes);

private:
	TArray<uint8> Bytes;
	mutable bool bLocked = false;
};

struct ENGINE_API FTexture2DMipMap
{
	int32 SizeX = 0;
	int32 SizeY = 0;
	FByteBulkData BulkData;
};

struct ENGINE_API FTexturePlatformData
{
	int32 SizeX = 0;
	int32 SizeY = 0;
	EPixelFormat PixelFormat = PF_Unknown;
	TArray<FTexture2DMipMap> Mips;
};

UCLASS()
class ENGINE_API UTexture2D : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UTexture2D, UObject)

public:
	virtual ~UTexture2D() override;

	// A texture of the size and format with one mip of zeroed pixels, in the
	// transient package; null for a size below 1 or a format it cannot hold.
	static UTexture2D* CreateTransient(int32 InSizeX, int32 InSizeY, EPixelFormat InFormat = PF_B8G8R8A8, const FName InName = NAME_None);

	FTexturePlatformData* GetPlatformData() { return PlatformData; }
	const FTexturePlatformData* GetPlatformData() const { return PlatformData; }
	int32 GetSizeX() const { return PlatformData ? PlatformData->SizeX : 0; }
	int32 GetSizeY() const { return PlatformData ? PlatformData->SizeY : 0; }
	EPixelFormat GetPixelFormat() const { return PlatformData ? PlatformData->PixelFormat : PF_Unknown; }

	// Hands the pixels to the graphics side; without a renderer nothing moves.
	void UpdateResource() {}

private:
	FTexturePlatformData* PlatformData = nullptr;
};
