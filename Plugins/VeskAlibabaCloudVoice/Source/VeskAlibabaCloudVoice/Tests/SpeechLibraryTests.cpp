// The script-facing entry points: playback by the Base64 path form, the
// operations that play nothing, the stop, SDK settings, an unbound callback,
// the pacing, expiry and WAV header tables, what each forward reaches, and
// the module's shutdown.
#include "VoiceTestSupport.h"

#include "VeskAlibabaCloudVoiceLibrary.h"
#include "VeskWaveFile.h"
#include "Windows/VeskAudioDevice.h"

#include "LocalCloudProcess.h"
#include "Logging/LogCapture.h"
#include "Misc/FileHelper.h"
#include "Modules/ModuleManager.h"

#include "nlsClient.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace VoiceTest;

using SpeechLibrary = FVoiceTest;

namespace
{
	// A loopback port that was free a moment ago and has no listener now.
	int ClosedLoopbackPort()
	{
		// The address below is zeroed, so its port is 0 and bind lets the system choose a free
		// one. The socket never listens.
		const int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in Address{};
		Address.sin_family = AF_INET;
		Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		::bind(Socket, (sockaddr*)&Address, sizeof(Address));
		// Length goes in as the size of the buffer, and getsockname fills in the port the system
		// chose.
		socklen_t Length = sizeof(Address);
		::getsockname(Socket, (sockaddr*)&Address, &Length);
		::close(Socket);
		// The port is stored in network byte order and has to be turned round before it goes into
		// a URL as text.
		return ntohs(Address.sin_port);
	}
}

// SaveLocalSound produces the encoded path, the play call decodes it again, and the device's list
// of played sounds shows what arrived. The calls that play nothing are then checked against the
// same list.
TEST_F(SpeechLibrary, PlaysTheFileItsBase64PathNamesAndOnlyThat)
{
	setenv("VESK_AUDIO_DEVICE", "null", 1);
	// The list is static and outlives a test, so it is emptied before the counts of 1 and 2 below
	// can mean anything.
	FVeskAudioDevice::ClearPlayed();
	const TArray<uint8> Wav = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1f, 0, 0, 0x80, 0x3e, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
	FString Encoded;
	// Encoded receives the Base64 form of the saved file's path, not of the sound itself. The
	// remaining steps depend on it, hence the assert.
	ASSERT_TRUE(FVeskAlibabaCloudVoiceManage::Get()->SaveLocalSound(Wav, Encoded));
	EXPECT_TRUE(UVeskAlibabaCloudVoiceLibrary::VeskPlaySoundByAudio(Encoded));
	ASSERT_EQ(FVeskAudioDevice::GetPlayed().Num(), 1);
	EXPECT_EQ(FVeskAudioDevice::GetPlayed()[0].Path, UVeskAlibabaCloudVoiceLibrary::DecodeAudioPath(Encoded));

	// Created after the successful play, so the error counted below belongs to the calls that
	// follow.
	FVeskLogCapture Log;
	// Undecodable text still returns true; the failure shows only in the log and in the unchanged
	// count of played sounds.
	EXPECT_TRUE(UVeskAlibabaCloudVoiceLibrary::VeskPlaySoundByAudio(TEXT("%%% not base64")));
	EXPECT_FALSE(UVeskAlibabaCloudVoiceLibrary::VeskPlaySoundByFile(TEXT("a.wav")));
	EXPECT_FALSE(UVeskAlibabaCloudVoiceLibrary::VeskPlaySoundByMemory(Wav));
	EXPECT_FALSE(UVeskAlibabaCloudVoiceLibrary::VeskStopSound());
	EXPECT_EQ(FVeskAudioDevice::GetPlayed().Num(), 1);
	EXPECT_GE(Log.Count(ELogVerbosity::Error), 1);

	// This call does not report a result, so the test keeps pumping until the second sound appears
	// in the list.
	UVeskAlibabaCloudVoiceLibrary::VeskPlaySoundByAudioByAsynchronous(Encoded);
	ASSERT_TRUE(PumpUntil([] { return FVeskAudioDevice::GetPlayed().Num() == 2; }));
}

