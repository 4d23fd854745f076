// NlsConfig.ini: the first load writes what is missing and never rewrites what is there.
#include "VoiceTestSupport.h"

#include <regex>

using namespace VoiceTest;

using NlsConfig = FVoiceTest;

// Starts from a folder without the file, lets LoadConfig create it, and then checks the written
// text as well as the values in memory. A key listed without a value, such as NlsPath or URL, only
// has to be present.
TEST_F(NlsConfig, AMissingFileIsWrittenWithEveryKeyAndItsInitialValue)
{
	FVeskNlsGlobalConfig& Config = FVeskNlsGlobalConfig::Get();
	Config.LoadConfig(ConfigFile());
	const std::string Text = ConfigText();
	const char* Keys[] = {"NlsPath", "LogFileSize=400", "LogFileNum=50", "ExpireTime=0", "AppKey=", "ID=", "Secret=", "URL=", "EncodingFormat=0",
		"SampleRate=16000", "MaxStartSilence=800", "MaxEndSilence=800", "bEnableVoiceDetection=False", "bIntermediateResult=True",
		"bPunctuationPrediction=True", "bInverseTextNormalization=True", "MaxSentenceSilence=800", "CustomizationId=", "VocabularyId=", "PayloadParam=",
		"OutputFormat=UTF-8", "Teller=xiaoyun", "VolumeValue=50", "SpeechRate=0", "PitchRate=0", "bEnableSubtitle=True"};
	int Lines = 0;
	for (const char* Key : Keys)
	{
		// The newline in front means the key has to open a line, so a match in the middle of
		// another key or value does not count.
		EXPECT_NE(Text.find(std::string("\n") + Key), std::string::npos) << Key;
	}
	std::istringstream In(Text);
	for (std::string Line; std::getline(In, Line);)
	{
		Lines += Line.find('=') != std::string::npos ? 1 : 0;
	}
	// Keys has 26 entries and each was found above, so 26 lines with an equals sign leave no room
	// for an extra key. A new setting needs both an entry in Keys and a higher number here.
	EXPECT_EQ(Lines, 26);
	for (const char* Section : {"[NlsLogConfig]", "[NlsUserConfig]", "[NlsSection]"})
	{
		EXPECT_NE(Text.find(Section), std::string::npos) << Section;
	}
	// The access token has no key in the file, so it is never written to disk.
	EXPECT_EQ(Text.find("Token"), std::string::npos);
	EXPECT_EQ(Config.NlsInfo.Teller, TEXT("xiaoyun"));
	EXPECT_TRUE(Config.UserInfo.URL.EndsWith(TEXT("/rest/v1/tts/async")));
}

TEST_F(NlsConfig, KeysInTheFileWinAndOnlyMissingOnesAreAdded)
{
	// Each value probes one reading rule: 257 is accepted and comes out as OPUS, No reads as
	// false, and 8000x yields the leading digits, 8000.
	WriteConfig("[NlsUserConfig]\r\nAppKey=abc\r\nToken=never\r\n[NlsSection]\r\nEncodingFormat=257\r\nbEnableSubtitle=No\r\nSampleRate=8000x\r\n");
	FVeskNlsGlobalConfig& Config = FVeskNlsGlobalConfig::Get();
	Config.LoadConfig(ConfigFile());
	EXPECT_EQ(Config.UserInfo.AppKey, TEXT("abc"));
	// A Token line in the file is ignored rather than loaded.
	EXPECT_TRUE(Config.UserInfo.Token.IsEmpty());
	EXPECT_EQ(Config.NlsInfo.EncodingFormat, ENlsAudioEncodingFormat::OPUS);
	EXPECT_FALSE(Config.NlsInfo.bEnableSubtitle);
	EXPECT_EQ(Config.NlsInfo.SampleRate, 8000);
	const std::string Text = ConfigText();
	EXPECT_NE(Text.find("AppKey=abc"), std::string::npos);
	EXPECT_NE(Text.find("bEnableSubtitle=No"), std::string::npos);
	EXPECT_NE(Text.find("Teller=xiaoyun"), std::string::npos);
	// Had the present key been taken for a missing one, its initial value would show up here.
	EXPECT_EQ(Text.find("bEnableSubtitle=True"), std::string::npos);

	// A second load reads nothing, whatever file it names.
	WriteConfig("[NlsUserConfig]\r\nAppKey=changed\r\n");
	// This drops the copy of the file GConfig holds, so the unchanged AppKey below can only come
	// from LoadConfig having run before.
	GConfig->UnloadFile(ConfigFile());
	Config.LoadConfig(ConfigFile());
	EXPECT_EQ(Config.UserInfo.AppKey, TEXT("abc"));
}

TEST_F(NlsConfig, SavingTheExpiryWritesThatKeyAlone)
{
	FVeskNlsGlobalConfig& Config = FVeskNlsGlobalConfig::Get();
	Config.LoadConfig(ConfigFile());
	// These values exist in memory only. Saving has to leave them out, even though they differ
	// from the file.
	Config.UserInfo.AppKey = TEXT("fromclient");
	Config.UserInfo.Token = TEXT("tok");
	Config.UserInfo.ExpireTime = 1900000001;
	Config.SaveExpireTime(ConfigFile());
	const std::string Text = ConfigText();
	EXPECT_NE(Text.find("ExpireTime=1900000001"), std::string::npos);
	EXPECT_EQ(Text.find("fromclient"), std::string::npos);
	// The search is case sensitive, so it finds the token value and not a word such as Token.
	EXPECT_EQ(Text.find("tok"), std::string::npos);
}

TEST_F(NlsConfig, TheManagerLoadsTheProjectFileOnItsFirstGet)
{
	// The file has to be in place before the first Get, because that call is what triggers the
	// load.
	WriteConfig("[NlsSection]\r\nTeller=aixia\r\n");
	FVeskAlibabaCloudVoiceManage::Get();
	EXPECT_EQ(FVeskNlsGlobalConfig::Get().NlsInfo.Teller, TEXT("aixia"));
	EXPECT_NE(ConfigText().find("VolumeValue=50"), std::string::npos);
}
