// The file and texture helpers on real files in a temporary folder.
#include "ZARUTestSupport.h"
#include "VeskFileHelperBPLibrary.h"
#include "VeskTextureHelperBPLibrary.h"
#include "IImageWrapperModule.h"
#include "Engine/Texture2D.h"
#include "Misc/FileHelper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{
	class ZARUHelperFiles : public ::testing::Test
	{
	protected:
		// Joins by plain concatenation, so the project path has to end in a separator. Touch
		// relies on this: it writes through the project and stamps the file through this path.
		FString Path(const FString& Relative) const { return Project.Get() + Relative; }

		// Sets the age explicitly, because files written one after another may get the same time
		// stamp or too small a difference to order them.
		void Touch(const FString& Relative, int32 SecondsAgo) const
		{
			Project.WriteFile(Relative, "x");
			const std::filesystem::path File(TCHAR_TO_UTF8(*Path(Relative)));
			std::filesystem::last_write_time(File, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(SecondsAgo));
		}

		// Copies the bytes of the largest mip. The pointer is good only between lock and unlock,
		// so the copy is made before Unlock.
		TArray<uint8> Pixels(const UTexture2D* Texture) const
		{
			const FByteBulkData& Bulk = Texture->GetPlatformData()->Mips[0].BulkData;
			const uint8* Data = static_cast<const uint8*>(Bulk.LockReadOnly());
			TArray<uint8> Copy;
			Copy.Append(Data, int32(Bulk.GetBulkDataSize()));
			Bulk.Unlock();
			return Copy;
		}

		FZARUTestProject Project;
	};
}

TEST_F(ZARUHelperFiles, NewestFileAmongThoseMatchingTheSuffixes)
{
	// The ages are chosen so that the wrong candidates are younger: for .arpg the answer is 200 s
	// old, while the .bak, .tmp-4242 and x.arpg.d/inside files are 100, 40 and 50 s old and would
	// win if the suffix could match anywhere in the path.
	Touch(TEXT("User/old.arpg"), 300);
	Touch(TEXT("User/newer.ARPG"), 200);
	Touch(TEXT("User/newest.txt"), 10);
	Touch(TEXT("User/sub/deep.arpg.bak"), 100);
	Touch(TEXT("User/x.arpg.d/inside"), 50);
	Touch(TEXT("User/left.arpg.tmp-4242"), 40);

	struct FCase
	{
		const TCHAR* Suffix;
		const TCHAR* Expected;
	};
	// Commas separate alternative suffixes, and letter case is ignored: .arpg finds newer.ARPG and
	// .ARPG.BAK finds deep.arpg.bak.
	const FCase Cases[] = {
		{TEXT(".arpg"), TEXT("User/newer.ARPG")}, // the name's end only: not a folder holding the suffix, not a further extension
		{TEXT(""), TEXT("User/newest.txt")},
		{TEXT(",,"), TEXT("User/newest.txt")},
		{TEXT(".nothing, .txt"), TEXT("")},     // the second part keeps its blank
		{TEXT(".nothing,.txt"), TEXT("User/newest.txt")},
		{TEXT(".ARPG.BAK"), TEXT("User/sub/deep.arpg.bak")},
		{TEXT(".d/inside"), TEXT("User/x.arpg.d/inside")}, // the end of the listed path
		{TEXT(".nothing,.arpg"), TEXT("User/newer.ARPG")},
	};
	for (const FCase& Case : Cases)
	{
		// Starts with a leftover text so that a failed search is seen to clear the output, not
		// just to leave it untouched.
		FString Out = TEXT("stale");
		const bool bFound = UVeskFileHelperBPLibrary::GetRecentlyModifiedFile(Out, Path(TEXT("User")), true, Case.Suffix);
		// An empty expectation stays empty; through Path it would turn into the project folder.
		const FString Expected = FString(Case.Expected).IsEmpty() ? FString() : Path(Case.Expected);
		EXPECT_EQ(bFound, !Expected.IsEmpty()) << TCHAR_TO_UTF8(Case.Suffix);
		EXPECT_EQ(Out, Expected) << TCHAR_TO_UTF8(Case.Suffix);
	}

	FString Out = TEXT("stale");
	EXPECT_FALSE(UVeskFileHelperBPLibrary::GetRecentlyModifiedFile(Out, Path(TEXT("NoSuchFolder")), true, TEXT("")));
	EXPECT_TRUE(Out.IsEmpty());
	// Without recursion the wildcard's own folder is searched.
	EXPECT_TRUE(UVeskFileHelperBPLibrary::GetRecentlyModifiedFile(Out, Path(TEXT("User/*.*")), false, TEXT(".arpg")));
	EXPECT_EQ(Out, Path(TEXT("User/newer.ARPG")));
}