TEST_F(SpeechLibrary, SdkSettingsKeepTheConfiguredLogSizes)
{
	// The argument is a folder. The SDK ends up with that folder plus the file name nlsCppSdk.log.
	UVeskAlibabaCloudVoiceLibrary::SetNlsLogConfig(Wide(Dir.string() + "/sdk/"));
	AlibabaNls::NlsClient* Client = AlibabaNls::NlsClient::getInstance();
	EXPECT_EQ(Client->getLogFile(), Dir.string() + "/sdk/nlsCppSdk.log");
	// The last of the four levels set wins.
	EXPECT_EQ(Client->getLogLevel(), AlibabaNls::LogInfo);
	UVeskAlibabaCloudVoiceLibrary::SetDirectHost(TEXT("127.0.0.1"));
	UVeskAlibabaCloudVoiceLibrary::SetUseSysGetAddrInfo(true);
	EXPECT_EQ(Client->getDirectHost(), "127.0.0.1");
	EXPECT_TRUE(Client->getUseSysGetAddrInfo());
	// Called twice in a row because a repeated release has to be accepted.
	UVeskAlibabaCloudVoiceLibrary::ReleaseAlibabaCloudVoice();
	UVeskAlibabaCloudVoiceLibrary::ReleaseAlibabaCloudVoice();
	// The SDK client is a singleton, so dropping it keeps the host and log settings made here from
	// reaching later tests.
	AlibabaNls::NlsClient::releaseInstance();
}

// The delegate passed in has nothing bound to it. The request must still go out, which the log
// line and the cloud's record of it prove.
TEST_F(SpeechLibrary, AnUnboundCallbackStillRunsTheSynthesis)
{
	LocalCloud::FLocalCloudProcess Cloud;
	ASSERT_TRUE(Cloud.Start(R"({"services": {"speech": {}}})")) << Cloud.Error();
	// Sends the synthesis to the local service, so it has to be set before the synthesis starts.
	setenv("VESK_NLS_REST_URL", Cloud.Url("speech", "").c_str(), 1);
	FVeskAlibabaCloudVoiceManage::Get();
	FNlsUserInfo& User = FVeskNlsGlobalConfig::Get().UserInfo;
	User.Token = TEXT("t");
	User.AppKey = TEXT("k");
	// Expiry is compared as unsigned, so -1 becomes 4294967295, far in the future, and the made-up
	// token is used without a renewal.
	User.ExpireTime = -1;
	FVeskLogCapture Log;
	FNlsInfo Info;
	Info.bAutomaticallyPlaySound = false;
	UVeskAlibabaCloudVoiceLibrary::VeskSpeechSynthesizer(Info, FNlsCallbackDelegate(), TEXT("Hi."), FString());
	// The log and the request records are read right after this, so the work has to be finished
	// first.
	Drain();
	unsetenv("VESK_NLS_REST_URL");
	EXPECT_TRUE(Log.Contains(TEXT("POST Request OK.")));
	// Exactly one record also shows that no token exchange came before the synthesis.
	EXPECT_EQ(Cloud.Records("speech").size(), 1u);
}

