/*
 * Runs the image library against real encoders and real files. Six known pixels are wrapped as PNG
 * or JPEG, passed to the library as base64 text or raw bytes, and its textures, files and byte
 * arrays are decoded again and compared byte for byte. The refused inputs are checked for side
 * effects as well: an existing file keeps its bytes and an output array does not keep old ones.
 * File tests work in a temporary folder that goes away with its owner at the end of the scope.
 */
#include "Engine/Texture2D.h"
#include "IImageWrapperModule.h"
#include "Misc/Base64.h"
#include "Misc/FileHelper.h"
#include "UObject/StrongObjectPtr.h"
#include "VeskChatGPTHandleImageLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
	// Three by two pixels at four bytes each, so 24 bytes; the size checks below count on that
	// number.
	TArray<uint8> Pixels3x2()
	{
		// Blue, green, red, alpha; every pixel different, alpha included.
		return {10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 0, 100, 110, 120, 255, 130, 140, 150, 64, 160, 170, 180, 255};
	}

	// Builds the input through the engine's own image wrapper, so the library is not tested
	// against its own encoder. PNG keeps every pixel exactly; JPEG does not, and its result is
	// used here only as something to refuse.
	TArray<uint8> Encode(EImageFormat Format, const TArray<uint8>& BGRA, int32 Width, int32 Height)
	{
		const TSharedPtr<IImageWrapper> Writer = IImageWrapperModule::Get().CreateImageWrapper(Format);
		EXPECT_TRUE(Writer->SetRaw(BGRA.GetData(), BGRA.Num(), Width, Height, ERGBFormat::BGRA, 8));
		return Writer->GetCompressed(90);
	}

	// Format picks the channel order of the result, which lets a test read the same file as BGRA
	// or RGBA. A failed step is reported without ending the test, and the comparison in the caller
	// then fails too.
	TArray<uint8> DecodePng(const TArray<uint8>& Png, ERGBFormat Format)
	{
		const TSharedPtr<IImageWrapper> Reader = IImageWrapperModule::Get().CreateImageWrapper(EImageFormat::PNG);
		TArray<uint8> Raw;
		EXPECT_TRUE(Reader->SetCompressed(Png.GetData(), Png.Num()));
		EXPECT_TRUE(Reader->GetRaw(Format, 8, Raw));
		return Raw;
	}

	struct FTempFolder
	{
		std::string Path;
		FTempFolder()
		{
			// mkdtemp replaces the six X in place, so this has to be a writable array and not a
			// pointer to a literal.
			char Template[] = "/tmp/VeskHandleImageXXXXXX";
			Path = mkdtemp(Template);
		}
		~FTempFolder() { std::filesystem::remove_all(Path); }
		FString File(const char* Name) const { return VeskUtf8ToString(Path + "/" + Name); }
	};

	TEST(VeskChatGPTHandleImage, Base64PngBecomesATextureOfItsPixels)
	{
		const FString Base64 = FBase64::Encode(Encode(EImageFormat::PNG, Pixels3x2(), 3, 2));
		// The strong pointer keeps the transient texture from being garbage collected while its
		// mip is read.
		TStrongObjectPtr<UTexture2D> Texture(UVeskChatGPTHandleImageLibrary::IamgeBase64DataToTexture2D(Base64));
		ASSERT_TRUE(Texture.IsValid());
		EXPECT_EQ(Texture->GetSizeX(), 3);
		EXPECT_EQ(Texture->GetSizeY(), 2);
		EXPECT_EQ(Texture->GetPixelFormat(), PF_B8G8R8A8);
		EXPECT_TRUE(Texture->HasAnyFlags(RF_Transient));
		const FByteBulkData& Bulk = Texture->GetPlatformData()->Mips[0].BulkData;
		// 3 * 2 * 4 = 24. It must hold before going on, as the copy below reads exactly 24 bytes.
		ASSERT_EQ(Bulk.GetBulkDataSize(), 24);
		TArray<uint8> Mip;
		Mip.Append(static_cast<const uint8*>(Bulk.LockReadOnly()), 24);
		Bulk.Unlock();
		EXPECT_EQ(Mip, Pixels3x2());

		// Saved again, the file is a PNG of the same pixels.
		FTempFolder Temp;
		ASSERT_TRUE(UVeskChatGPTHandleImageLibrary::SaveTexture2DToLocalDisk(Texture.Get(), Temp.File("t.png")));
		TArray<uint8> Saved;
		ASSERT_TRUE(FFileHelper::LoadFileToArray(Saved, *Temp.File("t.png")));
		EXPECT_EQ(DecodePng(Saved, ERGBFormat::BGRA), Pixels3x2());
	}

	TEST(VeskChatGPTHandleImage, WhatDoesNotDecodeGivesNothing)
	{
		TArray<uint8> Solid;
		for (int32 I = 0; I < 8 * 8; ++I)
		{
			Solid.Append({1, 2, 3, 255});
		}
		// Valid base64 of a valid image: only the format is wrong, so the PNG check itself has to
		// refuse it.
		const FString Jpeg = FBase64::Encode(Encode(EImageFormat::JPEG, Solid, 8, 8));
		// In turn: no text, an image that is not PNG, characters outside the base64 alphabet, and
		// good base64 whose five bytes are no image.
		const FString Cases[] = {FString(), Jpeg, TEXT("not*base64!"), FBase64::Encode(TArray<uint8>({1, 2, 3, 4, 5}))};
		FTempFolder Temp;
		const FString Existing = Temp.File("keep.png");
		// Three bytes stand where the refused saves aim; finding three afterwards shows that a
		// failed decode does not touch the target.
		ASSERT_TRUE(FFileHelper::SaveArrayToFile(TArray<uint8>({'o', 'l', 'd'}), *Existing));
		for (const FString& Text : Cases)
		{
			EXPECT_EQ(UVeskChatGPTHandleImageLibrary::IamgeBase64DataToTexture2D(Text), nullptr);
			EXPECT_FALSE(UVeskChatGPTHandleImageLibrary::SaveIamgeBase64DataToLocalDisk(Text, Existing));
		}
		TArray<uint8> Kept;
		ASSERT_TRUE(FFileHelper::LoadFileToArray(Kept, *Existing));
		EXPECT_EQ(Kept.Num(), 3);
		EXPECT_FALSE(UVeskChatGPTHandleImageLibrary::SaveTexture2DToLocalDisk(nullptr, Temp.File("none.png")));
		EXPECT_FALSE(std::filesystem::exists(Temp.Path + "/none.png"));
	}

	TEST(VeskChatGPTHandleImage, Base64SavedAsPng)
	{
		FTempFolder Temp;
		const FString Base64 = FBase64::Encode(Encode(EImageFormat::PNG, Pixels3x2(), 3, 2));
		EXPECT_FALSE(UVeskChatGPTHandleImageLibrary::SaveIamgeBase64DataToLocalDisk(Base64, FString()));
		// The folder "sub" does not exist yet, so the save has to create it.
		ASSERT_TRUE(UVeskChatGPTHandleImageLibrary::SaveIamgeBase64DataToLocalDisk(Base64, Temp.File("sub/a.png")));
		TArray<uint8> Saved;
		ASSERT_TRUE(FFileHelper::LoadFileToArray(Saved, *Temp.File("sub/a.png")));
		EXPECT_EQ(DecodePng(Saved, ERGBFormat::BGRA), Pixels3x2());
	}

	TEST(VeskChatGPTHandleImage, CompressImageArray)
	{
		// Starts with stale bytes to show that a refused call empties the output instead of
		// leaving an old result in it.
		TArray<uint8> Out = {9, 9, 9};
		EXPECT_FALSE(UVeskChatGPTHandleImageLibrary::CompressImageArray(0, 1, Pixels3x2(), Out));
		EXPECT_EQ(Out.Num(), 0);
		Out = {9};
		EXPECT_FALSE(UVeskChatGPTHandleImageLibrary::CompressImageArray(1, 0, Pixels3x2(), Out));
		EXPECT_EQ(Out.Num(), 0);
		EXPECT_FALSE(UVeskChatGPTHandleImageLibrary::CompressImageArray(1, 1, TArray<uint8>(), Out));
		// The product of -2 and -3 is 6, just the number of pixels given, so a check of the
		// product alone would let this through.
		EXPECT_FALSE(UVeskChatGPTHandleImageLibrary::CompressImageArray(-2, -3, Pixels3x2(), Out));
		// Fewer bytes than the size needs: nothing is read beyond them.
		EXPECT_FALSE(UVeskChatGPTHandleImageLibrary::CompressImageArray(4, 2, Pixels3x2(), Out));

		// Blue 0, green 0, red 255 is pure red; read back as RGBA the 255 comes first, which
		// proves the channels were swapped correctly.
		ASSERT_TRUE(UVeskChatGPTHandleImageLibrary::CompressImageArray(1, 1, TArray<uint8>({0, 0, 255, 255}), Out));
		EXPECT_EQ(DecodePng(Out, ERGBFormat::RGBA), TArray<uint8>({255, 0, 0, 255}));

		// Pixels beyond the size are ignored.
		ASSERT_TRUE(UVeskChatGPTHandleImageLibrary::CompressImageArray(2, 1, Pixels3x2(), Out));
		TArray<uint8> First2 = Pixels3x2();
		// 2 * 1 pixels are 8 bytes, the part of the input the PNG should hold.
		First2.SetNum(8);
		EXPECT_EQ(DecodePng(Out, ERGBFormat::BGRA), First2);
	}

	TEST(VeskChatGPTHandleImage, FunctionsCallableByName)
	{
		UClass* Class = UVeskChatGPTHandleImageLibrary::StaticClass();
		// The reflected name goes without the U prefix of the C++ class.
		EXPECT_EQ(Class->GetName(), FString(TEXT("VeskChatGPTHandleImageLibrary")));
		for (const TCHAR* Name : {TEXT("CompressImageArray"), TEXT("IamgeBase64DataToTexture2D"), TEXT("SaveIamgeBase64DataToLocalDisk"), TEXT("SaveTexture2DToLocalDisk")})
		{
			const UFunction* Function = Class->FindFunctionByName(FName(Name));
			ASSERT_NE(Function, nullptr) << VeskStringToUtf8(Name);
			EXPECT_TRUE(Function->IsStatic());
		}
		EXPECT_EQ(Class->GetSuperClass(), UObject::StaticClass());
	}
}
