/*
 * Exercises FConfigCacheIni from parsing through cached reads and changes to the file that Flush
 * writes. Each test works in its own temporary directory, and files are loaded on first access by
 * path. Reads are then answered from the cache until the file is unloaded or loaded again, which
 * is why a written file is checked either as raw text or through a second, fresh cache. The last
 * test uses the shared GConfig from several threads; the others create their own instance.
 */
#include "Logging/LogCapture.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/FileHelper.h"
#include "MiscTestSupport.h"

#include <clocale>
#include <locale>
#include <thread>

namespace
{
	// Loads through FFileHelper, which decodes the file first, so a UTF-16 file can be compared
	// with the same UTF-8 literals as a plain one.
	std::string FileText(const FString& Path)
	{
		FString Text;
		EXPECT_TRUE(FFileHelper::LoadFileToString(Text, *Path));
		return Utf8(Text);
	}

	std::vector<std::string> Texts(const TArray<FString>& Values)
	{
		std::vector<std::string> Out;
		for (const FString& Value : Values)
		{
			Out.push_back(Utf8(Value));
		}
		return Out;
	}

	// Mixes both line endings, comments and a line without an equals sign. Blanks around AppKey's
	// value are trimmed, while quotes keep those of Teller. Backslash escapes are decoded only
	// inside quotes: Escaped ends in a real line break, but Path keeps its backslashes. The second
	// [nlsinfo] header differs only in case and adds to the first section.
	const char* const SampleIni =
		"; settings of the speech client\n"
		"[NlsInfo]\r\n"
		"AppKey = abc123 \r\n"
		"Teller=\"  two words  \"\n"
		"Escaped=\"say \\\"hi\\\" C:\\\\x\\n\"\n"
		"Path=C:\\Voice\\out.wav\n"
		"SampleRate=16000\n"
		"Volume=0.5\n"
		"Empty=\n"
		"Voices=a\n"
		"Voices=b\n"
		"+Voices=b\n"
		"+Voices=c\n"
		".Voices=a\n"
		"-Voices=b\n"
		"Gone=1\n"
		"!Gone=\n"
		"# another comment\n"
		"NoEqualsSign\n"
		"\n"
		"[/Script/ZARU.ZARUSettings]\n"
		"bPlaySpeaking=True\n"
		"[nlsinfo]\n"
		"Late=yes\n";