// A plain TEST without the fixture, so it has to undo the clock and the manager itself.
TEST(SpeechLibraryForms, PacingExpiryAndWaveHeaders)
{
	struct FPace
	{
		// A 16-bit mono stream at 16000 Hz carries 32 bytes per millisecond, so 3200 bytes last
		// 100 ms and 1000 bytes last 31, rounded down. The compression rate multiplies the time:
		// 6400 bytes at rate 2 give 400.
		int32 DataSize, SampleRate, CompressRate, Expected;
	};
	// Below 500 Hz no whole byte falls in a millisecond: refused before dividing.
	const FPace Paces[] = {{3200, 16000, 1, 100}, {3200, 8000, 1, 200}, {1000, 16000, 1, 31}, {6400, 16000, 2, 400}, {3200, 500, 1, 3200},
		{3200, 499, 1, 0}, {3200, 0, 1, 0}, {3200, -16000, 1, 0}, {2147483647, 16000, 2, 134217727}, {2147483647, 2147483647, 2147483647, 2147483647}};
	// The two largest rows guard the arithmetic. 2147483647 * 2 / 32 is 134217727, whereas
	// dividing first would give 67108863 * 2 = 134217726, and the product does not fit 32 bits.
	// The last row's result is beyond int32 and stops at its maximum.
	for (const FPace& Pace : Paces)
	{
		EXPECT_EQ(UVeskAlibabaCloudVoiceLibrary::GetSendAudioSleepTime(Pace.DataSize, Pace.SampleRate, Pace.CompressRate), Pace.Expected)
			<< Pace.DataSize << " " << Pace.SampleRate << " " << Pace.CompressRate;
	}

	FVeskAlibabaCloudVoiceManage::SetNowForTesting([] { return (int64)1700000000; });
	// With the clock at 1700000000, a token needs at least ten seconds left: 1700000010 is still
	// valid, 1700000009 already counts as expired.
	const std::pair<int32, bool> Expiries[] = {{1700000009, true}, {1700000010, false}, {0, true}, {1699999999, true}};
	for (const auto& [ExpireTime, bExpired] : Expiries)
	{
		EXPECT_EQ(UVeskAlibabaCloudVoiceLibrary::IsExpire(ExpireTime), bExpired) << ExpireTime;
	}
	// The replaced clock is static and would otherwise stay in force for the tests that run after
	// this one.
	FVeskAlibabaCloudVoiceManage::SetNowForTesting(nullptr);
	FVeskAlibabaCloudVoiceManage::Destroy();

	// Reads little-endian numbers at any offset. Each byte is widened to uint32 first, because
	// shifting a promoted int by 24 could run into the sign bit.
	auto U32 = [](const TArray<uint8>& B, int32 At) { return (uint32)B[At] | ((uint32)B[At + 1] << 8) | ((uint32)B[At + 2] << 16) | ((uint32)B[At + 3] << 24); };
	auto U16 = [](const TArray<uint8>& B, int32 At) { return (uint32)B[At] | ((uint32)B[At + 1] << 8); };
	TArray<uint8> Pcm;
	Pcm.SetNumZeroed(3200);
	// A marked first byte lets the check at offset 44 tell that the samples begin right behind the
	// header.
	Pcm[0] = 0x11;
	TArray<uint8> Wav;
	EXPECT_TRUE(UVeskAlibabaCloudVoiceLibrary::PCMToWAVByMemory(Pcm, Wav, 1, 16000));
	// 44 header bytes plus 3200 bytes of samples.
	ASSERT_EQ(Wav.Num(), 3244);
	// The length is given explicitly because the literal contains zero bytes, at which a plain C
	// string would end.
	EXPECT_EQ(std::string((const char*)Wav.GetData(), 16), std::string("RIFF\xa4\x0c\0\0WAVEfmt ", 16));
	// The RIFF size leaves out the first eight bytes: 3244 - 8 = 3236.
	EXPECT_EQ(U32(Wav, 4), 3236u);
	EXPECT_EQ(U32(Wav, 16), 16u);
	EXPECT_EQ(U16(Wav, 20), 1u);
	EXPECT_EQ(U16(Wav, 22), 1u);
	EXPECT_EQ(U32(Wav, 24), 16000u);
	// Bytes per second: 16000 samples * 1 channel * 2 bytes.
	EXPECT_EQ(U32(Wav, 28), 32000u);
	EXPECT_EQ(U16(Wav, 32), 2u);
	EXPECT_EQ(U16(Wav, 34), 16u);
	EXPECT_EQ(std::string((const char*)Wav.GetData() + 36, 4), "data");
	EXPECT_EQ(U32(Wav, 40), 3200u);
	EXPECT_EQ(Wav[44], 0x11);
	// Into an array that holds data: that data stays in front.
	TArray<uint8> Stereo = {7, 7};
	// Empty samples are no failure: the 44-byte header is appended alone, giving 46 bytes with the
	// two already there. The offsets below are therefore shifted by 2.
	EXPECT_TRUE(UVeskAlibabaCloudVoiceLibrary::PCMToWAVByMemory(TArray<uint8>(), Stereo, 2, 22050));
	ASSERT_EQ(Stereo.Num(), 46);
	EXPECT_EQ(Stereo[0], 7);
	EXPECT_EQ(U32(Stereo, 2 + 4), 36u);
	// 22050 samples * 2 channels * 2 bytes.
	EXPECT_EQ(U32(Stereo, 2 + 28), 88200u);
	EXPECT_EQ(U16(Stereo, 2 + 32), 4u);
	EXPECT_EQ(U32(Stereo, 2 + 40), 0u);
	// The header reads back as what it says.
	FVeskWaveData Wave;
	ASSERT_TRUE(FVeskWaveData::Parse(Wav, Wave));
	EXPECT_EQ(Wave.SampleRate, 16000);
	EXPECT_EQ(Wave.Samples.Num(), 3200);
}

