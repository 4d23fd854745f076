/*
 * Converts between encoded image bytes and pixels: files or byte arrays become transient textures,
 * and viewport or render target pixels become image files. Decoding and encoding go through the
 * image wrapper module, and a step that yields no wrapper or no pixels ends the work early. Render
 * targets and viewport pixels are read at once, while ScreenShotToDisk leaves a self-owned task on
 * the engine's screenshot event and returns before the file exists. That event is shared state:
 * whether it is bound decides if a new shot may start.
 */
#include "VeskTextureHelperBPLibrary.h"
#include "IImageWrapperModule.h"
#include "Engine/Texture2D.h"
#include "Engine/Engine.h"
#include "Engine/GameViewportClient.h"
#include "Engine/TextureRenderTarget2D.h"
#include "Engine/World.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

#include <cstring>

// Works on groups of four bytes and leaves the fourth alone: 3, 0, 5, 255 becomes 252, 255, 250,
// 255, while 3, 0, 6, 255 stays because one byte is above 5. A last group of three bytes is still
// tested; one of two is not.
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
	// The texture's layout is fixed whatever InRGBFormat says, so VESK_BGRA is the format whose
	// raw bytes match it.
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
	// Must follow the unlock: it builds the render resource from the mip just filled.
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

namespace
{
	// Null when the engine, the world or its viewport is missing, so the caller has one test to
	// make.
	UGameViewportClient* GameViewportOf(UObject* WorldContextObject)
	{
		UWorld* World = GEngine ? GEngine->GetWorldFromContextObject(WorldContextObject, EGetWorldErrorMode::LogAndReturnNull) : nullptr;
		return World ? World->GetGameViewport() : nullptr;
	}
}

void FVeskScreenshotTask::Start(FOnCaptured&& InCallback, bool bShowUI)
{
	// This test allows one shot at a time; returning here drops InCallback without running it.
	if (UGameViewportClient::OnScreenshotCaptured().IsBound())
	{
		return;
	}
	FVeskScreenshotTask* Task = new FVeskScreenshotTask();
	// Bound before the request, so the delivered frame finds its handler. AddRaw does not track
	// the task's lifetime; the handler has to unbind itself before the delete.
	Task->Handle = UGameViewportClient::OnScreenshotCaptured().AddRaw(Task, &FVeskScreenshotTask::OnScreenshotCaptured);
	FScreenshotRequest::RequestScreenshot(FString(), bShowUI, true);
	// The request is answered when a later frame is drawn, so the callback is in place by then.
	Task->Callback = MoveTemp(InCallback);
}

void FVeskScreenshotTask::OnScreenshotCaptured(int32 Width, int32 Height, const TArray<FColor>& Colors)
{
	Callback.ExecuteIfBound(Colors, Width, Height);
	if (Handle.IsValid())
	{
		// Frees the event for the next Start, whose test would otherwise refuse it, and leaves no
		// binding to the deleted task.
		UGameViewportClient::OnScreenshotCaptured().Remove(Handle);
	}
	Callback.Unbind();
	// Must stay last, since no member may be touched after it.
	delete this;
}

bool UVeskTextureHelperBPLibrary::ScreenShotToDisk(UObject* WorldContextObject, const FString& InSavePath, bool bShowUI, EVeskImageFormat InFormat, EVeskRGBFormat InRGBFormat)
{
	// Path and formats are captured by value because the lambda runs after this call has returned.
	FVeskScreenshotTask::Start(FVeskScreenshotTask::FOnCaptured::CreateLambda([InSavePath, InFormat, InRGBFormat](const TArray<FColor>& Colors, int32 Width, int32 Height)
		{
			TSharedPtr<IImageWrapper> Wrapper = IImageWrapperModule::Get().CreateImageWrapper(EImageFormat(int8(InFormat)));
			if (!Wrapper.IsValid())
			{
				return;
			}
			// The colours arrive as B, G, R, A bytes.
			Wrapper->SetRaw(Colors.GetData(), int64(Colors.Max()) * int64(sizeof(FColor)), Width, Height, ERGBFormat(int8(InRGBFormat)), 8, 0);
			FFileHelper::SaveArrayToFile(Wrapper->GetCompressed(0), *InSavePath, nullptr, 0);
		}),
		bShowUI);
	return true;
}

void UVeskTextureHelperBPLibrary::CaptureScreenshot(UTextureRenderTarget2D* InRenderTarget, const FString& InFilePath)
{
	if (!InRenderTarget)
	{
		return;
	}
	const TArray<FColor> Pixels = InRenderTarget->VeskReadPixels();
	TSharedPtr<IImageWrapper> Wrapper = IImageWrapperModule::Get().CreateImageWrapper(EImageFormat::PNG);
	// Evaluated left to right, so no pixels are passed on from an empty read or to a null wrapper.
	// FColor lies in memory as B, G, R, A, hence BGRA; a 5 by 2 target gives 10 * 4 = 40 bytes.
	if (Pixels.IsEmpty() || !Wrapper.IsValid() || !Wrapper->SetRaw(Pixels.GetData(), int64(Pixels.Num()) * int64(sizeof(FColor)), InRenderTarget->SizeX, InRenderTarget->SizeY, ERGBFormat::BGRA, 8, 0))
	{
		return;
	}
	const TArray<uint8> Png = Wrapper->GetCompressed(0);
	// With nothing encoded, a file already at the path keeps its content.
	if (!Png.IsEmpty())
	{
		FFileHelper::SaveArrayToFile(Png, *InFilePath, nullptr, 0);
	}
}

FVector2D UVeskTextureHelperBPLibrary::ScreenShot(UObject* WorldContextObject, TArray<FColor>& OutScreenShotData)
{
	FVector2D Size(0, 0);
	UGameViewportClient* Client = GameViewportOf(WorldContextObject);
	if (FViewport* Viewport = Client ? Client->GetGameViewport() : nullptr)
	{
		Client->GetViewportSize(Size);
		// The rectangle starts at the origin and spans the whole viewport: a size of 4 by 3 gives
		// 12 pixels.
		GetViewportScreenShot(Viewport, OutScreenShotData, FIntRect(0, 0, int32(Size.X), int32(Size.Y)));
	}
	return Size;
}

IMPLEMENT_VESK_CLASS(UVeskTextureHelperBPLibrary, "/Script/VeskTextureHelper")
{
	VESK_FUNCTION(Uint8ArrayToTexture2D);
	VESK_FUNCTION(Uint8ArrayToTexture2DFromDisk);
	VESK_FUNCTION(ScreenShotToDisk);
	VESK_FUNCTION(CaptureScreenshot);
	VESK_FUNCTION(ScreenShot);
	VESK_FUNCTION(GetViewportSize);
}
