/*
 * Checks how the net configuration is read, defaulted, bounded and written back, by feeding files
 * of chosen bytes to FVeskNetGlobalInfo and looking at the resulting record and the log. That
 * object is shared by the process, so Load destroys it, writes the file, clears the captured log
 * and then runs Init; this order ties the record and the complaints to that one file. Tests about
 * a missing or unwritable file call Init themselves. DefaultFile is the exact text a missing file
 * must be filled with, and the read tests also derive input from it.
 */
#include "Global/VeskNetGlobalInfo.h"
#include "Logging/LogCapture.h"
#include "HAL/PlatformProcess.h"
#include "Misc/FileHelper.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
	class FTempDir
	{
	public:
		FTempDir()
		{
			char Template[] = "/tmp/vesknetcfgXXXXXX";
			Path = mkdtemp(Template);
		}
		~FTempDir() { std::filesystem::remove_all(Path); }
		std::string File(const char* Name) const { return Path + "/" + Name; }
		std::string Path;
	};

	// Going through uint8 keeps bytes above 0x7F from turning into large wide characters by sign
	// extension.
	FString ToFString(const std::string& Text)
	{
		FString Out;
		for (char C : Text)
		{
			Out.AppendChar((TCHAR)(uint8)C);
		}
		return Out;
	}

	// Binary mode keeps line ends as given. The temporary stream closes at the end of the
	// statement, so the file is complete before Init opens it.
	void WriteFile(const std::string& Path, const std::string& Bytes)
	{
		std::ofstream(Path, std::ios::binary) << Bytes;
	}

	std::string ReadFile(const std::string& Path)
	{
		std::ifstream In(Path, std::ios::binary);
		std::stringstream S;
		S << In.rdbuf();
		return S.str();
	}

	// A fresh configuration loaded from Bytes.
	FVeskConfigInfo Load(const FTempDir& Dir, const std::string& Bytes, FVeskLogCapture& Capture)
	{
		// Starts from a new object, so a value from an earlier load cannot show through for a key
		// that this file lacks.
		FVeskNetGlobalInfo::Destroy();
		const std::string Path = Dir.File("VeskNetConfig.ini");
		WriteFile(Path, Bytes);
		Capture.Clear();
		FVeskNetGlobalInfo::Get()->Init(ToFString(Path));
		// Returned as a copy, which stays valid after the next load destroys the global object.
		return FVeskNetGlobalInfo::Get()->GetInfo();
	}

	// One such line is logged per missing key, so with sixteen keys a file that names two of them
	// gives 14.
	int32 NotFoundLines(const FVeskLogCapture& Capture)
	{
		int32 Count = 0;
		for (const FVeskLogLine& Line : Capture.Lines())
		{
			Count += Line.Message.Contains(TEXT("could not be found.")) ? 1 : 0;
		}
		return Count;
	}

	// Compared byte for byte, so the key order, the CRLF line ends and the six decimals of the
	// floats are all part of the expected format.
	const char* const DefaultFile =
		"[VeskNetConfig]\r\nVersion=1.0.1\r\nURL=127.0.0.1\r\nPort=11223\r\nRecvDataNumber=10240\r\n"
		"SendDataNumber=1024\r\nMaxConnections=2000\r\nMaxChannels=5\r\nbAsynchronous=0\r\nbPrintHeartBeat=0\r\n"
		"bSlidingWindow=1\r\nbRepackaging=1\r\nOutTimeLink=360.000000\r\nRepackagingTime=3.000000\r\n"
		"HeartBeatTimeTnterval=30.000000\r\nPublicIP=127.0.0.1\r\nSecretKey=\r\n";
}

// Each test has its own folder and log capture, and the shared configuration is dropped afterwards
// so that it does not reach the next test.
class VeskNetConfig : public ::testing::Test
{
protected:
	void TearDown() override { FVeskNetGlobalInfo::Destroy(); }
	FTempDir Dir;
	FVeskLogCapture Capture;
};

