/*
 * Checks the image wrappers through their public interface: round trips through PNG and JPEG,
 * refusal of foreign or short input, and the pixel cap at its exact edge. Gradient supplies small
 * pictures with known bytes, and WithDeclaredSize rewrites the size in the header of a real
 * encoded file so that the cap can be tested without a huge picture. PNG results are compared byte
 * for byte, JPEG results within a tolerance.
 */
#include "IImageWrapperModule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <zlib.h>

namespace
{
	// Four bytes a pixel, with values that differ between channels so that a swap shows. Pixel (2,
	// 1) is 80, 60, 180, 255. Column 0 has alpha 128, so a lost or forced alpha shows as well. At
	// the sizes used here, up to 4 x 4, no value wraps.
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
		// Red and blue trade places between the two layouts: the first pixel is 0, 0, 200, 128 as
		// BGRA, so Rgba[0] is 200 and Rgba[2] is 0.
		EXPECT_EQ(Rgba[0], Bgra[2]);
		EXPECT_EQ(Rgba[2], Bgra[0]);
		EXPECT_FALSE(Reader->GetRaw(ERGBFormat::BGRA, 16, Back));
	}

	TEST(ImageWrapper, ReadersRefuseOtherBytes)
	{
		// Begins like a PNG but breaks off the 8-byte signature after four bytes, so png_sig_cmp
		// refuses it.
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
		// The start marker and length pass the first checks, but the data ends before a frame
		// header. This drives the longjmp path of the JPEG reader.
		EXPECT_FALSE(Jpeg->SetCompressed(JpegHead, sizeof(JpegHead)));
		EXPECT_FALSE(IImageWrapperModule::Get().CreateImageWrapper(EImageFormat::Invalid).IsValid());
		EXPECT_FALSE(Png->SetRaw(Raw.GetData(), 0, 0, 0, ERGBFormat::BGRA, 8));
		const TArray<uint8> Short = {1, 2, 3};
		// One BGRA pixel needs 4 bytes and 3 are given. The refused call has also cleared the
		// object, so GetCompressed below has nothing to return.
		EXPECT_FALSE(Png->SetRaw(Short.GetData(), Short.Num(), 1, 1, ERGBFormat::BGRA, 8));
		EXPECT_TRUE(Png->GetCompressed().Num() == 0);
	}

	// A picture's header as its sender wrote it: the size it declares, the
	// rest of the file unchanged (a PNG's header checksum made to match).
	TArray<uint8> WithDeclaredSize(EImageFormat Format, uint32 Width, uint32 Height)
	{
		const TArray<uint8> Bgra = Gradient(4, 4);
		const TSharedPtr<IImageWrapper> Writer = IImageWrapperModule::Get().CreateImageWrapper(Format);
		// EXPECT and not ASSERT, because a fatal assertion returns without a value and this helper
		// returns an array.
		EXPECT_TRUE(Writer->SetRaw(Bgra.GetData(), Bgra.Num(), 4, 4, ERGBFormat::BGRA, 8));
		TArray<uint8> File = Writer->GetCompressed();
		// Writes the low bytes of Value with the highest first, as both formats store sizes: 8193
		// in 2 bytes becomes 0x20, 0x01.
		auto Put = [&File](int32 At, uint32 Value, int32 Bytes) {
			for (int32 I = 0; I < Bytes; ++I)
			{
				File[At + I] = static_cast<uint8>(Value >> (8 * (Bytes - 1 - I)));
			}
		};
		if (Format == EImageFormat::PNG)
		{
			// Signature, IHDR length and type, then width and height; the CRC covers type and data.
			Put(16, Width, 4);
			Put(20, Height, 4);
			// The type starts at 12, after 8 signature and 4 length bytes. Its 4 bytes and the 13
			// of header data make 17, which puts the checksum at 29. Without the new checksum
			// libpng would refuse the header before the cap was tested.
			Put(29, static_cast<uint32>(crc32(0, File.GetData() + 12, 17)), 4);
			return File;
		}
		// Starts after the two-byte start marker and looks for a baseline frame header. Its
		// marker, a 2-byte length and a 1-byte precision come before the height at 5 and the width
		// at 7; the last byte written is At + 8, within the loop bound.
		for (int32 At = 2; At + 9 < File.Num(); ++At)
		{
			if (File[At] == 0xFF && File[At + 1] == 0xC0)
			{
				Put(At + 5, Height, 2);
				Put(At + 7, Width, 2);
				return File;
			}
		}
		ADD_FAILURE() << "no frame header";
		return File;
	}

	// A header that declares gigapixels is refused before any pixel buffer is
	// made; the largest size allowed still reads its header.
	TEST(ImageWrapper, DeclaredSizesBeyondThePixelCapAreRefused)
	{
		struct FCase
		{
			EImageFormat Format;
			uint32 Width;
			uint32 Height;
			bool bTaken;
		};
		// 8193 x 8192 is 8192 pixels over the cap and 8192 x 8192 meets it exactly. The 65000
		// cases stay below libjpeg's own limit of 65500 a side, so the cap does the refusing.
		const FCase Cases[] = {
			{EImageFormat::PNG, 65535, 65535, false},
			{EImageFormat::PNG, 0x7FFFFFFF, 1, false},
			{EImageFormat::PNG, 8193, 8192, false},
			{EImageFormat::PNG, 8192, 8192, true},
			{EImageFormat::JPEG, 65000, 65000, false},
			{EImageFormat::JPEG, 8193, 8192, false},
			{EImageFormat::JPEG, 8192, 8192, true},
		};
		for (const FCase& Case : Cases)
		{
			SCOPED_TRACE(testing::Message() << int(Case.Format) << " " << Case.Width << "x" << Case.Height);
			const TArray<uint8> File = WithDeclaredSize(Case.Format, Case.Width, Case.Height);
			const TSharedPtr<IImageWrapper> Reader = IImageWrapperModule::Get().CreateImageWrapper(Case.Format);
			// The accepted files still hold the data of a 4 x 4 picture. That is enough here,
			// since SetCompressed does not decode pixels.
			EXPECT_EQ(Reader->SetCompressed(File.GetData(), File.Num()), Case.bTaken);
			// A refused file leaves the sizes at 0, because SetCompressed resets the object.
			EXPECT_EQ(Reader->GetWidth(), Case.bTaken ? int32(Case.Width) : 0);
			EXPECT_EQ(Reader->GetHeight(), Case.bTaken ? int32(Case.Height) : 0);
		}
		EXPECT_EQ(int64(8192) * 8192, IImageWrapper::MaxPixels);
		// The unchanged file still reads.
		const TArray<uint8> Small = WithDeclaredSize(EImageFormat::PNG, 4, 4);
		const TSharedPtr<IImageWrapper> Reader = IImageWrapperModule::Get().CreateImageWrapper(EImageFormat::PNG);
		ASSERT_TRUE(Reader->SetCompressed(Small.GetData(), Small.Num()));
		TArray<uint8> Back;
		EXPECT_TRUE(Reader->GetRaw(ERGBFormat::BGRA, 8, Back));
		EXPECT_EQ(Back, Gradient(4, 4));
	}

	TEST(ImageWrapper, JpegRoundTripIsClose)
	{
		TArray<uint8> Bgra;
		for (int32 P = 0; P < 16 * 16; ++P)
		{
			// One flat colour leaves no detail for the compression to lose, so what differs is
			// rounding. JPEG stores no alpha; 255 matches the opaque value the decoder fills in.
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
