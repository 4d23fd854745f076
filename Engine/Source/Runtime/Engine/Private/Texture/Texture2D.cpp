/*
 * Creates transient 2D textures with a single zero-filled mip and guards pixel bytes with a lock
 * flag. The texture owns its platform data and deletes it on destruction. Pixel access goes
 * through Lock or LockReadOnly, then Unlock; even two read locks may not overlap, and Realloc must
 * stay outside such a pair.
 */
#include "Engine/Texture2D.h"

#include "Misc/AssertionMacros.h"
#include "UObject/UObjectGlobals.h"

IMPLEMENT_VESK_CLASS(UTexture2D, "/Script/Engine") {}

void* FByteBulkData::Lock(uint32 LockFlags)
{
	checkf(!bLocked, TEXT("Bulk data locked twice"));
	bLocked = true;
	return Bytes.GetData();
}

const void* FByteBulkData::LockReadOnly() const
{
	checkf(!bLocked, TEXT("Bulk data locked twice"));
	bLocked = true;
	return Bytes.GetData();
}

void FByteBulkData::Unlock() const
{
	checkf(bLocked, TEXT("Bulk data unlocked without a lock"));
	bLocked = false;
}

void FByteBulkData::Realloc(int64 NumBytes)
{
	checkf(!bLocked, TEXT("Bulk data resized while locked"));
	Bytes.SetNumZeroed(static_cast<int32>(NumBytes));
}

UTexture2D::~UTexture2D()
{
	delete PlatformData;
}

UTexture2D* UTexture2D::CreateTransient(int32 InSizeX, int32 InSizeY, EPixelFormat InFormat, const FName InName)
{
	const int32 PixelBytes = GetPixelFormatBytes(InFormat);
	// Widened to 64 bits before multiplying: 32768 x 32768 at 4 bytes is 4294967296, above
	// MAX_int32, so the result is null. Realloc's cast to int32 relies on this limit.
	if (InSizeX <= 0 || InSizeY <= 0 || PixelBytes == 0 || static_cast<int64>(InSizeX) * InSizeY * PixelBytes > MAX_int32)
	{
		return nullptr;
	}
	UTexture2D* Texture = NewObject<UTexture2D>(GetTransientPackage(), UTexture2D::StaticClass(), InName, RF_Transient);
	Texture->PlatformData = new FTexturePlatformData();
	Texture->PlatformData->SizeX = InSizeX;
	Texture->PlatformData->SizeY = InSizeY;
	Texture->PlatformData->PixelFormat = InFormat;
	FTexture2DMipMap& Mip = Texture->PlatformData->Mips[Texture->PlatformData->Mips.AddDefaulted()];
	Mip.SizeX = InSizeX;
	Mip.SizeY = InSizeY;
	Mip.BulkData.Realloc(static_cast<int64>(InSizeX) * InSizeY * PixelBytes);
	return Texture;
}