	TEST(ConfigCacheIni, ReadsTheEngineFormat)
	{
		FScopedTempDir Temp;
		const FString Path = Temp.File("NlsConfig.ini");
		ASSERT_TRUE(FFileHelper::SaveStringToFile(FString(SampleIni), *Path));
		FConfigCacheIni Config;

		struct FCase { const char16_t* Section; const char16_t* Key; bool bFound; const char* Value; };
		const FCase Cases[] = {
			{u"NlsInfo", u"AppKey", true, "abc123"},
			{u"NLSINFO", u"appkey", true, "abc123"},
			{u"NlsInfo", u"Teller", true, "  two words  "},
			{u"NlsInfo", u"Escaped", true, "say \"hi\" C:\\x\n"},
			{u"NlsInfo", u"Path", true, "C:\\Voice\\out.wav"},
			{u"NlsInfo", u"Empty", true, ""},
			{u"NlsInfo", u"Voices", true, "a"},
			{u"NlsInfo", u"Gone", false, ""},
			{u"NlsInfo", u"NoEqualsSign", false, ""},
			{u"NlsInfo", u"Late", true, "yes"},
			{u"/Script/ZARU.ZARUSettings", u"bPlaySpeaking", true, "True"},
			{u"Missing", u"AppKey", false, ""},
		};
		for (const FCase& C : Cases)
		{
			// The preset text shows that a failed lookup leaves the output alone, while the
			// present but empty key replaces it.
			FString Value = TEXT("untouched");
			EXPECT_EQ(Config.GetString(C.Section, C.Key, Value, Path), C.bFound) << Utf8(FString(C.Key));
			EXPECT_EQ(Utf8(Value), C.bFound ? C.Value : "untouched") << Utf8(FString(C.Key));
		}

		TArray<FString> Voices;
		// The plain lines give a, b. The plus line for b adds nothing as b is already there, and
		// the one for c gives a, b, c. The dot line appends without that check, giving a, b, c, a,
		// and the minus line removes b.
		EXPECT_EQ(Config.GetArray(TEXT("NlsInfo"), TEXT("Voices"), Voices, Path), 3);
		EXPECT_EQ(Texts(Voices), (std::vector<std::string>{"a", "c", "a"}));

		int32 Rate = 0;
		EXPECT_TRUE(Config.GetInt(TEXT("NlsInfo"), TEXT("SampleRate"), Rate, Path));
		EXPECT_EQ(Rate, 16000);
		float Volume = 0;
		EXPECT_TRUE(Config.GetFloat(TEXT("NlsInfo"), TEXT("Volume"), Volume, Path));
		EXPECT_FLOAT_EQ(Volume, 0.5f);
		double VolumeD = 0;
		EXPECT_TRUE(Config.GetDouble(TEXT("NlsInfo"), TEXT("Volume"), VolumeD, Path));
		EXPECT_DOUBLE_EQ(VolumeD, 0.5);
		// The key exists, so the call succeeds although its text does not start with a number;
		// Rate drops from 16000 to 0.
		EXPECT_TRUE(Config.GetInt(TEXT("NlsInfo"), TEXT("AppKey"), Rate, Path));
		EXPECT_EQ(Rate, 0);

		TArray<FString> Section;
		EXPECT_TRUE(Config.GetSection(TEXT("/Script/ZARU.ZARUSettings"), Section, Path));
		EXPECT_EQ(Texts(Section), (std::vector<std::string>{"bPlaySpeaking=True"}));
		EXPECT_TRUE(Config.DoesSectionExist(TEXT("nlsINFO"), Path));
		EXPECT_FALSE(Config.DoesSectionExist(TEXT("Other"), Path));
		FString Value;
		// A file that does not exist behaves like one without sections.
		EXPECT_FALSE(Config.GetString(TEXT("NlsInfo"), TEXT("AppKey"), Value, Temp.File("Missing.ini")));
		EXPECT_FALSE(Config.DoesSectionExist(TEXT("NlsInfo"), Temp.File("Missing.ini")));
	}

	TEST(ConfigCacheIni, Booleans)
	{
		FScopedTempDir Temp;
		const FString Path = Temp.File("Bools.ini");
		struct FCase { const char16_t* Text; bool bValue; };
		const FCase Cases[] = {
			{u"True", true}, {u"true", true}, {u"TRUE", true}, {u"Yes", true}, {u"on", true}, {u"1", true}, {u"7", true},
			{u"False", false}, {u"false", false}, {u"No", false}, {u"OFF", false}, {u"0", false}, {u"", false}, {u"maybe", false},
		};
		FConfigCacheIni Config;
		for (const FCase& C : Cases)
		{
			// Each pass replaces the same key and reads it back from the cache, with no flush
			// between.
			Config.SetString(TEXT("S"), TEXT("B"), C.Text, Path);
			// Preset to the opposite, so a call that returned true without writing would be
			// noticed.
			bool bValue = !C.bValue;
			EXPECT_TRUE(Config.GetBool(TEXT("S"), TEXT("B"), bValue, Path));
			EXPECT_EQ(bValue, C.bValue) << Utf8(FString(C.Text));
		}
		bool bUntouched = true;
		EXPECT_FALSE(Config.GetBool(TEXT("S"), TEXT("None"), bUntouched, Path));
		EXPECT_TRUE(bUntouched);
	}

