/*
 * Converts between base64 PNG text, raw pixels, textures and PNG files. Base64 input goes through
 * DecodeBase64Png, and both save functions end in SavePng, which relies on the size check in
 * CompressImageArray. Between the steps pixels are always 8-bit BGRA, four bytes each. Nothing is
 * kept between calls, and failure is reported only as false or a null texture.
 */
#include "VeskChatGPTHandleImageLibrary.h"

#include "Engine/Texture2D.h"
#include "HAL/FileManager.h"
#include "IImageWrapperModule.h"
#include "Misc/Base64.h"
#include "Misc/FileHelper.h"

#include <cstring>

IMPLEMENT_VESK_CLASS(UVeskChatGPTHandleImageLibrary, "/Script/VeskChatGPTHandleImage")
{
	VESK_FUNCTION(CompressImageArray);
	VESK_FUNCTION(IamgeBase64DataToTexture2D);
	VESK_FUNCTION(SaveIamgeBase64DataToLocalDisk);
	VESK_FUNCTION(SaveTexture2DToLocalDisk);
}

namespace
{
	// Base64 text of a PNG to its BGRA pixels; only PNG is tried.
	bool DecodeBase64Png(const FString& Base64, TArray<uint8>& OutBGRA, int32& OutWidth, int32& OutHeight)
	{
		TArray<uint8> Compressed;
		if (!FBase64::Decode(Base64, Compressed))
		{
			return false;
		}
		const TSharedPtr<IImageWrapper> Reader = IImageWrapperModule::Get().CreateImageWrapper(EImageFormat::PNG);
		if (!Reader.IsValid() || !Reader->SetCompressed(Compressed.GetData(), Compressed.Num()))
		{
			return false;
		}
		if (!Reader->GetRaw(ERGBFormat::BGRA, 8, OutBGRA))
		{
			return false;
		}
		// The size is written only after the pixels have been decoded, so callers may use the
		// outputs only when the result is true.
		OutWidth = Reader->GetWidth();
		OutHeight = Reader->GetHeight();
		return OutWidth > 0 && OutHeight > 0;
	}

	bool SavePng(int32 Width, int32 Height, const TArray<uint8>& BGRA, const FString& FileName)
	{
		TArray<uint8> Png;
		if (!UVeskChatGPTHandleImageLibrary::CompressImageArray(Width, Height, BGRA, Png))
		{
			return false;
		}
		return FFileHelper::SaveArrayToFile(Png, *FileName, &IFileManager::Get(), 0);
	}
}

bool UVeskChatGPTHandleImageLibrary::CompressImageArray(int32 InSizeX, int32 InSizeY, const TArray<uint8>& InUncompressedBGRA, TArray<uint8>& OutCompressedBtye)
{
	// Cleared first, so a refused call leaves no old data and the size test at the end can stand
	// for success.
	OutCompressedBtye.Empty();
	// Never read beyond the pixels there are: too few bytes for the size encode nothing.
	if (InSizeX <= 0 || InSizeY <= 0 || static_cast<int64>(InSizeX) * InSizeY > InUncompressedBGRA.Num() / 4)
	{
		// A 2x2 image needs 4 pixels: 15 bytes give 15 / 4 = 3 and are refused, 16 pass. The
		// product is taken in 64 bits because 65536 x 65536 would overflow int32.
		return false;
	}
	const TSharedPtr<IImageWrapper> Writer = IImageWrapperModule::Get().CreateImageWrapper(EImageFormat::PNG);
	// Passes exactly the bytes the size calls for, so surplus bytes at the end of the array are
	// ignored.
	if (Writer.IsValid() && Writer->SetRaw(InUncompressedBGRA.GetData(), static_cast<int64>(InSizeX) * InSizeY * 4, InSizeX, InSizeY, ERGBFormat::BGRA, 8))
	{
		OutCompressedBtye = Writer->GetCompressed();
	}
	return OutCompressedBtye.Num() > 0;
}

UTexture2D* UVeskChatGPTHandleImageLibrary::IamgeBase64DataToTexture2D(FString InIamgeBase64String)
{
	TArray<uint8> BGRA;
	int32 Width = 0;
	int32 Height = 0;
	if (!DecodeBase64Png(InIamgeBase64String, BGRA, Width, Height))
	{
		return nullptr;
	}
	UTexture2D* Texture = UTexture2D::CreateTransient(Width, Height, PF_B8G8R8A8);
	if (Texture == nullptr)
	{
		return nullptr;
	}
	FTexture2DMipMap& Mip = Texture->GetPlatformData()->Mips[0];
	void* Pixels = Mip.BulkData.Lock(LOCK_READ_WRITE);
	// Copies the smaller of the two sizes, so neither the decoded array nor the mip buffer is
	// overrun.
	std::memcpy(Pixels, BGRA.GetData(), static_cast<size_t>(std::min<int64>(BGRA.Num(), Mip.BulkData.GetBulkDataSize())));
	Mip.BulkData.Unlock();
	// Comes after the unlock, because it builds the render resource from the mip data just
	// written.
	Texture->UpdateResource();
	return Texture;
}

// The image is decoded and encoded again, so the file may differ byte for byte from the input, and
// text that is no PNG never reaches the disk.
bool UVeskChatGPTHandleImageLibrary::SaveIamgeBase64DataToLocalDisk(FString InIamgeBase64String, FString InFileName)
{
	TArray<uint8> BGRA;
	int32 Width = 0;
	int32 Height = 0;
	if (!DecodeBase64Png(InIamgeBase64String, BGRA, Width, Height))
	{
		return false;
	}
	return SavePng(Width, Height, BGRA, InFileName);
}

bool UVeskChatGPTHandleImageLibrary::SaveTexture2DToLocalDisk(UTexture2D* InTexture2D, const FString& InFileName)
{
	if (InTexture2D == nullptr)
	{
		return false;
	}
	const FTexturePlatformData* Data = InTexture2D->GetPlatformData();
	// Other pixel formats are refused rather than converted, since the bytes go to the encoder as
	// BGRA unchanged.
	if (Data == nullptr || Data->Mips.Num() == 0 || Data->PixelFormat != PF_B8G8R8A8)
	{
		return false;
	}
	const FTexture2DMipMap& Mip = Data->Mips[0];
	TArray<uint8> BGRA;
	const uint8* Pixels = static_cast<const uint8*>(Mip.BulkData.LockReadOnly());
	// Takes a copy of the largest mip, so the lock can be released before the slower encoding and
	// writing.
	BGRA.Append(Pixels, static_cast<int32>(Mip.BulkData.GetBulkDataSize()));
	Mip.BulkData.Unlock();
	return SavePng(Data->SizeX, Data->SizeY, BGRA, InFileName);
}
