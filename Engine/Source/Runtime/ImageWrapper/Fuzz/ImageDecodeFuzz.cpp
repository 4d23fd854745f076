// Any bytes as a downloaded picture, read as PNG and as JPEG into every pixel
// form: a header never makes the reader allocate past the pixel cap, the
// pixels fill exactly the size read, and pixels that decode encode again.
#include "IImageWrapperModule.h"
#include "VeskFuzzSupport.h"

#include <cstddef>
#include <cstdint>

namespace
{
	void Decode(EImageFormat Format, const uint8_t* Data, size_t Size)
	{
		const TSharedPtr<IImageWrapper> Reader = IImageWrapperModule::Get().CreateImageWrapper(Format);
		VeskFuzzCheck(Reader.IsValid());
		if (!Reader->SetCompressed(Data, (int64)Size))
		{
			return;
		}
		const int64 Pixels = (int64)Reader->GetWidth() * Reader->GetHeight();
		VeskFuzzCheck(Pixels > 0 && Pixels <= IImageWrapper::MaxPixels);
		for (const ERGBFormat Form : {ERGBFormat::BGRA, ERGBFormat::RGBA, ERGBFormat::Gray})
		{
			TArray<uint8> Raw;
			if (!Reader->GetRaw(Form, 8, Raw))
			{
				continue;
			}
			const int64 Channels = Form == ERGBFormat::Gray ? 1 : 4;
			VeskFuzzCheck(Raw.Num() == Pixels * Channels);
			if (Form == ERGBFormat::BGRA && Pixels <= 4096)
			{
				const TSharedPtr<IImageWrapper> Writer = IImageWrapperModule::Get().CreateImageWrapper(EImageFormat::PNG);
				VeskFuzzCheck(Writer->SetRaw(Raw.GetData(), Raw.Num(), Reader->GetWidth(), Reader->GetHeight(), Form, 8));
				const TArray<uint8> Png = Writer->GetCompressed();
				const TSharedPtr<IImageWrapper> Again = IImageWrapperModule::Get().CreateImageWrapper(EImageFormat::PNG);
				TArray<uint8> Back;
				VeskFuzzCheck(Again->SetCompressed(Png.GetData(), Png.Num()) && Again->GetRaw(Form, 8, Back) && Back == Raw);
			}
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	Decode(EImageFormat::PNG, Data, Size);
	Decode(EImageFormat::JPEG, Data, Size);
	return 0;
}