	TEST(ConfigCacheIni, WritesBackInOrderAndReadsTheSame)
	{
		FScopedTempDir Temp;
		const FString Path = Temp.File("Config/DefaultZARUSettings.ini");
		{
			FConfigCacheIni Config;
			Config.SetString(TEXT("/Script/ZARU.ZARUSettings"), TEXT("Teller"), TEXT("xiaoyun"), Path);
			Config.SetBool(TEXT("/Script/ZARU.ZARUSettings"), TEXT("bPlaySpeaking"), true, Path);
			Config.SetInt(TEXT("/Script/ZARU.ZARUSettings"), TEXT("Mode"), -3, Path);
			Config.SetFloat(TEXT("/Script/ZARU.ZARUSettings"), TEXT("Volume"), 0.1f, Path);
			Config.SetDouble(TEXT("Other"), TEXT("Rate"), 1234.5678, Path);
			Config.SetInt64(TEXT("Other"), TEXT("Stamp"), 638185410000000000, Path);
			// An array becomes one line per element under the same key. The padded element is
			// written in quotes, since its outer blanks would be trimmed on reading.
			Config.SetArray(TEXT("Other"), TEXT("List"), TArray<FString>{TEXT("x"), TEXT(" padded "), TEXT("")}, Path);
			Config.SetString(TEXT("Other"), TEXT("Quote"), TEXT("\"q\""), Path);
			// Setting again replaces in place; the key keeps its first spelling.
			Config.SetString(TEXT("/script/zaru.zarusettings"), TEXT("TELLER"), TEXT("aixia"), Path);
			ASSERT_TRUE(Config.Flush(false, Path));
		}
		EXPECT_EQ(FileText(Path),
			"[/Script/ZARU.ZARUSettings]\n"
			"Teller=aixia\n"
			"bPlaySpeaking=True\n"
			"Mode=-3\n"
			"Volume=0.1\n"
			"\n"
			"[Other]\n"
			"Rate=1234.5678\n"
			"Stamp=638185410000000000\n"
			"List=x\n"
			"List=\" padded \"\n"
			"List=\n"
			"Quote=\"\\\"q\\\"\"\n");

		// A fresh cache has to take its values from the file, not from the writer's memory.
		FConfigCacheIni Reader;
		TArray<FString> List;
		EXPECT_EQ(Reader.GetArray(TEXT("Other"), TEXT("List"), List, Path), 3);
		EXPECT_EQ(Texts(List), (std::vector<std::string>{"x", " padded ", ""}));
		FString Quote;
		EXPECT_TRUE(Reader.GetString(TEXT("Other"), TEXT("Quote"), Quote, Path));
		EXPECT_EQ(Utf8(Quote), "\"q\"");
		float Volume = 0;
		EXPECT_TRUE(Reader.GetFloat(TEXT("/Script/ZARU.ZARUSettings"), TEXT("Volume"), Volume, Path));
		// Exact comparison on purpose: the short text 0.1 must read back as the identical float.
		EXPECT_EQ(Volume, 0.1f);
		double Rate = 0;
		EXPECT_TRUE(Reader.GetDouble(TEXT("Other"), TEXT("Rate"), Rate, Path));
		EXPECT_EQ(Rate, 1234.5678);

		// Removing and emptying, then a second round trip.
		EXPECT_TRUE(Reader.RemoveKey(TEXT("Other"), TEXT("list"), Path));
		// The first call removed all three lines, whatever the case of the key, so nothing is left
		// to remove.
		EXPECT_FALSE(Reader.RemoveKey(TEXT("Other"), TEXT("List"), Path));
		// Emptying drops the keys but keeps the header, so the section still exists and stays
		// first in the file.
		Reader.EmptySection(TEXT("/Script/ZARU.ZARUSettings"), Path);
		Reader.SetString(TEXT("Other"), TEXT("Text"), u"\u4e2d\u6587", Path);
		ASSERT_TRUE(Reader.Flush(true, Path));
		EXPECT_EQ(FileText(Path),
			"[/Script/ZARU.ZARUSettings]\n"
			"\n"
			"[Other]\n"
			"Rate=1234.5678\n"
			"Stamp=638185410000000000\n"
			"Quote=\"\\\"q\\\"\"\n"
			"Text=\xE4\xB8\xAD\xE6\x96\x87\n");
		TArray<uint8> Raw;
		ASSERT_TRUE(FFileHelper::LoadFileToArray(Raw, *Path));
		ASSERT_GE(Raw.Num(), 2);
		EXPECT_EQ(Raw[0], 0xFF); // non-ASCII text makes the engine write UTF-16
		EXPECT_EQ(Raw[1], 0xFE);
		EXPECT_TRUE(Reader.DoesSectionExist(TEXT("/Script/ZARU.ZARUSettings"), Path));
	}

