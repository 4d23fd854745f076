/*
 * Turns PNG and JPEG bytes into 8-bit pixels and back through libpng and libjpeg. A caller gets a
 * wrapper from the module and sets either compressed bytes or raw pixels; both setters clear the
 * previous image first, so at most one of the two arrays is filled. Setting compressed bytes reads
 * the header and keeps a copy of the file, and the pixels are decoded anew on each GetRaw call.
 * The base class checks arguments and picks the path, while the derived classes talk to the
 * libraries. Errors in libjpeg come back by longjmp, which shapes how its functions hold their
 * state.
 */
#include "IImageWrapperModule.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>

namespace
{
	// The product is taken in 64 bits so that two 32-bit sizes cannot wrap: 65536 x 65536 would be
	// 0 in 32 bits and pass as small. 8192 x 8192 is exactly the cap and is accepted, 8193 x 8192
	// is not.
	bool FitsPixelCap(uint64 Width, uint64 Height)
	{
		return Width > 0 && Height > 0 && Width * Height <= static_cast<uint64>(IImageWrapper::MaxPixels);
	}

	// Zero stands for a format without a pixel layout; SetRaw, GetRaw and ConvertRaw test for it
	// to refuse Invalid.
	int32 ChannelsOf(ERGBFormat Format)
	{
		return Format == ERGBFormat::Gray ? 1 : (Format == ERGBFormat::RGBA || Format == ERGBFormat::BGRA) ? 4 : 0;
	}

	// What both formats keep: the compressed bytes set last, or the raw pixels set last.
	class FImageWrapperBase : public IImageWrapper
	{
	public:
		// Stores a tightly packed copy, whatever stride the caller had. Because Reset runs before
		// the checks, a refused call leaves the object empty instead of holding the earlier image,
		// and InRawData must not point into this object's own Raw.
		virtual bool SetRaw(const void* InRawData, int64 InRawSize, const int32 InWidth, const int32 InHeight, const ERGBFormat InFormat, const int32 InBitDepth,
			const int32 InBytesPerRow) override
		{
			Reset();
			const int32 Channels = ChannelsOf(InFormat);
			if (InRawData == nullptr || InWidth <= 0 || InHeight <= 0 || Channels == 0 || InBitDepth != 8)
			{
				return false;
			}
			const int64 Row = static_cast<int64>(InWidth) * Channels;
			const int64 Stride = InBytesPerRow > 0 ? InBytesPerRow : Row;
			// The last row needs no padding after it: 3 x 2 BGRA with a stride of 16 has Row 12
			// and needs 16 * 1 + 12 = 28 bytes, not 32. The packed size must also fit the int32
			// count of a TArray.
			if (Stride < Row || InRawSize < Stride * (InHeight - 1) + Row || Row * InHeight > MAX_int32)
			{
				return false;
			}
			Raw.SetNumUninitialized(static_cast<int32>(Row * InHeight));
			for (int32 Y = 0; Y < InHeight; ++Y)
			{
				std::memcpy(Raw.GetData() + Y * Row, static_cast<const uint8*>(InRawData) + Y * Stride, static_cast<size_t>(Row));
			}
			Width = InWidth;
			Height = InHeight;
			RawFormat = InFormat;
			BitDepth = 8;
			return true;
		}

		virtual int32 GetWidth() const override { return Width; }
		virtual int32 GetHeight() const override { return Height; }
		virtual int32 GetBitDepth() const override { return BitDepth; }
		virtual ERGBFormat GetFormat() const override { return RawFormat; }

		// An object that holds neither compressed bytes nor raw pixels takes the ConvertRaw path
		// and fails there.
		virtual bool GetRaw(const ERGBFormat InFormat, int32 InBitDepth, TArray<uint8>& OutRawData) override
		{
			if (InBitDepth != 8 || ChannelsOf(InFormat) == 0)
			{
				return false;
			}
			if (Compressed.Num() == 0)
			{
				return ConvertRaw(InFormat, OutRawData);
			}
			return Decompress(InFormat, OutRawData);
		}

