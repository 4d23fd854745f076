#include "IImageWrapperModule.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
	TArray<uint8> Gradient(int32 Width, int32 Height)
	{
		TArray<uint8> Pixels;
		for (int32 Y = 0; Y < Height; ++Y)
		{
			for (int32 X = 0; X < Width; ++X)
			{
				Pixels.Append({static_cast<uint8>(X * 40), static_cast<uint8>(Y * 60), static_cast<uint8>(200 - X * 10), static_cast<uint8>(X == 0 ? 128 : 255)});
			}
		}
		return Pixels;
	}

	TEST(ImageWrapper, PngRoundTripKeepsEveryChannel)
	{
		const TArray<uint8> Bgra = Gradient(3, 2);
		const TSharedPtr<IImageWrapper> Writer = IImageWrapperModule::Get().CreateImageWrapper(EImageFormat::PNG);
		ASSERT_TRUE(Writer.IsValid());
		ASSERT_TRUE(Writer->SetRaw(Bgra.GetData(), Bgra.Num(), 3, 2, ERGBFormat::BGRA, 8));
		const TArray<uint8> Png = Writer->GetCompressed();
		ASSERT_GT(Png.Num(), 8);
		EXPECT_EQ(Png[1], 'P');

		const TSharedPtr<IImageWrapper> Reader = IImageWrapperModule::Get().CreateImageWrapper(EImageFormat::PNG);
		ASSERT_TRUE(Reader->SetCompressed(Png.GetData(), Png.Num()));
		EXPECT_EQ(Reader->GetWidth(), 3);
		EXPECT_EQ(Reader->GetHeight(), 2);
		EXPECT_EQ(Reader->GetBitDepth(), 8);
		TArray<uint8> Back;
		ASSERT_TRUE(Reader->GetRaw(ERGBFormat::BGRA, 8, Back));
		EXPECT_EQ(Back, Bgra);
		TArray<uint8> Rgba;
		ASSERT_TRUE(Reader->GetRaw(ERGBFormat::RGBA, 8, Rgba));
		ASSERT_EQ(Rgba.Num(), 24);
		EXPECT_EQ(Rgba[0], Bgra[2]);
		EXPECT_EQ(Rgba[2], Bgra[0]);
		EXPECT_FALSE(Reader->GetRaw(ERGBFormat::BGRA, 16, Back));
	}

	TEST(ImageWrapper, ReadersRefuseOtherBytes)
	{
		const uint8 Junk[] = {0x89, 'P', 'N', 'G', 0, 0, 0, 0, 1, 2, 3};
		const uint8 JpegHead[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
		const TSharedPtr<IImageWrapper> Png = IImageWrapperModule::Get().CreateImageWrapper(EImageFormat::PNG);
		EXPECT_FALSE(Png->SetCompressed(Junk, sizeof(Junk)));
		EXPECT_FALSE(Png->SetCompressed(JpegHead, sizeof(JpegHead)));
		EXPECT_FALSE(Png->SetCompressed(nullptr, 0));
		TArray<uint8> Raw;
		EXPECT_FALSE(Png->GetRaw(ERGBFormat::BGRA, 8, Raw));
		const TSharedPtr<IImageWrapper> Jpeg = IImageWrapperModule::Get().CreateImageWrapper(EImageFormat::JPEG);
		EXPECT_FALSE(Jpeg->SetCompressed(Junk, sizeof(Junk)));
		EXPECT_FALSE(Jpeg->SetCompressed(JpegHead, sizeof(JpegHead)));
		EXPECT_FALSE(IImageWrapperModule::Get().CreateImageWrapper(EImageFormat::Invalid).IsValid());
		EXPECT_FALSE(Png->SetRaw(Raw.GetData(), 0, 0, 0, ERGBFormat::BGRA, 8));
		const TArray<uint8> Short = {1, 2, 3};
		EXPECT_FALSE(Png->SetRaw(Short.GetData(), Short.Num(), 1, 1, ERGBFormat::BGRA, 8));
		EXPECT_TRUE(Png->GetCompressed().Num() == 0);
	}

	TEST(ImageWrapper, JpegRoundTripIsClose)
	{
		TArray<uint8> Bgra;
		for (int32 P = 0; P < 16 * 16; ++P)
		{
			Bgra.Append({30, 120, 220, 255});
		}
		const TSharedPtr<IImageWrapper> Writer = IImageWrapperModule::Get().CreateImageWrapper(EImageFormat::JPEG);
		ASSERT_TRUE(Writer->SetRaw(Bgra.GetData(), Bgra.Num(), 16, 16, ERGBFormat::BGRA, 8));
		const TArray<uint8> Jpeg = Writer->GetCompressed(95);
		ASSERT_GT(Jpeg.Num(), 2);
		EXPECT_EQ(Jpeg[0], 0xFF);
		EXPECT_EQ(Jpeg[1], 0xD8);
		const TSharedPtr<IImageWrapper> Reader = IImageWrapperModule::Get().CreateImageWrapper(EImageFormat::JPEG);
		ASSERT_TRUE(Reader->SetCompressed(Jpeg.GetData(), Jpeg.Num()));
		TArray<uint8> Back;
		ASSERT_TRUE(Reader->GetRaw(ERGBFormat::BGRA, 8, Back));
		ASSERT_EQ(Back.Num(), Bgra.Num());
		for (int32 I = 0; I < Back.Num(); ++I)
		{
			EXPECT_LE(std::abs(int(Back[I]) - int(Bgra[I])), 4) << I;
		}
		// The PNG reader does not take a JPEG.
		EXPECT_FALSE(IImageWrapperModule::Get().CreateImageWrapper(EImageFormat::PNG)->SetCompressed(Jpeg.GetData(), Jpeg.Num()));
	}
}