TEST_F(VeskNetConfig, AMissingFileIsWrittenWithTheDefaultsInWriteOrder)
{
	FVeskNetGlobalInfo::Destroy();
	const std::string Path = Dir.File("VeskNetConfig.ini");
	FVeskNetGlobalInfo::Get()->Init(ToFString(Path));
	EXPECT_EQ(ReadFile(Path), DefaultFile);
	// Creating the file is the normal first start, so it must not log a missing-field line for
	// every key.
	EXPECT_EQ(NotFoundLines(Capture), 0);
	const FVeskConfigInfo& Info = FVeskNetGlobalInfo::Get()->GetInfo();
	EXPECT_EQ(Info.Port, 11223);
	EXPECT_TRUE(Info.bSlidingWindow);
	EXPECT_EQ(FVeskNetGlobalInfo::Get()->GetKeyBytes().Num(), 0);

	// What was written reads back to the same record without a complaint.
	FVeskConfigInfo Back = Load(Dir, DefaultFile, Capture);
	EXPECT_EQ(NotFoundLines(Capture), 0);
	EXPECT_EQ(Back.RecvDataNumber, 10240);
	EXPECT_EQ(Back.HeartBeatTimeTnterval, 30.0f);
	EXPECT_EQ(Capture.Count(ELogVerbosity::Error), 0);
}

TEST_F(VeskNetConfig, LinesAreTakenAsTheFileFormatSays)
{
	struct FCase
	{
		const char* File;
		int32 NotFound;
		TFunction<bool(const FVeskConfigInfo&)> Check;
	};
	// The section line is cut off, so the later check with one key left out also shows that keys
	// are found without it.
	const std::string Rest = std::string(DefaultFile).substr(std::string("[VeskNetConfig]\r\n").size());
	auto Without = [&Rest](const char* Key)
	{
		std::string Out;
		std::istringstream In(Rest);
		std::string Line;
		// getline stops at the line feed and leaves the carriage return in Line, so adding "\n"
		// restores the original CRLF.
		while (std::getline(In, Line))
		{
			// rfind from position 0 tests the start of the line alone, and the "=" makes the whole
			// key match.
			if (Line.rfind(std::string(Key) + "=", 0) != 0)
			{
				Out += Line + "\n";
			}
		}
		return Out;
	};
	// NotFound is 16 less the number of keys recognised. The rows pin these rules: key case is
	// ignored, a space before "=" spoils the key, the value begins after the first "=", a line
	// with brackets is not taken as a field, a lone carriage return ends a line, the last
	// duplicate wins, and a number may have leading blanks, a plus sign and trailing text.
	const FCase Cases[] = {
		// One empty line: read, not written, every key missing.
		{"\r\n", 16, [](const FVeskConfigInfo& I) { return I.Port == 11223; }},
		{"port=5000\n", 15, [](const FVeskConfigInfo& I) { return I.Port == 5000; }},
		{"Port = 5000\n", 16, [](const FVeskConfigInfo& I) { return I.Port == 11223; }},
		{"SecretKey=a=b\n", 15, [](const FVeskConfigInfo& I) { return I.SecretKey.Equals(TEXT("a=b"), ESearchCase::CaseSensitive); }},
		{"Version=[1.0]\n", 16, [](const FVeskConfigInfo& I) { return I.Version.Equals(TEXT("1.0.1")); }},
		{"Port=1\rPort=2\r", 15, [](const FVeskConfigInfo& I) { return I.Port == 2; }},
		{"MaxChannels=  +7xyz\n", 15, [](const FVeskConfigInfo& I) { return I.MaxChannels == 7; }},
		{"bSlidingWindow=0\nbRepackaging=1\n", 14, [](const FVeskConfigInfo& I) { return !I.bSlidingWindow && I.bRepackaging; }},
		{"bRepackaging=0\n", 15, [](const FVeskConfigInfo& I) { return I.bSlidingWindow && !I.bRepackaging; }},
		{"RepackagingTime=5.5\nOutTimeLink=12\n", 14, [](const FVeskConfigInfo& I) { return I.RepackagingTime == 5.5f && I.OutTimeLink == 12.0f; }},
		{"RepackagingTime=5.5\n", 15, [](const FVeskConfigInfo& I) { return I.OutTimeLink == 360.0f; }},
		{"HeartBeatTimeTnterval=2.5e1\n", 15, [](const FVeskConfigInfo& I) { return I.HeartBeatTimeTnterval == 25.0f; }},
	};
	for (const FCase& Case : Cases)
	{
		const FVeskConfigInfo Info = Load(Dir, Case.File, Capture);
		EXPECT_EQ(NotFoundLines(Capture), Case.NotFound) << Case.File;
		EXPECT_TRUE(Case.Check(Info)) << Case.File;
		// A file with lines is read, never rewritten.
		EXPECT_EQ(ReadFile(Dir.File("VeskNetConfig.ini")), Case.File);
	}
	// A full file with one key left out: that key alone is reported.
	Load(Dir, Without("URL"), Capture);
	EXPECT_EQ(NotFoundLines(Capture), 1);
	EXPECT_TRUE(Capture.Contains(TEXT("The following fields [URL] could not be found.")));
}