		// After SetCompressed there are no raw pixels, so the file's own bytes come back unchanged
		// and Quality has no effect.
		virtual TArray<uint8> GetCompressed(int32 Quality) override
		{
			if (Raw.Num() == 0)
			{
				return Compressed;
			}
			return Compress(Quality);
		}

	protected:
		// The compressed bytes set last, decoded to Format (8 bits a channel).
		virtual bool Decompress(ERGBFormat Format, TArray<uint8>& OutRawData) = 0;
		// The raw pixels set last, encoded; empty when they cannot be.
		virtual TArray<uint8> Compress(int32 Quality) = 0;

		// Keeps compressed bytes whose header read, with what the header says.
		bool KeepCompressed(const uint8* Bytes, int64 Size, int32 InWidth, int32 InHeight, int32 InBitDepth, ERGBFormat InFormat)
		{
			Width = InWidth;
			Height = InHeight;
			BitDepth = InBitDepth;
			RawFormat = InFormat;
			// Append adds to what is there, so it is the Reset at the start of SetCompressed that
			// makes this exactly one file. The cast holds because both callers refuse sizes above
			// MAX_int32.
			Compressed.Append(Bytes, static_cast<int32>(Size));
			return Width > 0 && Height > 0;
		}

		void Reset()
		{
			Compressed.Empty();
			Raw.Empty();
			Width = Height = BitDepth = 0;
			RawFormat = ERGBFormat::Invalid;
		}

		// Raw pixels set by SetRaw, converted to Format.
		bool ConvertRaw(ERGBFormat Format, TArray<uint8>& Out) const
		{
			if (Raw.Num() == 0 || ChannelsOf(Format) == 0)
			{
				return false;
			}
			if (Format == RawFormat)
			{
				Out = Raw;
				return true;
			}
			const int32 Pixels = Width * Height;
			Out.SetNumUninitialized(Pixels * ChannelsOf(Format));
			for (int32 P = 0; P < Pixels; ++P)
			{
				// A gray source has no alpha, so its pixels come out opaque.
				uint8 R, G, B, A = 255;
				if (RawFormat == ERGBFormat::Gray)
				{
					R = G = B = Raw[P];
				}
				else
				{
					const uint8* In = &Raw[P * 4];
					R = RawFormat == ERGBFormat::RGBA ? In[0] : In[2];
					G = In[1];
					B = RawFormat == ERGBFormat::RGBA ? In[2] : In[0];
					A = In[3];
				}
				if (Format == ERGBFormat::Gray)
				{
					// The weights add up to 256, so the shift by 8 keeps white at 255. R 220, G
					// 120, B 30 gives 16940 + 18000 + 870 = 35810, which becomes 139. Alpha is
					// dropped.
					Out[P] = static_cast<uint8>((R * 77 + G * 150 + B * 29) >> 8);
				}
				else
				{
					uint8* O = &Out[P * 4];
					O[0] = Format == ERGBFormat::RGBA ? R : B;
					O[1] = G;
					O[2] = Format == ERGBFormat::RGBA ? B : R;
					O[3] = A;
				}
			}
			return true;
		}

		TArray<uint8> Compressed;
		TArray<uint8> Raw;
		int32 Width = 0;
		int32 Height = 0;
		int32 BitDepth = 0;
		// After SetRaw this is the layout of Raw; after SetCompressed it tells gray from colour as
		// the header has it, and GetRaw may still be asked for another format.
		ERGBFormat RawFormat = ERGBFormat::Invalid;
	};

	png_uint_32 PngFormatOf(ERGBFormat Format)
	{
		switch (Format)
		{
		case ERGBFormat::RGBA: return PNG_FORMAT_RGBA;
		case ERGBFormat::BGRA: return PNG_FORMAT_BGRA;
		default: return PNG_FORMAT_GRAY;
		}
	}

