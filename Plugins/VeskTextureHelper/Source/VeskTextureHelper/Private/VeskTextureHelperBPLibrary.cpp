#include "VeskTextureHelperBPLibrary.h"
#include "IImageWrapperModule.h"
#include "Engine/Texture2D.h"
#include "Engine/Engine.h"
#include "Engine/GameViewportClient.h"
#include "Engine/World.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

#include <cstring>

void UVeskTextureHelperBPLibrary::TurnBlack(TArray<uint8>& InOutRaw)
{
	const int32 Num = InOutRaw.Num();
	for (int32 Index = 0; Index < Num; Index += 4)
	{
		// Tested in order; a group cut short by the end of the array stays as it is.
		if (Index + 2 >= Num)
		{
			break;
		}
		if (InOutRaw[Index] <= 5 && InOutRaw[Index + 1] <= 5 && InOutRaw[Index + 2] <= 5)
		{
			InOutRaw[Index] = uint8(~InOutRaw[Index]);
			InOutRaw[Index + 1] = uint8(~InOutRaw[Index + 1]);
			InOutRaw[Index + 2] = uint8(~InOutRaw[Index + 2]);
		}
	}
}

UTexture2D* UVeskTextureHelperBPLibrary::Uint8ArrayToTexture2D(const TArray<uint8>& InData, EVeskImageFormat InFormat, EVeskRGBFormat InRGBFormat, bool bTurnBlack)
{
	TSharedPtr<IImageWrapper> Wrapper = IImageWrapperModule::Get().CreateImageWrapper(EImageFormat(int8(InFormat)));
	if (!Wrapper.IsValid())
	{
		return nullptr;
	}
	if (!Wrapper->SetCompressed(InData.GetData(), InData.Num()))
	{
		return nullptr;
	}
	TArray<uint8> Raw;
	if (!Wrapper->GetRaw(ERGBFormat(int8(InRGBFormat)), 8, Raw))
	{
		return nullptr;
	}
	if (bTurnBlack && Raw.Num() > 0)
	{
		TurnBlack(Raw);
	}
	UTexture2D* Texture = UTexture2D::CreateTransient(Wrapper->GetWidth(), Wrapper->GetHeight(), PF_B8G8R8A8);
	if (!Texture || !Texture->GetPlatformData() || Texture->GetPlatformData()->Mips.Num() == 0)
	{
		return nullptr;
	}
	FByteBulkData& BulkData = Texture->GetPlatformData()->Mips[0].BulkData;
	void* Pixels = BulkData.Lock(LOCK_READ_WRITE);
	// Gray pixels fill only the first quarter of the mip; the mip never gets more than it holds.
	const int64 Capacity = BulkData.GetBulkDataSize();
	std::memcpy(Pixels, Raw.GetData(), size_t(FMath::Min<int64>(Raw.Num(), Capacity)));
	BulkData.Unlock();
	Texture->UpdateResource();
	return Texture;
}

UTexture2D* UVeskTextureHelperBPLibrary::Uint8ArrayToTexture2DFromDisk(const FString& InLoadPath, EVeskImageFormat InFormat, EVeskRGBFormat InRGBFormat, bool bTurnBlack)
{
	if (!FPaths::FileExists(InLoadPath))
	{
		return nullptr;
	}
	TArray<uint8> Bytes;
	FFileHelper::LoadFileToArray(Bytes, *InLoadPath, 0);
	return Uint8ArrayToTexture2D(Bytes, InFormat, InRGBFormat, bTurnBlack);
}

FVector2D UVeskTextureHelperBPLibrary::GetViewportSize(UObject* WorldContextObject)
{
	FVector2D Size(0, 0);
	UWorld* World = GEngine ? GEngine->GetWorldFromContextObject(WorldContextObject, EGetWorldErrorMode::LogAndReturnNull) : nullptr;
	if (UGameViewportClient* Viewport = World ? World->GetGameViewport() : nullptr)
	{
		Viewport->GetViewportSize(Size);
	}
	return Size;
}

IMPLEMENT_VESK_CLASS(UVeskTextureHelperBPLibrary, "/Script/VeskTextureHelper")
{
	VESK_FUNCTION(Uint8ArrayToTexture2D);
	VESK_FUNCTION(Uint8ArrayToTexture2DFromDisk);
	VESK_FUNCTION(GetViewportSize);
}