	TEST(ConfigCacheIni, FlushWritesOnlyChangesAndReportsFailure)
	{
		FScopedTempDir Temp;
		const FString Path = Temp.File("Net.ini");
		ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("[Net]\nPort=11223\n"), *Path));
		FConfigCacheIni Config;
		int32 Port = 0;
		// This read brings the file into the cache, which the following steps rely on once the
		// file is deleted.
		ASSERT_TRUE(Config.GetInt(TEXT("Net"), TEXT("Port"), Port, Path));
		// Unchanged: nothing is written, so a file deleted meanwhile stays gone.
		std::filesystem::remove(Utf8(Path));
		Config.SetInt(TEXT("Net"), TEXT("Port"), 11223, Path);
		EXPECT_TRUE(Config.Flush(false, Path));
		EXPECT_FALSE(std::filesystem::exists(Utf8(Path)));

		// The cache serves reads until the file is unloaded.
		EXPECT_TRUE(Config.GetInt(TEXT("Net"), TEXT("Port"), Port, Path));
		Config.SetInt(TEXT("Net"), TEXT("Port"), 1, Path);
		// Unloading discards the pending Port=1. With the file gone from disk too, both the read
		// and the explicit load fail.
		Config.UnloadFile(Path);
		EXPECT_FALSE(Config.GetInt(TEXT("Net"), TEXT("Port"), Port, Path));
		EXPECT_FALSE(Config.LoadFile(Path));

		ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("[Net]\nPort=2\n"), *Path));
		ASSERT_TRUE(Config.LoadFile(Path));
		ASSERT_TRUE(Config.GetInt(TEXT("Net"), TEXT("Port"), Port, Path));
		EXPECT_EQ(Port, 2);
		ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("[Net]\nPort=3\n"), *Path));
		// Loading a file that is already cached reads it again, so the value changes from 2 to 3.
		ASSERT_TRUE(Config.LoadFile(Path));
		ASSERT_TRUE(Config.GetInt(TEXT("Net"), TEXT("Port"), Port, Path));
		EXPECT_EQ(Port, 3);

		// A path that cannot be written: false, a warning, and the change stays.
		const FString Blocked = Temp.File("Blocked.ini");
		// A directory in the file's place makes the write fail.
		std::filesystem::create_directory(Utf8(Blocked));
		Config.SetString(TEXT("S"), TEXT("K"), TEXT("V"), Blocked);
		// Created before the flush so that it can catch the warning.
		FVeskLogCapture Capture;
		EXPECT_FALSE(Config.Flush(false, Blocked));
		EXPECT_TRUE(Capture.Contains(TEXT("Blocked.ini")));
		FString Value;
		EXPECT_TRUE(Config.GetString(TEXT("S"), TEXT("K"), Value, Blocked));
		// Without a path the flush covers the cached files, and the blocked one is still pending,
		// so the whole call reports failure. The change survives this too, and is written once the
		// directory is gone.
		EXPECT_FALSE(Config.Flush(true));
		std::filesystem::remove(Utf8(Blocked));
		EXPECT_TRUE(Config.Flush(true));
		EXPECT_EQ(FileText(Blocked), "[S]\nK=V\n");
		// A path that was never loaded has nothing to write, which counts as success.
		EXPECT_TRUE(Config.Flush(true, Temp.File("NeverLoaded.ini")));
	}

	// Decimal comma locale for the C++ streams; the C locale too where one is
	// installed on this machine.
	struct FCommaNumbers : std::numpunct<char>
	{
		char do_decimal_point() const override { return ','; }
	};

	TEST(ConfigCacheIni, NumbersIgnoreTheProcessLocale)
	{
		// The locale takes ownership of the new facet and deletes it with its last copy, so no
		// delete is needed here.
		const std::locale SavedGlobal = std::locale::global(std::locale(std::locale::classic(), new FCommaNumbers));
		// Kept as a string because later setlocale calls may overwrite the buffer that the
		// returned pointer refers to.
		const std::string SavedC = std::setlocale(LC_NUMERIC, nullptr);
		// The first installed name wins. If there is none, only the C++ stream locale uses a
		// comma.
		for (const char* Name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
		{
			if (std::setlocale(LC_NUMERIC, Name))
			{
				break;
			}
		}
		FScopedTempDir Temp;
		const FString Path = Temp.File("Numbers.ini");
		FConfigCacheIni Config;
		Config.SetFloat(TEXT("N"), TEXT("F"), 0.5f, Path);
		Config.SetDouble(TEXT("N"), TEXT("D"), -2.25, Path);
		ASSERT_TRUE(Config.Flush(true, Path));
		// File text and values are collected while the comma locales are active and compared after
		// both are restored, so the comparisons and their messages run under the normal settings.
		const std::string Text = FileText(Path);
		float F = 0;
		double D = 0;
		EXPECT_TRUE(Config.GetFloat(TEXT("N"), TEXT("F"), F, Path));
		EXPECT_TRUE(Config.GetDouble(TEXT("N"), TEXT("D"), D, Path));
		std::setlocale(LC_NUMERIC, SavedC.c_str());
		std::locale::global(SavedGlobal);
		EXPECT_EQ(Text, "[N]\nF=0.5\nD=-2.25\n");
		EXPECT_EQ(F, 0.5f);
		EXPECT_EQ(D, -2.25);
	}

	TEST(ConfigCacheIni, SharedBetweenThreads)
	{
		FScopedTempDir Temp;
		const FString Path = Temp.File("Shared.ini");
		ASSERT_NE(GConfig, nullptr);
		std::vector<std::thread> Threads;
		for (int32 t = 0; t < 4; ++t)
		{
			// The index t is copied because the loop changes it while threads run. Path is
			// captured by reference and stays alive until the joins below.
			Threads.emplace_back([&, t]
			{
				const FString Key = FString::Printf(TEXT("K%d"), t);
				for (int32 i = 0; i < 200; ++i)
				{
					// Each thread has a key of its own, so it must read back exactly what it just
					// wrote, while all four share the section and the file.
					GConfig->SetInt(TEXT("S"), *Key, i, Path);
					int32 Read = -1;
					GConfig->GetInt(TEXT("S"), *Key, Read, Path);
					EXPECT_EQ(Read, i);
					if (i % 50 == 0)
					{
						// Runs at 0, 50, 100 and 150, so files are written while other threads are
						// still changing values.
						GConfig->Flush(false, Path);
					}
				}
			});
		}
		// All threads must finish before the last flush, or the file could miss final values.
		for (std::thread& Thread : Threads)
		{
			Thread.join();
		}
		ASSERT_TRUE(GConfig->Flush(true, Path));
		FConfigCacheIni Reader;
		TArray<FString> Section;
		ASSERT_TRUE(Reader.GetSection(TEXT("S"), Section, Path));
		// One line per thread, each holding the last loop value, 199: no key was lost or
		// duplicated.
		EXPECT_EQ(Section.Num(), 4);
		for (const FString& Line : Section)
		{
			EXPECT_TRUE(Utf8(Line).ends_with("=199")) << Utf8(Line);
		}
	}
}