	class FPngImageWrapper : public FImageWrapperBase
	{
	public:
		virtual bool SetCompressed(const void* InCompressedData, int64 InCompressedSize) override
		{
			Reset();
			// The size test comes before png_sig_cmp, which reads the first 8 bytes.
			if (InCompressedData == nullptr || InCompressedSize < 8 || InCompressedSize > MAX_int32 || png_sig_cmp(static_cast<png_const_bytep>(InCompressedData), 0, 8) != 0)
			{
				return false;
			}
			png_image Image{};
			Image.version = PNG_IMAGE_VERSION;
			if (!png_image_begin_read_from_memory(&Image, InCompressedData, static_cast<size_t>(InCompressedSize)))
			{
				return false;
			}
			if (!FitsPixelCap(Image.width, Image.height))
			{
				png_image_free(&Image);
				return false;
			}
			const int32 ImageWidth = static_cast<int32>(Image.width);
			const int32 ImageHeight = static_cast<int32>(Image.height);
			// Until a caller changes it, Image.format describes the file itself, and the linear
			// flag marks 16-bit channels. Such a file reports a depth of 16, although GetRaw
			// delivers 8 bits.
			const int32 ImageBitDepth = (Image.format & PNG_FORMAT_FLAG_LINEAR) ? 16 : 8;
			const ERGBFormat ImageFormat = (Image.format & PNG_FORMAT_FLAG_COLOR) ? ERGBFormat::RGBA : ERGBFormat::Gray;
			png_image_free(&Image);
			return KeepCompressed(static_cast<const uint8*>(InCompressedData), InCompressedSize, ImageWidth, ImageHeight, ImageBitDepth, ImageFormat);
		}

	protected:
		virtual bool Decompress(ERGBFormat InFormat, TArray<uint8>& OutRawData) override
		{
			png_image Image{};
			Image.version = PNG_IMAGE_VERSION;
			if (!png_image_begin_read_from_memory(&Image, Compressed.GetData(), static_cast<size_t>(Compressed.Num())))
			{
				return false;
			}
			// Must be set before PNG_IMAGE_SIZE, which computes from the requested format: a 3 x 2
			// image takes 24 bytes as BGRA and 6 as gray.
			Image.format = PngFormatOf(InFormat);
			const int64 Size = FitsPixelCap(Image.width, Image.height) ? static_cast<int64>(PNG_IMAGE_SIZE(Image)) : 0;
			if (Size <= 0 || Size > MAX_int32)
			{
				png_image_free(&Image);
				return false;
			}
			// Decoding goes into a local array, so OutRawData keeps its contents when the pixel
			// data turns out to be damaged.
			TArray<uint8> Pixels;
			Pixels.SetNumUninitialized(static_cast<int32>(Size));
			if (!png_image_finish_read(&Image, nullptr, Pixels.GetData(), 0, nullptr))
			{
				png_image_free(&Image);
				return false;
			}
			OutRawData = MoveTemp(Pixels);
			return true;
		}

		virtual TArray<uint8> Compress(int32 Quality) override
		{
			TArray<uint8> Out;
			png_image Image{};
			Image.version = PNG_IMAGE_VERSION;
			Image.width = static_cast<png_uint_32>(Width);
			Image.height = static_cast<png_uint_32>(Height);
			Image.format = PngFormatOf(RawFormat);
			png_alloc_size_t Size = 0;
			// With a null buffer libpng writes nothing and reports in Size the room the file
			// needs; the second call then fills an array of that size. Quality plays no part, as
			// PNG is lossless.
			if (!png_image_write_to_memory(&Image, nullptr, &Size, 0, Raw.GetData(), 0, nullptr) || Size == 0 || Size > static_cast<png_alloc_size_t>(MAX_int32))
			{
				return Out;
			}
			Out.SetNumUninitialized(static_cast<int32>(Size));
			if (!png_image_write_to_memory(&Image, Out.GetData(), &Size, 0, Raw.GetData(), 0, nullptr))
			{
				Out.Empty();
				return Out;
			}
			Out.SetNum(static_cast<int32>(Size));
			return Out;
		}
	};