TEST_F(VeskNetConfig, ValuesOutsideTheirBoundsAreRefusedWithAnError)
{
	struct FCase
	{
		const char* Line;
		TFunction<bool(const FVeskConfigInfo&)> Kept;
	};
	// Besides plain bounds, the rows hold a number too big for int32 (99999999999), one too big
	// for a float (1e300) and text with no number in it. Kept checks that the default survives in
	// each case.
	const FCase Cases[] = {
		{"SendDataNumber=0", [](const FVeskConfigInfo& I) { return I.SendDataNumber == 1024; }},
		{"SendDataNumber=70000", [](const FVeskConfigInfo& I) { return I.SendDataNumber == 1024; }},
		{"RecvDataNumber=-5", [](const FVeskConfigInfo& I) { return I.RecvDataNumber == 10240; }},
		{"RecvDataNumber=99999999999", [](const FVeskConfigInfo& I) { return I.RecvDataNumber == 10240; }},
		{"Port=65536", [](const FVeskConfigInfo& I) { return I.Port == 11223; }},
		{"MaxConnections=0", [](const FVeskConfigInfo& I) { return I.MaxConnections == 2000; }},
		{"MaxChannels=0", [](const FVeskConfigInfo& I) { return I.MaxChannels == 5; }},
		{"RepackagingTime=0", [](const FVeskConfigInfo& I) { return I.RepackagingTime == 3.0f; }},
		{"OutTimeLink=-1", [](const FVeskConfigInfo& I) { return I.OutTimeLink == 360.0f; }},
		{"HeartBeatTimeTnterval=1e300", [](const FVeskConfigInfo& I) { return I.HeartBeatTimeTnterval == 30.0f; }},
		{"HeartBeatTimeTnterval=abc", [](const FVeskConfigInfo& I) { return I.HeartBeatTimeTnterval == 30.0f; }},
	};
	for (const FCase& Case : Cases)
	{
		const FVeskConfigInfo Info = Load(Dir, std::string(Case.Line) + "\r\n", Capture);
		EXPECT_TRUE(Case.Kept(Info)) << Case.Line;
		EXPECT_TRUE(Capture.Contains(TEXT("is out of range"))) << Case.Line;
	}
	// The edges themselves are taken.
	const FVeskConfigInfo Edge = Load(Dir, "SendDataNumber=1\nPort=0\nMaxChannels=64\n", Capture);
	EXPECT_EQ(Edge.SendDataNumber, 1);
	EXPECT_EQ(Edge.Port, 0);
	EXPECT_EQ(Edge.MaxChannels, 64);
	EXPECT_FALSE(Capture.Contains(TEXT("is out of range")));
}

TEST_F(VeskNetConfig, ANonNumericBooleanIsFalseWithAWarning)
{
	const FVeskConfigInfo Info = Load(Dir, "bSlidingWindow=yes\nbRepackaging=2\n", Capture);
	// The default is true, so false here shows that unreadable text is not handled like a missing
	// field, which would keep the default.
	EXPECT_FALSE(Info.bSlidingWindow);
	// Any nonzero number counts as true, here 2, and gives no warning.
	EXPECT_TRUE(Info.bRepackaging);
	EXPECT_TRUE(Capture.Contains(TEXT("The value [yes] of field [bSlidingWindow] is not a number")));
	EXPECT_FALSE(Capture.Contains(TEXT("field [bRepackaging] is not a number")));
}

