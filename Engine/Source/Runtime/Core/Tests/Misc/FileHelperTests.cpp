/*
 * Checks loading and saving of whole files as text, lines and bytes against the exact bytes on
 * disk. The raw readers and writers use the standard library instead of the code under test, so a
 * mistake made the same way in saving and loading cannot cancel out. Each test works in its own
 * temporary folder, removed when the test ends. Two tests also list that folder to see that saving
 * leaves no intermediate file behind.
 */
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "MiscTestSupport.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace
{
	using EEncodingOptions = FFileHelper::EEncodingOptions;

	// Binary mode keeps line breaks as they are. A file that cannot be opened gives an empty
	// vector, the same as an empty file.
	std::vector<uint8> ReadRaw(const FString& Path)
	{
		std::ifstream In(Utf8(Path), std::ios::binary);
		return std::vector<uint8>(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
	}

	// Opening cuts an existing file to nothing first, so table rows can reuse one name.
	void WriteRaw(const FString& Path, const std::vector<uint8>& Data)
	{
		std::ofstream Out(Utf8(Path), std::ios::binary);
		Out.write(reinterpret_cast<const char*>(Data.data()), std::streamsize(Data.size()));
	}

	// Folders are listed as well as files. The names are sorted because directory iteration has no
	// set order.
	std::vector<std::string> FilesIn(const std::string& Dir)
	{
		std::vector<std::string> Names;
		for (const auto& Entry : std::filesystem::directory_iterator(Dir))
		{
			Names.push_back(Entry.path().filename().string());
		}
		std::sort(Names.begin(), Names.end());
		return Names;
	}

	TEST(FileHelper, LoadDetectsTheEncoding)
	{
		struct FCase { const char* Name; std::vector<uint8> Raw; std::u16string Text; };
		// A byte order mark decides first. Without one the bytes are read as UTF-8 if they are
		// valid, and otherwise as Latin-1, one character per byte: a lone E9 is not valid UTF-8
		// and becomes U+00E9. C0 AF is an overlong form, so it becomes two Latin-1 characters.
		const FCase Cases[] = {
			{"utf8 bom", {0xEF, 0xBB, 0xBF, 'h', 0xC3, 0xA9}, u"h\u00e9"},
			{"utf16 le bom", {0xFF, 0xFE, 'h', 0, 0xE9, 0, 0x2D, 0x4E}, u"h\u00e9\u4e2d"},
			{"utf16 be bom", {0xFE, 0xFF, 0, 'h', 0x4E, 0x2D}, u"h\u4e2d"},
			{"utf16 odd byte dropped", {0xFF, 0xFE, 'h', 0, 'i'}, u"h"},
			{"utf8 without bom", {'c', 'a', 'f', 0xC3, 0xA9, ' ', 0xF0, 0x9F, 0x98, 0x80}, u"caf\u00e9 \U0001F600"},
			{"latin-1 fallback", {'c', 'a', 'f', 0xE9}, u"caf\u00e9"},
			{"overlong utf8 is latin-1", {0xC0, 0xAF}, u"\u00c0\u00af"},
			{"plain ascii", {'a', '\r', '\n', 'b'}, u"a\r\nb"},
			{"empty", {}, u""},
		};
		FScopedTempDir Temp;
		for (const FCase& C : Cases)
		{
			const FString Path = Temp.File("in.txt");
			WriteRaw(Path, C.Raw);
			// The old text shows that loading replaces the string, which matters most for the
			// empty file.
			FString Loaded = TEXT("old");
			ASSERT_TRUE(FFileHelper::LoadFileToString(Loaded, *Path)) << C.Name;
			EXPECT_TRUE(IsExactly(Loaded, C.Text)) << C.Name << ": " << Utf8(Loaded);
			FString FromBuffer;
			// Decoding from memory must agree with the file route. For the empty row the data
			// pointer may be null, with a size of 0.
			FFileHelper::BufferToString(FromBuffer, C.Raw.data(), int32(C.Raw.size()));
			EXPECT_TRUE(IsExactly(FromBuffer, C.Text)) << C.Name;
		}
		FString Missing = TEXT("old");
		EXPECT_FALSE(FFileHelper::LoadFileToString(Missing, *Temp.File("missing.txt")));
		EXPECT_FALSE(FFileHelper::LoadFileToString(Missing, *Temp.Dir()));
	}

	TEST(FileHelper, SaveChoosesTheEncodingAsTheEngineDoes)
	{
		struct FCase { const char* Name; std::u16string Text; EEncodingOptions Encoding; std::vector<uint8> Raw; };
		// AutoDetect writes one byte per character while the text is pure ASCII. A single other
		// character switches the whole file to UTF-16 with a mark, so U+00E9 becomes FF FE E9 00.
		// ForceAnsi keeps codes that fit one byte and writes '?' for the rest. Empty text gives an
		// empty file without a mark.
		const FCase Cases[] = {
			{"auto ascii is one byte each", u"Key=1\n", EEncodingOptions::AutoDetect, {'K', 'e', 'y', '=', '1', '\n'}},
			{"auto non-ascii is utf16 le with bom", u"\u00e9", EEncodingOptions::AutoDetect, {0xFF, 0xFE, 0xE9, 0x00}},
			{"ansi", u"\u00e9\u4e2d", EEncodingOptions::ForceAnsi, {0xE9, '?'}},
			{"unicode", u"a", EEncodingOptions::ForceUnicode, {0xFF, 0xFE, 'a', 0}},
			{"utf8", u"\u00e9", EEncodingOptions::ForceUTF8, {0xEF, 0xBB, 0xBF, 0xC3, 0xA9}},
			{"utf8 without bom", u"\U0001F600", EEncodingOptions::ForceUTF8WithoutBOM, {0xF0, 0x9F, 0x98, 0x80}},
			{"empty", u"", EEncodingOptions::AutoDetect, {}},
		};
		FScopedTempDir Temp;
		for (const FCase& C : Cases)
		{
			const FString Path = Temp.File("out.txt");
			ASSERT_TRUE(FFileHelper::SaveStringToFile(FString(std::u16string_view(C.Text)), *Path, C.Encoding)) << C.Name;
			EXPECT_EQ(ReadRaw(Path), C.Raw) << C.Name;
			FString Back;
			ASSERT_TRUE(FFileHelper::LoadFileToString(Back, *Path));
			// ANSI has turned U+4E2D into '?', so that row cannot come back unchanged.
			if (C.Encoding != EEncodingOptions::ForceAnsi)
			{
				EXPECT_TRUE(IsExactly(Back, C.Text)) << C.Name;
			}
		}
		// Only the temporary-free result is left behind.
		EXPECT_EQ(FilesIn(Temp.OsPath()), std::vector<std::string>{"out.txt"});
	}

	TEST(FileHelper, BytesAndLines)
	{
		FScopedTempDir Temp;
		TArray<uint8> Data;
		for (int32 i = 0; i < 70000; ++i)
		{
			// 31 is odd, so the low byte runs through all 256 values before repeating, zero and
			// line breaks included.
			Data.Add(uint8(i * 31));
		}
		// The folder is made when it is missing.
		const FString Deep = Temp.Dir() + TEXT("/Saved/Sound/Local/a.wav");
		ASSERT_TRUE(FFileHelper::SaveArrayToFile(Data, *Deep));
		// The element already there must be replaced, not kept in front of the data.
		TArray<uint8> Back = {9};
		ASSERT_TRUE(FFileHelper::LoadFileToArray(Back, *Deep));
		EXPECT_EQ(Bytes(Back), Bytes(Data));
		EXPECT_EQ(IFileManager::Get().FileSize(*Deep), 70000);
		EXPECT_FALSE(FFileHelper::LoadFileToArray(Back, *Temp.File("missing.bin")));
		// A failed load empties the array, which still held 70000 bytes from the load before.
		EXPECT_EQ(Back.Num(), 0);

		// Non-ASCII names reach the OS as UTF-8.
		const FString Named = Temp.File("caf\xC3\xA9 \xE4\xB8\xAD.txt");
		ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("x"), *Named));
		// Looks for the raw UTF-8 name through the standard library, past the engine's own path
		// conversion.
		EXPECT_TRUE(std::filesystem::exists(Temp.OsPath() + "/caf\xC3\xA9 \xE4\xB8\xAD.txt"));

		struct FCase { const char* Name; std::string Raw; std::vector<std::string> Lines; };
		// A final line break ends the last line and does not start another, so "a\nb\n" is two
		// lines. Empty lines between others are kept.
		const FCase Cases[] = {
			{"lf", "a\nb\n", {"a", "b"}},
			{"crlf", "a\r\nb\r\n", {"a", "b"}},
			{"no final break", "a\nb", {"a", "b"}},
			{"empty lines kept inside", "a\n\n\nb\n", {"a", "", "", "b"}},
			{"empty file", "", {}},
		};
		for (const FCase& C : Cases)
		{
			const FString Path = Temp.File("lines.txt");
			WriteRaw(Path, std::vector<uint8>(C.Raw.begin(), C.Raw.end()));
			TArray<FString> Lines;
			ASSERT_TRUE(FFileHelper::LoadFileToStringArray(Lines, *Path)) << C.Name;
			std::vector<std::string> Got;
			for (const FString& Line : Lines)
			{
				Got.push_back(Utf8(Line));
			}
			EXPECT_EQ(Got, C.Lines) << C.Name;
		}
		TArray<FString> Lines = {TEXT("one"), TEXT("two")};
		ASSERT_TRUE(FFileHelper::SaveStringArrayToFile(Lines, *Temp.File("two.txt")));
		// Saving puts a line break after each line, the last one included.
		EXPECT_EQ(ReadRaw(Temp.File("two.txt")), (std::vector<uint8>{'o', 'n', 'e', '\n', 't', 'w', 'o', '\n'}));
	}

	TEST(FileHelper, FailedSaveLeavesTheOldFileAndNoLitter)
	{
		FScopedTempDir Temp;
		// The target is a folder: the rename fails after the data was written.
		const FString Folder = Temp.File("Target");
		ASSERT_TRUE(IFileManager::Get().MakeDirectory(*Folder));
		EXPECT_FALSE(FFileHelper::SaveStringToFile(TEXT("data"), *Folder));
		EXPECT_FALSE(FFileHelper::SaveArrayToFile(TArray<uint8>{1, 2}, *Folder));
		// Leftovers from either failed save would appear beside the folder.
		EXPECT_EQ(FilesIn(Temp.OsPath()), std::vector<std::string>{"Target"});

		// A file standing where a folder of the path should be.
		const FString Old = Temp.File("old.txt");
		ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("old"), *Old));
		// old.txt is a file, so no folder of that name can be made to hold inner.txt.
		EXPECT_FALSE(FFileHelper::SaveStringToFile(TEXT("new"), *(Old + TEXT("/inner.txt"))));
		FString Text;
		ASSERT_TRUE(FFileHelper::LoadFileToString(Text, *Old));
		EXPECT_EQ(Utf8(Text), "old");
		EXPECT_FALSE(FFileHelper::SaveStringToFile(TEXT("x"), TEXT("")));
	}
}