	// libjpeg reports errors by calling error_exit, which must not return.
	struct FJpegError
	{
		// Must stay the first member: libjpeg holds a pointer to Manager, and OnJpegError casts
		// that pointer to the whole struct to reach Jump.
		jpeg_error_mgr Manager;
		std::jmp_buf Jump;
	};

	// Lands in the setjmp branch of the function that started the libjpeg work. That function must
	// therefore fill Jump before its first call that can fail, and must still be running.
	void OnJpegError(j_common_ptr Info)
	{
		std::longjmp(reinterpret_cast<FJpegError*>(Info->err)->Jump, 1);
	}

	// Replaces the default handler, which prints to stderr.
	void OnJpegMessage(j_common_ptr) {}

	// The JCS_EXT values are libjpeg-turbo extensions; they let the library read and write
	// four-byte pixels directly, without a swizzle pass here.
	J_COLOR_SPACE JpegSpaceOf(ERGBFormat Format)
	{
		switch (Format)
		{
		case ERGBFormat::RGBA: return JCS_EXT_RGBA;
		case ERGBFormat::BGRA: return JCS_EXT_BGRA;
		default: return JCS_GRAYSCALE;
		}
	}

	class FJpegImageWrapper : public FImageWrapperBase
	{
	public:
		virtual bool SetCompressed(const void* InCompressedData, int64 InCompressedSize) override
		{
			Reset();
			if (InCompressedData == nullptr || InCompressedSize < 4 || InCompressedSize > MAX_int32)
			{
				return false;
			}
			const uint8* Bytes = static_cast<const uint8*>(InCompressedData);
			if (Bytes[0] != 0xFF || Bytes[1] != 0xD8)
			{
				return false;
			}
			jpeg_decompress_struct Info{};
			FJpegError Error;
			Info.err = jpeg_std_error(&Error.Manager);
			Error.Manager.error_exit = OnJpegError;
			Error.Manager.output_message = OnJpegMessage;
			// Info starts zeroed, so destroying it is valid even when jpeg_create_decompress
			// itself raised the error.
			if (setjmp(Error.Jump))
			{
				jpeg_destroy_decompress(&Info);
				Reset();
				return false;
			}
			jpeg_create_decompress(&Info);
			jpeg_mem_src(&Info, Bytes, static_cast<unsigned long>(InCompressedSize));
			// TRUE makes a stream without an image an error, so it ends in the setjmp branch and
			// not in a return code to test.
			jpeg_read_header(&Info, TRUE);
			if (!FitsPixelCap(Info.image_width, Info.image_height))
			{
				jpeg_destroy_decompress(&Info);
				Reset();
				return false;
			}
			const int32 ImageWidth = static_cast<int32>(Info.image_width);
			const int32 ImageHeight = static_cast<int32>(Info.image_height);
			const ERGBFormat ImageFormat = Info.num_components == 1 ? ERGBFormat::Gray : ERGBFormat::RGBA;
			jpeg_destroy_decompress(&Info);
			return KeepCompressed(Bytes, InCompressedSize, ImageWidth, ImageHeight, 8, ImageFormat);
		}