// Puts recognizable values into the shared settings and checks that each library call hands them
// on, then does the same for handles, for a failing token exchange and for saving a file.
TEST_F(SpeechLibrary, ForwardsToTheManagerAndTheSettings)
{
	FVeskAlibabaCloudVoiceManage::Get();
	// Fetched after the manager's first Get, which loads the project's file. Values assigned
	// before that load could be overwritten by it.
	FVeskNlsGlobalConfig& Config = FVeskNlsGlobalConfig::Get();
	Config.UserInfo.Token = TEXT("tok");
	Config.UserInfo.AppKey = TEXT("app");
	Config.UserInfo.ID = TEXT("id");
	Config.UserInfo.Secret = TEXT("TOPSECRET");
	Config.UserInfo.ExpireTime = 1234;
	Config.NlsInfo.Teller = TEXT("aixia");
	Config.LogConfig.LogFileNum = 7;

	// Content gets every credential but the AccessKey secret.
	FNlsUserInfo User;
	// Filled beforehand to prove that the call clears the field instead of merely leaving it
	// alone.
	User.Secret = TEXT("left over");
	UVeskAlibabaCloudVoiceLibrary::GetGlobalUserInfo(User);
	EXPECT_EQ(User.Token, Config.UserInfo.Token);
	EXPECT_EQ(User.AppKey, Config.UserInfo.AppKey);
	EXPECT_EQ(User.ID, Config.UserInfo.ID);
	EXPECT_EQ(User.Secret, FString());
	EXPECT_EQ(User.ExpireTime, 1234);
	EXPECT_EQ(User.URL, Config.UserInfo.URL);
	// Only the caller's copy loses the secret; the shared settings still need it to obtain tokens.
	EXPECT_EQ(Config.UserInfo.Secret, FString(TEXT("TOPSECRET")));
	FNlsInfo Info;
	UVeskAlibabaCloudVoiceLibrary::GetGlobalNlsInfo(Info);
	EXPECT_EQ(Info.Teller, FString(TEXT("aixia")));
	FNlsLogConfig Log;
	UVeskAlibabaCloudVoiceLibrary::GetGlobalNlsLogConfig(Log);
	EXPECT_EQ(Log.LogFileNum, 7);

	// Handles: a recording is known until stopped; a never-issued one is not.
	EXPECT_FALSE(UVeskAlibabaCloudVoiceLibrary::StopRecording(-5));
	// Returns nothing to check; an unknown handle just has to be accepted.
	UVeskAlibabaCloudVoiceLibrary::StopSpeechTranscriber(-5);
	setenv("VESK_AUDIO_DEVICE", "null", 1);
	int32 Handle = -1;
	const FString Recording = Wide((Dir / "rec.wav").string());
	UVeskAlibabaCloudVoiceLibrary::StartRecording(Handle, Recording, 0.0);
	EXPECT_GE(Handle, 0);
	// The recording runs in the background and writes its file there, so loading the file before
	// this wait could find it missing or incomplete.
	FVeskAlibabaCloudVoiceManage::WaitForSpeechBodies();
	TArray<uint8> Recorded;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Recorded, *Recording));
	FVeskWaveData Wave;
	ASSERT_TRUE(FVeskWaveData::Parse(Recorded, Wave));
	EXPECT_EQ(Wave.SampleRate, 16000);

	// Without a token nothing starts and the handle is left as it was.
	Config.UserInfo.Token.Empty();
	// Nothing listens on that port, so the token exchange fails locally and at once.
	setenv("VESK_NLS_TOKEN_URL", ("http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/token").c_str(), 1);
	FVeskLogCapture Capture;
	// An arbitrary value that shows whether the failed start wrote to the handle.
	int32 Untouched = 77;
	UVeskAlibabaCloudVoiceLibrary::StartSpeechTranscriber(Untouched, FNlsInfo(), FNlsCallbackDelegate());
	EXPECT_EQ(Untouched, 77);
	FString Token = TEXT("as before");
	int32 Expire = 5;
	// On failure both output arguments keep their previous contents, so a caller's old token is
	// not wiped.
	EXPECT_FALSE(UVeskAlibabaCloudVoiceLibrary::GenerateToken(Token, Expire));
	EXPECT_EQ(Token, FString(TEXT("as before")));
	EXPECT_EQ(Expire, 5);
	UVeskAlibabaCloudVoiceLibrary::VeskSpeechSynthesizerByProgram(FNlsInfo(), FNlsCallbackDelegate(), TEXT("x"), FString());
	unsetenv("VESK_NLS_TOKEN_URL");
	EXPECT_TRUE(Capture.Contains(TEXT("The key or account ID is incorrect.")));
	// The failures above log messages about the key pair, so every captured line is searched for
	// the secret.
	for (const FVeskLogLine& Line : Capture.Lines())
	{
		EXPECT_FALSE(Line.Message.Contains(TEXT("TOPSECRET")));
	}

	// The whole file as given; a folder that cannot hold it is a false.
	const TArray<uint8> Bytes = {1, 2, 3};
	EXPECT_TRUE(UVeskAlibabaCloudVoiceLibrary::WAVSaveLocalDisk(Wide((Dir / "saved.wav").string()), Bytes));
	EXPECT_EQ(ReadFile((Dir / "saved.wav").string()), std::string("\x01\x02\x03"));
	// The parent here is the regular file written just above, so no folder can be created in its
	// place and the write must fail.
	EXPECT_FALSE(UVeskAlibabaCloudVoiceLibrary::WAVSaveLocalDisk(Wide((Dir / "saved.wav" / "inside.wav").string()), Bytes));
}