// Reads and writes floats while the process locale uses a decimal comma, where the C library's own
// number functions would stop at the dot of "5.5" or print "360,000000".
TEST_F(VeskNetConfig, NumbersIgnoreTheProcessLocale)
{
	const char* Previous = std::setlocale(LC_ALL, nullptr);
	// Copied at once, because a later setlocale call may overwrite the string it returned.
	const std::string Saved = Previous != nullptr ? Previous : "C";
	if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
	{
		// No such locale installed: build one into the test folder.
		const std::string LocaleDir = Dir.Path + "/locale";
		std::filesystem::create_directory(LocaleDir);
		const FString Params = ToFString("-i de_DE -f UTF-8 " + LocaleDir + "/de_DE.UTF-8");
		FProcHandle Proc = FPlatformProcess::CreateProc(TEXT("localedef"), *Params, false, true, true, nullptr, 0, nullptr, nullptr, nullptr);
		if (Proc.IsValid())
		{
			FPlatformProcess::WaitForProc(Proc);
			FPlatformProcess::CloseProc(Proc);
		}
		// glibc searches LOCPATH for locales, so the retry below can find the one just built.
		setenv("LOCPATH", LocaleDir.c_str(), 1);
		if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
		{
			GTEST_SKIP() << "no locale with a decimal comma available";
		}
	}
	char Probe[16];
	std::snprintf(Probe, sizeof(Probe), "%.1f", 0.5);
	// Proves that the comma is really in force; without it the checks below would pass under any
	// locale and show nothing.
	ASSERT_STREQ(Probe, "0,5") << "the locale in force writes a decimal comma";
	const FVeskConfigInfo Info = Load(Dir, "RepackagingTime=5.5\n", Capture);
	EXPECT_EQ(Info.RepackagingTime, 5.5f);
	// Clears the loaded 5.5 so that the next Init writes pure defaults, still under the comma
	// locale.
	FVeskNetGlobalInfo::Destroy();
	const std::string Path = Dir.File("Written.ini");
	FVeskNetGlobalInfo::Get()->Init(ToFString(Path));
	// Restored before the comparison, so a mismatch there cannot leave the changed locale to later
	// tests.
	std::setlocale(LC_ALL, Saved.c_str());
	EXPECT_EQ(ReadFile(Path), DefaultFile);
}

TEST_F(VeskNetConfig, AFailedWriteIsReported)
{
	// A folder where the file should be: nothing reads, nothing writes.
	const std::string Path = Dir.File("VeskNetConfig.ini");
	// A folder cannot be opened as a file for writing whatever the user's rights, so this fails
	// reliably even for root, unlike a permission change. The defaults must still be in force
	// afterwards.
	std::filesystem::create_directory(Path);
	FVeskNetGlobalInfo::Destroy();
	FVeskNetGlobalInfo::Get()->Init(ToFString(Path));
	EXPECT_TRUE(Capture.Contains(TEXT("Failed to write the net configuration file")));
	EXPECT_EQ(FVeskNetGlobalInfo::Get()->GetInfo().Port, 11223);
}

TEST_F(VeskNetConfig, KeyBytesAreTheStreamFormOfTheSecretKey)
{
	Load(Dir, "SecretKey=abc\n", Capture);
	const TArray<uint8> Once = FVeskNetGlobalInfo::Get()->GetKeyBytes();
	ASSERT_EQ(Once.Num(), 12);
	// The first four bytes are the length, 4 for three letters and the terminator, low byte first.
	// Four two-byte characters follow, so 4 + 4 * 2 = 12.
	const uint8 Expected[12] = {4, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0, 0, 0};
	uint8 Combined = 0;
	for (int32 i = 0; i < 12; ++i)
	{
		EXPECT_EQ(Once[i], Expected[i]);
		// The combined key is the XOR of the whole array: 4 ^ 0x61 ^ 0x62 ^ 0x63 gives 0x64, and
		// the zero bytes change nothing.
		Combined ^= Expected[i];
	}
	EXPECT_EQ(FVeskNetGlobalInfo::Get()->GetCombinedKey(), Combined);
	// A second Init over the same file gives the same bytes.
	FVeskNetGlobalInfo::Get()->Init(ToFString(Dir.File("VeskNetConfig.ini")));
	// Still 12, not 24: the second Init has to replace the bytes rather than append to them.
	EXPECT_EQ(FVeskNetGlobalInfo::Get()->GetKeyBytes().Num(), 12);
	EXPECT_EQ(FVeskNetGlobalInfo::Get()->GetKeyBytes()[4], 'a');

	Load(Dir, "SecretKey=\n", Capture);
	// An empty key gives no bytes at all, not even a length in front.
	EXPECT_EQ(FVeskNetGlobalInfo::Get()->GetKeyBytes().Num(), 0);
	EXPECT_FALSE(FVeskNetGlobalInfo::Get()->HasKey());
}
