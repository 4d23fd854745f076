/*
 * Checks transient textures from creation to collection. Valid sizes give one mip of four-byte
 * pixels that is written and read through lock and unlock pairs, while sizes or formats that
 * cannot be stored give a null pointer. The pixel test holds its texture through a strong pointer;
 * the last test uses a weak one so that the collector may take it.
 */
#include "Engine/Texture2D.h"
#include "UObject/GarbageCollection.h"
#include "UObject/StrongObjectPtr.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
	TEST(Texture2D, TransientTextureHoldsOneMipOfBgraPixels)
	{
		TStrongObjectPtr<UTexture2D> Texture(UTexture2D::CreateTransient(3, 2));
		ASSERT_TRUE(Texture.IsValid());
		EXPECT_TRUE(Texture->HasAnyFlags(RF_Transient));
		EXPECT_EQ(Texture->GetOuter(), GetTransientPackage());
		EXPECT_EQ(Texture->GetSizeX(), 3);
		EXPECT_EQ(Texture->GetSizeY(), 2);
		EXPECT_EQ(Texture->GetPixelFormat(), PF_B8G8R8A8);
		FTexturePlatformData* Data = Texture->GetPlatformData();
		ASSERT_EQ(Data->Mips.Num(), 1);
		// 3 * 2 pixels of 4 bytes each.
		EXPECT_EQ(Data->Mips[0].BulkData.GetBulkDataSize(), 24);

		uint8* Pixels = static_cast<uint8*>(Data->Mips[0].BulkData.Lock(LOCK_READ_WRITE));
		// The last byte of the block: a new texture starts out zeroed.
		EXPECT_EQ(Pixels[23], 0);
		std::memset(Pixels, 7, 24);
		Data->Mips[0].BulkData.Unlock();
		Texture->UpdateResource();
		const uint8* Read = static_cast<const uint8*>(Data->Mips[0].BulkData.LockReadOnly());
		EXPECT_EQ(Read[0], 7);
		EXPECT_EQ(Read[23], 7);
		EXPECT_TRUE(Data->Mips[0].BulkData.IsLocked());
		Data->Mips[0].BulkData.Unlock();
	}

	TEST(Texture2D, RefusesSizesAndFormatsItCannotHold)
	{
		EXPECT_EQ(UTexture2D::CreateTransient(0, 4), nullptr);
		EXPECT_EQ(UTexture2D::CreateTransient(4, -1), nullptr);
		EXPECT_EQ(UTexture2D::CreateTransient(4, 4, PF_Unknown), nullptr);
		// 65536 * 65536 * 4 is 2 to the power of 34 bytes, more than a 32-bit size can express.
		EXPECT_EQ(UTexture2D::CreateTransient(65536, 65536), nullptr);
	}

	TEST(Texture2D, AnUnreferencedTextureIsCollected)
	{
		TWeakObjectPtr<UTexture2D> Weak(UTexture2D::CreateTransient(2, 2));
		ASSERT_TRUE(Weak.IsValid());
		CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
		EXPECT_FALSE(Weak.IsValid());
	}
}