TEST_F(ZARUHelperFiles, EqualTimeStampsKeepTheFirstListed)
{
	Touch(TEXT("Same/a.arpg"), 100);
	Touch(TEXT("Same/b.arpg"), 100);
	// The two Touch calls read the clock separately and differ slightly, so the stamp is copied
	// from one file to the other to make them truly equal. A later file replaces the candidate
	// only if it is strictly newer.
	std::filesystem::last_write_time(TCHAR_TO_UTF8(*Path(TEXT("Same/b.arpg"))), std::filesystem::last_write_time(TCHAR_TO_UTF8(*Path(TEXT("Same/a.arpg")))));
	FString Out;
	EXPECT_TRUE(UVeskFileHelperBPLibrary::GetRecentlyModifiedFile(Out, Path(TEXT("Same")), true, TEXT(".arpg")));
	EXPECT_EQ(Out, Path(TEXT("Same/a.arpg")));
}

// The bitmap writer is given one colour; a bitmap larger than 1 x 1 used to
// be read from that colour's address onwards, past the data supplied.
TEST_F(ZARUHelperFiles, BitmapIsNeverReadPastItsPixelData)
{
	const FColor Colour(10, 20, 30, 40);
	// The content does not matter, only that it is not empty: that asks for the name of the
	// written file. Unnamed below is empty and stays so.
	FString Named = TEXT("want the name");
	ASSERT_TRUE(UVeskFileHelperBPLibrary::CreateBitmap(Path(TEXT("Shots/a.bmp")), 3, 2, Colour, FVeskVector4{}, Named, false));
	EXPECT_EQ(Named, Path(TEXT("Shots/a.bmp")));
	TArray<uint8> File;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(File, *Path(TEXT("Shots/a.bmp"))));
	// 54 header bytes, two rows of 3 x 3 bytes padded to 12.
	ASSERT_EQ(File.Num(), 54 + 24);
	EXPECT_EQ(File[0], 'B');
	// Bytes 18 and 22 are the low bytes of width and height in the bitmap header.
	EXPECT_EQ(File[18], 3);
	EXPECT_EQ(File[22], 2);
	for (int32 Row = 0; Row < 2; ++Row)
	{
		for (int32 X = 0; X < 3; ++X)
		{
			// For Row 1 and X 2 this is 54 + 12 + 6 = 72. Bitmap pixels are stored blue, green,
			// red, so the colour 10, 20, 30 is read back as 30, 20, 10.
			const int32 At = 54 + Row * 12 + X * 3;
			EXPECT_EQ(File[At], 30);
			EXPECT_EQ(File[At + 1], 20);
			EXPECT_EQ(File[At + 2], 10);
		}
	}

	// A rectangle of the image; (0, 0, 0, 100) passes none; an empty out name stays empty.
	FString Unnamed;
	// The fractional corners give an image of 10 x 10 pixels. The last argument true writes four
	// bytes a pixel, and rows of 40 bytes need no padding: 54 + 400 = 454.
	ASSERT_TRUE(UVeskFileHelperBPLibrary::CreateBitmap(Path(TEXT("Shots/rect.bmp")), 20, 20, Colour, FVeskVector4{0.9, 0, 10.7, 10.2}, Unnamed, true));
	EXPECT_TRUE(Unnamed.IsEmpty());
	ASSERT_TRUE(FFileHelper::LoadFileToArray(File, *Path(TEXT("Shots/rect.bmp"))));
	EXPECT_EQ(File.Num(), 54 + 10 * 10 * 4);
	ASSERT_TRUE(UVeskFileHelperBPLibrary::CreateBitmap(Path(TEXT("Shots/whole.bmp")), 4, 4, Colour, FVeskVector4{0, 0, 0, 100}, Unnamed, false));
	ASSERT_TRUE(FFileHelper::LoadFileToArray(File, *Path(TEXT("Shots/whole.bmp"))));
	// Three bytes a pixel again; four pixels fill 12 bytes exactly, so these rows have no padding
	// either.
	EXPECT_EQ(File.Num(), 54 + 4 * 12);

	// Without a .bmp name the next free numbered name is taken.
	FString Numbered = TEXT("x");
	ASSERT_TRUE(UVeskFileHelperBPLibrary::CreateBitmap(Path(TEXT("Shots/shot")), 1, 1, Colour, FVeskVector4{}, Numbered, false));
	EXPECT_EQ(Numbered, Path(TEXT("Shots/shot00000.bmp")));
	// The same request again: shot00000.bmp now exists, so the number goes up instead of the file
	// being overwritten.
	ASSERT_TRUE(UVeskFileHelperBPLibrary::CreateBitmap(Path(TEXT("Shots/shot")), 1, 1, Colour, FVeskVector4{}, Numbered, false));
	EXPECT_EQ(Numbered, Path(TEXT("Shots/shot00001.bmp")));
}