	protected:
		virtual bool Decompress(ERGBFormat InFormat, TArray<uint8>& OutRawData) override
		{
			jpeg_decompress_struct Info{};
			FJpegError Error;
			Info.err = jpeg_std_error(&Error.Manager);
			Error.Manager.error_exit = OnJpegError;
			Error.Manager.output_message = OnJpegMessage;
			// Everything that changes between setjmp and a longjmp lives in members,
			// whose values a longjmp keeps.
			Scratch.Empty();
			if (setjmp(Error.Jump))
			{
				jpeg_destroy_decompress(&Info);
				Scratch.Empty();
				return false;
			}
			jpeg_create_decompress(&Info);
			jpeg_mem_src(&Info, Compressed.GetData(), static_cast<unsigned long>(Compressed.Num()));
			jpeg_read_header(&Info, TRUE);
			// Checked before the decoder allocates its buffers for the whole image.
			if (!FitsPixelCap(Info.image_width, Info.image_height))
			{
				jpeg_destroy_decompress(&Info);
				return false;
			}
			// Has to sit between reading the header, which sets a default, and
			// jpeg_start_decompress, which fixes the output layout. A colour conversion libjpeg
			// does not offer raises an error there, and GetRaw returns false.
			Info.out_color_space = JpegSpaceOf(InFormat);
			jpeg_start_decompress(&Info);
			const int64 Row = static_cast<int64>(Info.output_width) * Info.output_components;
			if (Row * Info.output_height > MAX_int32)
			{
				jpeg_destroy_decompress(&Info);
				return false;
			}
			Scratch.SetNumUninitialized(static_cast<int32>(Row * Info.output_height));
			while (Info.output_scanline < Info.output_height)
			{
				// libjpeg advances output_scanline as it delivers rows, so the next pointer
				// follows from it and the loop needs no counter of its own.
				JSAMPROW Line = Scratch.GetData() + Row * Info.output_scanline;
				jpeg_read_scanlines(&Info, &Line, 1);
			}
			jpeg_finish_decompress(&Info);
			jpeg_destroy_decompress(&Info);
			OutRawData = MoveTemp(Scratch);
			return true;
		}

		virtual TArray<uint8> Compress(int32 Quality) override
		{
			TArray<uint8> Out;
			jpeg_compress_struct Info{};
			FJpegError Error;
			Info.err = jpeg_std_error(&Error.Manager);
			Error.Manager.error_exit = OnJpegError;
			Error.Manager.output_message = OnJpegMessage;
			Buffer = nullptr;
			Size = 0;
			if (setjmp(Error.Jump))
			{
				jpeg_destroy_compress(&Info);
				std::free(Buffer);
				Buffer = nullptr;
				return TArray<uint8>();
			}
			jpeg_create_compress(&Info);
			// A null Buffer with Size 0 tells libjpeg to allocate the output itself and grow it as
			// needed.
			jpeg_mem_dest(&Info, &Buffer, &Size);
			Info.image_width = static_cast<JDIMENSION>(Width);
			Info.image_height = static_cast<JDIMENSION>(Height);
			Info.input_components = ChannelsOf(RawFormat);
			Info.in_color_space = JpegSpaceOf(RawFormat);
			// Reads in_color_space to choose the colour space of the file, so it comes after that
			// field. It also resets the quality tables, so jpeg_set_quality comes after it.
			jpeg_set_defaults(&Info);
			jpeg_set_quality(&Info, Quality > 0 && Quality <= 100 ? Quality : 85, TRUE);
			jpeg_start_compress(&Info, TRUE);
			const int32 Row = Width * ChannelsOf(RawFormat);
			while (Info.next_scanline < Info.image_height)
			{
				JSAMPROW Line = const_cast<uint8*>(Raw.GetData()) + Row * Info.next_scanline;
				jpeg_write_scanlines(&Info, &Line, 1);
			}
			// Flushes the last bytes and stores the final address and length in Buffer and Size,
			// which is why they are read after this call.
			jpeg_finish_compress(&Info);
			jpeg_destroy_compress(&Info);
			Out.Append(Buffer, static_cast<int32>(Size));
			// The block came from libjpeg's malloc, so it is released with free once its bytes are
			// copied to Out.
			std::free(Buffer);
			Buffer = nullptr;
			return Out;
		}

	private:
		TArray<uint8> Scratch;
		unsigned char* Buffer = nullptr;
		unsigned long Size = 0;
	};

	class FImageWrapperModule : public IImageWrapperModule
	{
	public:
		// Makes a new wrapper on each call, so two callers share no image state.
		virtual TSharedPtr<IImageWrapper> CreateImageWrapper(const EImageFormat InFormat) override
		{
			switch (InFormat)
			{
			case EImageFormat::PNG: return MakeShared<FPngImageWrapper>();
			case EImageFormat::JPEG: return MakeShared<FJpegImageWrapper>();
			default: return nullptr;
			}
		}
	};
}

IImageWrapperModule& IImageWrapperModule::Get()
{
	static FImageWrapperModule Module;
	return Module;
}