// First checks that the functions can be found by name through reflection, then that shutting the
// module down gives up the SDK client.
TEST_F(SpeechLibrary, EveryFunctionIsRegisteredAndShutdownReleasesTheManager)
{
	UClass* Class = UVeskAlibabaCloudVoiceLibrary::StaticClass();
	int32 Found = 0;
	for (const TCHAR* Name : {TEXT("GenerateToken"), TEXT("GetGlobalNlsInfo"), TEXT("GetGlobalNlsLogConfig"), TEXT("GetGlobalUserInfo"), TEXT("GetSendAudioSleepTime"),
			 TEXT("IsExpire"), TEXT("PCMToWAVByMemory"), TEXT("ReleaseAlibabaCloudVoice"), TEXT("SetDirectHost"), TEXT("SetNlsLogConfig"), TEXT("SetUseSysGetAddrInfo"),
			 TEXT("VeskPlaySoundByAudio"), TEXT("VeskPlaySoundByAudioByAsynchronous"), TEXT("VeskPlaySoundByFile"), TEXT("VeskPlaySoundByMemory"),
			 TEXT("VeskSpeechSynthesizer"), TEXT("VeskSpeechSynthesizerByProgram"), TEXT("VeskStopSound"), TEXT("SpeechRecognizer"), TEXT("SpeechSynthesizer"),
			 TEXT("SpeechSynthesizerRealTime"), TEXT("StartRecording"), TEXT("StartSpeechTranscriber"), TEXT("StartWorkThread"), TEXT("StopRecording"),
			 TEXT("StopSpeechTranscriber"), TEXT("WAVSaveLocalDisk")})
	{
		// Lookup is by text, so renaming a function in the class still compiles and only fails
		// here.
		EXPECT_NE(Class->FindFunctionByName(FName(Name)), nullptr) << Utf8(FString(Name));
		++Found;
	}
	EXPECT_EQ(Found, 27);

	// This log path marks the current SDK client, so that the client seen after the shutdown can
	// be told apart from it.
	UVeskAlibabaCloudVoiceLibrary::SetNlsLogConfig(Wide(Dir.string() + "/sdk/"));
	EXPECT_EQ(AlibabaNls::NlsClient::getInstance()->getLogFile(), Dir.string() + "/sdk/nlsCppSdk.log");
	IModuleInterface* Module = FModuleManager::Get().LoadModule(TEXT("VeskAlibabaCloudVoice"));
	ASSERT_NE(Module, nullptr);
	Module->ShutdownModule();
	// A new SDK instance: the old log settings went with the released one.
	EXPECT_NE(AlibabaNls::NlsClient::getInstance()->getLogFile(), Dir.string() + "/sdk/nlsCppSdk.log");
	// The getInstance call in the check above created a new client, which is released again here.
	AlibabaNls::NlsClient::releaseInstance();
}