TEST_F(ZARUHelperFiles, TextFilesThroughTheLibrary)
{
	const FString File = Path(TEXT("Saved/lines.txt"));
	ASSERT_TRUE(UVeskFileHelperBPLibrary::SaveStringArrayToFile({TEXT("one"), TEXT("zwei")}, File, EVeskEncodingOptions::ForceUTF8WithoutBOM, 0));
	TArray<FString> Lines;
	ASSERT_TRUE(UVeskFileHelperBPLibrary::LoadFileToStringArray(Lines, File, EVeskHashOptions(7)));
	EXPECT_EQ(Lines, TArray<FString>({TEXT("one"), TEXT("zwei")}));
	Lines.Reset();
	// A lone 0xe9 byte is not valid UTF-8; the ANSI reader has to turn it into the one character
	// with that code. The length of 2 below also shows that the carriage return is not kept in the
	// line.
	Project.WriteFile(TEXT("Saved/ansi.txt"), "a\xe9\r\nb");
	ASSERT_TRUE(UVeskFileHelperBPLibrary::LoadANSITextFileToStrings(Path(TEXT("Saved/ansi.txt")), Lines));
	ASSERT_EQ(Lines.Num(), 2);
	EXPECT_EQ(Lines[0].Len(), 2);
	EXPECT_EQ(Lines[0][1], TCHAR(0xe9));
	EXPECT_EQ(Lines[1], FString(TEXT("b")));
	FText Error;
	EXPECT_FALSE(UVeskFileHelperBPLibrary::IsFilenameValidForSaving(TEXT(""), Error));
	EXPECT_FALSE(Error.IsEmpty());
	EXPECT_FALSE(UVeskFileHelperBPLibrary::IsFilenameValidForSaving(Path(TEXT("a?b.txt")), Error));
	EXPECT_TRUE(UVeskFileHelperBPLibrary::IsFilenameValidForSaving(Path(TEXT("ok.txt")), Error));
}

