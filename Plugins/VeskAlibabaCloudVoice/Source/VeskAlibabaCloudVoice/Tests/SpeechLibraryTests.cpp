// The script-facing entry points: playback by the Base64 path form, the
// operations that play nothing, the stop, SDK settings and an unbound callback.
#include "VoiceTestSupport.h"

#include "VeskAlibabaCloudVoiceLibrary.h"
#include "Windows/VeskAudioDevice.h"

#include "LocalCloudProcess.h"
#include "Logging/LogCapture.h"
#include "Misc/FileHelper.h"

#include "nlsClient.h"

#include <cstdlib>

using namespace VoiceTest;

using SpeechLibrary = FVoiceTest;

TEST_F(SpeechLibrary, PlaysTheFileItsBase64PathNamesAndOnlyThat)
{
	setenv("VESK_AUDIO_DEVICE", "null", 1);
	FVeskAudioDevice::ClearPlayed();
	const TArray<uint8> Wav = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1f, 0, 0, 0x80, 0x3e, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
	FString Encoded;
	ASSERT_TRUE(FVeskAlibabaCloudVoiceManage::Get()->SaveLocalSound(Wav, Encoded));
	EXPECT_TRUE(UVeskAlibabaCloudVoiceLibrary::VeskPlaySoundByAudio(Encoded));
	ASSERT_EQ(FVeskAudioDevice::GetPlayed().Num(), 1);
	EXPECT_EQ(FVeskAudioDevice::GetPlayed()[0].Path, UVeskAlibabaCloudVoiceLibrary::DecodeAudioPath(Encoded));

	FVeskLogCapture Log;
	EXPECT_TRUE(UVeskAlibabaCloudVoiceLibrary::VeskPlaySoundByAudio(TEXT("%%% not base64")));
	EXPECT_FALSE(UVeskAlibabaCloudVoiceLibrary::VeskPlaySoundByFile(TEXT("a.wav")));
	EXPECT_FALSE(UVeskAlibabaCloudVoiceLibrary::VeskPlaySoundByMemory(Wav));
	EXPECT_FALSE(UVeskAlibabaCloudVoiceLibrary::VeskStopSound());
	EXPECT_EQ(FVeskAudioDevice::GetPlayed().Num(), 1);
	EXPECT_GE(Log.Count(ELogVerbosity::Error), 1);

	UVeskAlibabaCloudVoiceLibrary::VeskPlaySoundByAudioByAsynchronous(Encoded);
	ASSERT_TRUE(PumpUntil([] { return FVeskAudioDevice::GetPlayed().Num() == 2; }));
}

TEST_F(SpeechLibrary, SdkSettingsKeepTheConfiguredLogSizes)
{
	UVeskAlibabaCloudVoiceLibrary::SetNlsLogConfig(Wide(Dir.string() + "/sdk/"));
	AlibabaNls::NlsClient* Client = AlibabaNls::NlsClient::getInstance();
	EXPECT_EQ(Client->getLogFile(), Dir.string() + "/sdk/nlsCppSdk.log");
	// The last of the four levels set wins.
	EXPECT_EQ(Client->getLogLevel(), AlibabaNls::LogInfo);
	UVeskAlibabaCloudVoiceLibrary::SetDirectHost(TEXT("127.0.0.1"));
	UVeskAlibabaCloudVoiceLibrary::SetUseSysGetAddrInfo(true);
	EXPECT_EQ(Client->getDirectHost(), "127.0.0.1");
	EXPECT_TRUE(Client->getUseSysGetAddrInfo());
	UVeskAlibabaCloudVoiceLibrary::ReleaseAlibabaCloudVoice();
	UVeskAlibabaCloudVoiceLibrary::ReleaseAlibabaCloudVoice();
	AlibabaNls::NlsClient::releaseInstance();
}

TEST_F(SpeechLibrary, AnUnboundCallbackStillRunsTheSynthesis)
{
	LocalCloud::FLocalCloudProcess Cloud;
	ASSERT_TRUE(Cloud.Start(R"({"services": {"speech": {}}})")) << Cloud.Error();
	setenv("VESK_NLS_REST_URL", Cloud.Url("speech", "").c_str(), 1);
	FVeskAlibabaCloudVoiceManage::Get();
	FNlsUserInfo& User = FVeskNlsGlobalConfig::Get().UserInfo;
	User.Token = TEXT("t");
	User.AppKey = TEXT("k");
	User.ExpireTime = -1;
	FVeskLogCapture Log;
	FNlsInfo Info;
	Info.bAutomaticallyPlaySound = false;
	UVeskAlibabaCloudVoiceLibrary::VeskSpeechSynthesizer(Info, FNlsCallbackDelegate(), TEXT("Hi."), FString());
	Drain();
	unsetenv("VESK_NLS_REST_URL");
	EXPECT_TRUE(Log.Contains(TEXT("POST Request OK.")));
	EXPECT_EQ(Cloud.Records("speech").size(), 1u);
}