// Compares the library's output with that of VeskWave::WriteWav byte for byte, so the two cannot
// drift apart unnoticed.
TEST(SpeechLibraryWave, PcmBecomesTheWaveFileModulesBytesAndWholeFramesOnly)
{
	TArray<uint8> Pcm;
	for (int32 i = 0; i < 321; ++i)
	{
		// Values wrap at 256, for example 86 * 3 = 258 becomes 2. The varying pattern makes
		// shifted or swapped bytes visible.
		Pcm.Add((uint8)(i * 3));
	}
	// An odd byte is no 16-bit sample: the file holds the whole samples before it.
	TArray<uint8> Wav = {7};
	EXPECT_TRUE(UVeskAlibabaCloudVoiceLibrary::PCMToWAVByMemory(Pcm, Wav, 1, 16000));
	TArray<uint8> Expected;
	// 321 bytes hold 160 whole 16-bit samples, so the reference file is built from the first 320
	// bytes.
	ASSERT_TRUE(VeskWave::WriteWav(Pcm.GetData(), 320, 1, 16000, false, Expected));
	ASSERT_EQ(Wav.Num(), 1 + Expected.Num());
	EXPECT_EQ(Wav[0], 7);
	EXPECT_EQ(0, std::memcmp(Wav.GetData() + 1, Expected.GetData(), (size_t)Expected.Num()));
	// No channels or no sample rate: no file, and the call says so.
	TArray<uint8> None;
	EXPECT_FALSE(UVeskAlibabaCloudVoiceLibrary::PCMToWAVByMemory(Pcm, None, 0, 16000));
	EXPECT_FALSE(UVeskAlibabaCloudVoiceLibrary::PCMToWAVByMemory(Pcm, None, 1, 0));
	// A refused call must not leave a partial header in the output array.
	EXPECT_EQ(None.Num(), 0);
}