TEST_F(ZARUHelperFiles, PngRoundTripIntoATransientTexture)
{
	// 2 x 2 pixels, RGBA: red, green, near black, blue with alpha 200.
	const uint8 Rgba[] = {255, 0, 0, 255, 0, 255, 0, 255, 5, 5, 5, 200, 0, 0, 255, 200};
	// PNG is lossless, so the pixels can be compared byte for byte after the round trip.
	TSharedPtr<IImageWrapper> Writer = IImageWrapperModule::Get().CreateImageWrapper(EImageFormat::PNG);
	ASSERT_TRUE(Writer->SetRaw(Rgba, sizeof(Rgba), 2, 2, ERGBFormat::RGBA, 8));
	const TArray<uint8> Png = Writer->GetCompressed();
	ASSERT_GT(Png.Num(), 0);
	const FString File = Path(TEXT("Saved/SaveGames/Textures/pic.png"));
	ASSERT_TRUE(UVeskFileHelperBPLibrary::SaveArrayToFile(Png, File, 0));

	UTexture2D* Texture = UVeskTextureHelperBPLibrary::Uint8ArrayToTexture2DFromDisk(File, VESK_PNG, VESK_BGRA, false);
	ASSERT_NE(Texture, nullptr);
	EXPECT_EQ(Texture->GetSizeX(), 2);
	EXPECT_EQ(Texture->GetSizeY(), 2);
	EXPECT_EQ(Texture->GetPixelFormat(), PF_B8G8R8A8);
	// The texture stores blue first, so red 255, 0, 0, 255 appears as 0, 0, 255, 255; alpha stays
	// in fourth place.
	EXPECT_EQ(Pixels(Texture), TArray<uint8>({0, 0, 255, 255, 0, 255, 0, 255, 5, 5, 5, 200, 255, 0, 0, 200}));

	// RGBA bytes in a BGRA texture: red and blue exchanged; near black lightened.
	UTexture2D* Swapped = UVeskTextureHelperBPLibrary::Uint8ArrayToTexture2DFromDisk(File, VESK_PNG, VESK_RGBA, true);
	ASSERT_NE(Swapped, nullptr);
	// Near black 5, 5, 5 becomes 250, 250, 250 and keeps its alpha of 200. Pure red and blue stay
	// as they are, since one of their colour bytes is far from black.
	EXPECT_EQ(Pixels(Swapped), TArray<uint8>({255, 0, 0, 255, 0, 255, 0, 255, 250, 250, 250, 200, 0, 0, 255, 200}));

	// Three failures that give null: a file that does not exist, bytes that are no PNG, and a good
	// PNG announced as another format.
	EXPECT_EQ(UVeskTextureHelperBPLibrary::Uint8ArrayToTexture2DFromDisk(Path(TEXT("Saved/none.png")), VESK_PNG, VESK_BGRA, false), nullptr);
	EXPECT_EQ(UVeskTextureHelperBPLibrary::Uint8ArrayToTexture2D(TArray<uint8>({1, 2, 3}), VESK_PNG, VESK_BGRA, false), nullptr);
	EXPECT_EQ(UVeskTextureHelperBPLibrary::Uint8ArrayToTexture2D(Png, VESK_ICNS, VESK_BGRA, false), nullptr);
}

TEST(ZARUTextureHelper, TurnBlackLightensOnlyNearBlackColourBytes)
{
	struct FCase
	{
		TArray<uint8> In;
		TArray<uint8> Out;
	};
	// Works on groups of four bytes. If the first three are each at most 5, they become 255 minus
	// their value, so 1, 2, 3 turns into 254, 253, 252. A single 6 leaves the group as it is, and
	// the fourth byte does not change.
	const FCase Cases[] = {
		{{0, 0, 0, 0}, {255, 255, 255, 0}},
		{{5, 5, 5, 200}, {250, 250, 250, 200}},
		{{5, 6, 0, 255}, {5, 6, 0, 255}},
		{{6, 0, 0, 1, 1, 2, 3, 4}, {6, 0, 0, 1, 254, 253, 252, 4}},
		{{0, 0}, {0, 0}}, // a group cut short stays
		{{0, 0, 0, 9, 1, 1}, {255, 255, 255, 9, 1, 1}},
	};
	for (const FCase& Case : Cases)
	{
		// TurnBlack changes the array in place, so it gets a copy of the constant case.
		TArray<uint8> Raw = Case.In;
		UVeskTextureHelperBPLibrary::TurnBlack(Raw);
		EXPECT_EQ(Raw, Case.Out);
	}
}

TEST(ZARUTextureHelper, ViewportSizeOfTheWorldsGameViewport)
{
	FZARUTestProject Project;
	FVeskEngineTestHarness Harness(Project.Get(), TEXT("-ResX=800 -ResY=600"));
	ASSERT_TRUE(Harness.Start());
	EXPECT_EQ(UVeskTextureHelperBPLibrary::GetViewportSize(Harness.GetWorld()), FVector2D(800, 600));
	// A null world gives a size of zero, so callers must be ready for that before dividing by it.
	EXPECT_EQ(UVeskTextureHelperBPLibrary::GetViewportSize(nullptr), FVector2D(0, 0));
}
