// Any bytes as a downloaded picture, read as PNG and as JPEG into every pixel
// form: a header never makes the reader allocate past the pixel cap, the
// pixels fill exactly the size read, and pixels that decode encode again.
#include "IImageWrapperModule.h"

#include <cstddef>
#include <cstdint>

namespace
{
	void Check(bool bCondition)
	{
		if (!bCondition)
		{
			__builtin_trap();
		}
	}

	void Decode(EImageFormat Format, const uint8_t* Data, size_t Size)
	{
		const TSharedPtr<IImageWrapper> Reader = IImageWrapperModule::Get().CreateImageWrapper(Format);
		Check(Reader.IsValid());
		if (!Reader->SetCompressed(Data, (int64)Size))
		{
			return;
		}
		const int64 Pixels = (int64)Reader->GetWidth() * Reader->GetHeight();
		Check(Pixels > 0 && Pixels <= IImageWrapper::MaxPixels);
		for (const ERGBFormat Form : {ERGBFormat::BGRA, ERGBFormat::RGBA, ERGBFormat::Gray})
		{
			TArray<uint8> Raw;
			if (!Reader->GetRaw(Form, 8, Raw))
			{
				continue;
			}
			const int64 Channels = Form == ERGBFormat::Gray ? 1 : 4;
			Check(Raw.Num() == Pixels * Channels);
			if (Form == ERGBFormat::BGRA && Pixels <= 4096)
			{
				const TSharedPtr<IImageWrapper> Writer = IImageWrapperModule::Get().CreateImageWrapper(EImageFormat::PNG);
				Check(Writer->SetRaw(Raw.GetData(), Raw.Num(), Reader->GetWidth(), Reader->GetHeight(), Form, 8));
				const TArray<uint8> Png = Writer->GetCompressed();
				const TSharedPtr<IImageWrapper> Again = IImageWrapperModule::Get().CreateImageWrapper(EImageFormat::PNG);
				TArray<uint8> Back;
				Check(Again->SetCompressed(Png.GetData(), Png.Num()) && Again->GetRaw(Form, 8, Back) && Back == Raw);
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
