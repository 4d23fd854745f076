// The lip-sync engine subsystem against the local cloud's lip-sync service:
// uploads whose replies become sequences handed to both delegates, failures
// of every kind, the token's refresh rule and the settings file; and the
// start-up raise of the HTTP flush limits.
#include "VeskAudioToLipsync.h"
#include "VeskAudioToLipsyncSetting.h"
#include "VeskAudioToLipsyncSubsystem.h"

#include "FaceFixture.h"
#include "HAL/PlatformProcess.h"
#include "HttpManager.h"
#include "HttpModule.h"
#include "LocalCloudProcess.h"
#include "Logging/LogCapture.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "UObject/GarbageCollection.h"
#include "VeskATLFlushLimitCases.h"
#include "VeskATLTestAudio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace
{
	// Turns engine text into UTF-8 so that gtest can print and compare it as an ordinary
	// std::string.
	std::string Utf8(const FString& Text) { return std::string(TCHAR_TO_UTF8(*Text)); }

	// A temporary project folder for config files.
	class FTempProject
	{
	public:
		// Runs before SetUp, since the fixture holds this as a member, so the project directory
		// already points at the new folder when the settings are first touched by a test.
		FTempProject()
		{
			// mkdtemp overwrites the six X characters in place, so this must be a writable array
			// and not a pointer to a literal.
			char Template[] = "/tmp/vesk-atl-XXXXXX";
			Folder = mkdtemp(Template);
			FPaths::SetProjectDirForTesting(FString(UTF8_TO_TCHAR((Folder + "/").c_str())));
		}
		~FTempProject()
		{
			// The overload taking an error code reports a failed removal there instead of
			// throwing, which a destructor must not do.
			std::error_code Ignored;
			std::filesystem::remove_all(Folder, Ignored);
		}
		std::string Folder;
	};

	// Records what each delegate received, in call order.
	struct FReceived
	{
		UAnimSequence* Sequence = nullptr;
		int32 Index = 0;
		FString Message;
		// "code" for the lambda bound in AnimInfo, "script" for the listener's OnDone.
		FString Which;
	};

	// A dynamic delegate can only be bound to a UFUNCTION of a UObject, so the script side needs
	// this class where the code side gets by with a lambda.
	UCLASS()
	class UATLTestListener : public UObject
	{
		VESK_CLASS(UATLTestListener, UObject)
	public:
		UFUNCTION() void OnDone(UAnimSequence* InAnimSequence, int32 Index, const FString& InMsg)
		{
			Received->Add(FReceived{InAnimSequence, Index, InMsg, TEXT("script")});
		}
		// Points at the fixture's array and is not owned. SetUp sets it before any delegate can
		// fire, because OnDone uses it without a check.
		TArray<FReceived>* Received = nullptr;
	};
}

IMPLEMENT_VESK_CLASS(UATLTestListener, "/Script/VeskAudioToLipsyncTests")
{
	VESK_FUNCTION(OnDone);
}

namespace
{
	class VeskLipsyncSubsystem : public ::testing::Test
	{
	protected:
		// The service is started first because its address is only known then. GetBaseURL reads
		// VESK_ATL_URL at each request, so setting it here is early enough for every upload and
		// token fetch of the test.
		void SetUp() override
		{
			// The 30 frames per second set here are what the expected sequence lengths in the
			// tests are worked out from.
			ASSERT_TRUE(Cloud.Start(R"({"services": {"lipsync": {"fps": 30}}})")) << Cloud.Error();
			setenv("VESK_ATL_URL", Cloud.Url("lipsync", "/").c_str(), 1);
			Skeleton = FaceFixture::LoadSkeleton();
			Poses = FaceFixture::LoadPoseAsset();
			Subsystem = NewObject<UVeskAudioToLipsyncSubsystem>();
			// The fixture's plain pointers do not count as references for the garbage collector,
			// so the object is rooted to survive until TearDown.
			Subsystem->AddToRoot();
			Listener = NewObject<UATLTestListener>();
			Listener->AddToRoot();
			Listener->Received = &Received;
			// This is the class default object, one for the whole process. Values left by an
			// earlier test would decide whether the first upload fetches a token, so they are
			// cleared here.
			Settings = GetMutableDefault<UVeskAudioToLipsyncSetting>();
			Settings->Token.Empty();
			Settings->TimeStamp = 0;
			Settings->HelpURL.Empty();
		}
		void TearDown() override
		{
			unsetenv("VESK_ATL_URL");
			Settings->Token.Empty();
			// The roots have to go before CollectGarbage, which would otherwise keep all four
			// objects alive into the next test.
			for (UObject* Object : {static_cast<UObject*>(Subsystem), static_cast<UObject*>(Listener), static_cast<UObject*>(Skeleton), static_cast<UObject*>(Poses)})
			{
				Object->RemoveFromRoot();
			}
			CollectGarbage();
		}

		// Builds a request whose two delegates both write to Received, so one array shows what
		// each got and which fired first. The lambda holds the fixture's address, so requests must
		// be finished or dropped before the fixture goes.
		FVeskATLAnimInfo AnimInfo(int32 Index)
		{
			FVeskATLAnimInfo Info;
			Info.Skeleton = Skeleton;
			Info.PoseAsset = Poses;
			Info.InterpMode = RCIM_Linear;
			Info.Index = Index;
			Info.OnAudioToLipsyncCompleteDelegate.BindLambda([this](UAnimSequence* Sequence, int32 InIndex, const FString& Message) {
				Received.Add(FReceived{Sequence, InIndex, Message, TEXT("code")});
			});
			Info.OnAudioToLipsyncCompleteBPDelegate.BindDynamic(Listener, &UATLTestListener::OnDone);
			return Info;
		}

		// No engine loop runs in these tests. Flush drives the HTTP manager until its requests are
		// done or its time limit passes, and the completion handlers run inside this call.
		static void Flush() { FHttpModule::Get().GetHttpManager().Flush(EHttpFlushReason::Default); }

		// Members are destroyed in reverse order, so the Cloud member goes before the folder is
		// removed.
		FTempProject Project;
		LocalCloud::FLocalCloudProcess Cloud;
		USkeleton* Skeleton = nullptr;
		UPoseAsset* Poses = nullptr;
		UVeskAudioToLipsyncSubsystem* Subsystem = nullptr;
		UATLTestListener* Listener = nullptr;
		UVeskAudioToLipsyncSetting* Settings = nullptr;
		TArray<FReceived> Received;
	};
}

TEST_F(VeskLipsyncSubsystem, UploadsBecomeSequencesForBothDelegates)
{
	// Starts before the first upload so that the lines logged during the token fetch are captured
	// as well.
	FVeskLogCapture Log;
	// Each pair is a length in seconds and a loudness: half a second of silence, then one second
	// of tone, 1.5 s in all.
	const TArray<uint8> Audio = VeskATLTestAudio::MakeWav({{0.5, 0.0}, {1.0, 0.9}});
	ASSERT_TRUE(Subsystem->VeskAudioToAnimationByMemory(AnimInfo(7), Audio));
	ASSERT_FALSE(Settings->Token.IsEmpty()); // the first upload of a run fetched a token
	// Only the upload counts as pending; the token request that went before it does not.
	EXPECT_EQ(Subsystem->NumPendingRequests(), 1);
	const FString Token = Settings->Token;
	ASSERT_TRUE(Subsystem->VeskAudioToAnimationByMemory(AnimInfo(-1), VeskATLTestAudio::MakeWav({{2.5, 0.5}})));
	EXPECT_EQ(Settings->Token, Token); // fresh enough: not fetched again
	Flush();
	EXPECT_EQ(Subsystem->NumPendingRequests(), 0);
	// Two uploads with two delegates each give four records.
	ASSERT_EQ(Received.Num(), 4);
	// The sequences are looked up by index because the two uploads may complete in either order.
	TMap<int32, UAnimSequence*> ByIndex;
	// Steps by two because the records of one upload lie next to each other: its code delegate,
	// then its script delegate.
	for (int32 i = 0; i < 4; i += 2)
	{
		EXPECT_EQ(Utf8(Received[i].Which), "code"); // the code delegate fires first
		EXPECT_EQ(Utf8(Received[i + 1].Which), "script");
		EXPECT_EQ(Received[i].Sequence, Received[i + 1].Sequence);
		EXPECT_EQ(Received[i].Index, Received[i + 1].Index);
		EXPECT_TRUE(Received[i].Message.IsEmpty());
		ASSERT_NE(Received[i].Sequence, nullptr);
		ByIndex.Add(Received[i].Index, Received[i].Sequence);
	}
	ASSERT_TRUE(ByIndex.Contains(7) && ByIndex.Contains(-1));
	// 1.5 s at 30 frames per second makes 45 frames, and the 2.5 s upload makes 75. The frame time
	// is rounded to float first and multiplied as double, so the expected value carries the same
	// rounding as the sequence.
	EXPECT_FLOAT_EQ(ByIndex[7]->GetPlayLength(), float(45 * double(1.0f / 30.f)));
	EXPECT_FLOAT_EQ(ByIndex[-1]->GetPlayLength(), float(75 * double(1.0f / 30.f)));
	// The face speaks in the tone, not in the silence.
	const FName Jaw(TEXT("CTRL_expressions_jawOpen"));
	// 0.2 s lies in the silent first half second, 1.0 s in the tone that runs from 0.5 s to 1.5 s.
	EXPECT_LT(ByIndex[7]->EvaluateCurveData(Jaw, 0.2f), 0.01f);
	EXPECT_GT(ByIndex[7]->EvaluateCurveData(Jaw, 1.0f), 0.5f);

	// The next upload reports the last sequence's length in 100 ns units.
	const int32 Expected = int32(Received.Last().Sequence->GetPlayLength() * 10000000.0f);
	// 15,000,000 if the 1.5 s sequence came last, 25,000,000 if it was the 2.5 s one.
	EXPECT_EQ(Subsystem->GetClient()->PrevAudioLength, Expected);
	ASSERT_TRUE(Subsystem->VeskAudioToAnimationByMemory(AnimInfo(3), Audio));
	Flush();
	const nlohmann::json Records = Cloud.Records("lipsync");
	EXPECT_EQ(Records.size(), 4u); // one token, three uploads

	// The guest token is in no log line and in no file.
	for (const FVeskLogLine& Line : Log.Lines())
	{
		EXPECT_EQ(Line.Message.Find(Token), INDEX_NONE) << Utf8(Line.Message);
	}
}

TEST_F(VeskLipsyncSubsystem, FailuresReachTheDelegatesAsSpecified)
{
	FVeskLogCapture Log;
	Settings->HelpURL = TEXT("https://help.example/lipsync");
	// The list of launched addresses belongs to the process, so it is emptied before the count of
	// one is checked below.
	FPlatformProcess::ClearLaunchedURLs();
	const TArray<uint8> Audio = VeskATLTestAudio::MakeWav({{0.3, 0.5}});

	// An error status with a body that is no response: no sequence, the builder's error text.
	ASSERT_TRUE(Cloud.SetScript(R"([{"path": "/dh/api/v2/atl", "action": "status", "status": 500, "body": "<html>oops</html>"}])"));
	// The return value only says that the upload was started. The error status shows up later,
	// through the delegates.
	ASSERT_TRUE(Subsystem->VeskAudioToAnimationByMemory(AnimInfo(4), Audio));
	Flush();
	ASSERT_EQ(Received.Num(), 2);
	EXPECT_EQ(Received[0].Sequence, nullptr);
	EXPECT_EQ(Received[0].Index, 4);
	EXPECT_EQ(Utf8(Received[0].Message), "InAnimSequence Error.");
	EXPECT_EQ(Subsystem->GetClient()->PrevAudioLength, 0);

	// A dropped connection: no sequence, empty text, the protocol line, the help page opened.
	Received.Empty();
	ASSERT_TRUE(Cloud.SetScript(R"([{"path": "/dh/api/v2/atl", "action": "refuse"}])"));
	ASSERT_TRUE(Subsystem->VeskAudioToAnimationByMemory(AnimInfo(5), Audio));
	Flush();
	ASSERT_EQ(Received.Num(), 2);
	EXPECT_EQ(Received[0].Sequence, nullptr);
	EXPECT_EQ(Received[0].Index, 5);
	EXPECT_TRUE(Received[0].Message.IsEmpty());
	EXPECT_TRUE(Log.Contains(TEXT("The server protocol has changed.")));
	const TArray<FVeskLaunchedURL> Launched = FPlatformProcess::GetLaunchedURLs();
	ASSERT_EQ(Launched.Num(), 1);
	EXPECT_EQ(Utf8(Launched[0].URL), "https://help.example/lipsync");

	// A completion nobody is waiting for: "ATLGuid Error", no delegate.
	Received.Empty();
	FHttpRequestRef Stray = FHttpModule::Get().CreateRequest();
	Stray->SetHeader(TEXT("ATLGuid"), FGuid::NewGuid().ToString());
	// This request carries a well-formed ATLGuid that matches no pending upload; the one after it
	// has no such header at all and claims success without a response.
	Subsystem->OnATLRequestComplete(Stray, nullptr, false);
	FHttpRequestRef NoGuid = FHttpModule::Get().CreateRequest();
	Subsystem->OnATLRequestComplete(NoGuid, nullptr, true);
	EXPECT_EQ(Received.Num(), 0);
	EXPECT_EQ(Subsystem->GetClient()->PrevAudioLength, 0);
	// One error line at least for each of the two stray completions.
	EXPECT_GE(Log.Count(FName(TEXT("VeskAudioToLipsyncLog")), ELogVerbosity::Error), 2);

	// Refusals before any upload.
	Log.Clear();
	FVeskATLAnimInfo NoPose = AnimInfo(1);
	NoPose.PoseAsset = nullptr;
	EXPECT_FALSE(Subsystem->VeskAudioToAnimationByMemory(NoPose, Audio));
	EXPECT_TRUE(Log.Contains(TEXT("PoseAsset = NULL; Double click to open it in the editor and load it into memory.")));
	Log.Clear();
	FVeskATLAnimInfo NoSkeleton = AnimInfo(1);
	NoSkeleton.Skeleton = nullptr;
	EXPECT_FALSE(Subsystem->VeskAudioToAnimationByMemory(NoSkeleton, Audio));
	// A missing skeleton is refused without a log line, unlike a missing pose asset. The log was
	// cleared just before, so any line would have come from this call.
	EXPECT_EQ(Log.Num(), 0);
	EXPECT_FALSE(Subsystem->VeskAudioToAnimationByFile(AnimInfo(1), TEXT("/nonexistent/audio.wav")));
	EXPECT_EQ(Subsystem->NumPendingRequests(), 0);

	// A token fetch that fails leaves the token empty: the upload is refused and stays pending.
	Settings->Token.Empty();
	ASSERT_TRUE(Cloud.SetScript(R"([{"path": "/dh/api/v1/guest-token", "action": "status", "status": 503, "body": "down"}])"));
	EXPECT_FALSE(Subsystem->VeskAudioToAnimationByMemory(AnimInfo(9), Audio));
	EXPECT_TRUE(Settings->Token.IsEmpty());
	EXPECT_NE(Settings->TimeStamp, 0);
	// The client turns down an empty token before it creates a request, so no completion comes
	// that could take this entry out again.
	EXPECT_EQ(Subsystem->NumPendingRequests(), 1);
}

TEST_F(VeskLipsyncSubsystem, UploadByFile)
{
	const FString Path = FString(UTF8_TO_TCHAR(Project.Folder.c_str())) + TEXT("/speech.wav");
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(VeskATLTestAudio::MakeWav({{0.4, 0.7}}), *Path));
	ASSERT_TRUE(Subsystem->VeskAudioToAnimationByFile(AnimInfo(11), Path));
	Flush();
	ASSERT_EQ(Received.Num(), 2);
	ASSERT_NE(Received[0].Sequence, nullptr);
	EXPECT_EQ(Received[0].Index, 11);
}

TEST_F(VeskLipsyncSubsystem, TokenRefreshRuleAndSettingsFile)
{
	// One day in ticks of 100 ns: 24 * 3600 * 10,000,000.
	const int64 Day = 864000000000;
	const int64 Now = 638400000000000000;
	// A token exactly one day old is replaced, while one tick less keeps it. An empty token is
	// replaced whatever its time stamp says.
	EXPECT_TRUE(UVeskAudioToLipsyncSubsystem::NeedsNewToken(TEXT("t"), Now - Day, Now));
	EXPECT_FALSE(UVeskAudioToLipsyncSubsystem::NeedsNewToken(TEXT("t"), Now - Day + 1, Now));
	EXPECT_FALSE(UVeskAudioToLipsyncSubsystem::NeedsNewToken(TEXT("t"), Now + Day, Now)); // clock set back
	EXPECT_TRUE(UVeskAudioToLipsyncSubsystem::NeedsNewToken(TEXT(""), Now, Now));

	FVeskLogCapture Log;
	Subsystem->RegenerationToken();
	const FString Token = Settings->Token;
	ASSERT_FALSE(Token.IsEmpty());
	FString File;
	ASSERT_TRUE(FFileHelper::LoadFileToString(File, *UVeskAudioToLipsyncSetting::GetSettingsFilePath()));
	EXPECT_NE(File.Find(TEXT("[/Script/VeskAudioToLipsync.VeskAudioToLipsyncSetting]")), INDEX_NONE) << Utf8(File);
	EXPECT_NE(File.Find(FString::Printf(TEXT("TimeStamp=%lld"), Settings->TimeStamp)), INDEX_NONE) << Utf8(File);
	EXPECT_EQ(File.Find(Token), INDEX_NONE);
	// Not even the key may be written, so a token saved under its own name is caught too.
	EXPECT_EQ(File.Find(TEXT("Token=")), INDEX_NONE);

	// A new run: the time stamp comes back from the file, the token does not.
	const int64 Stamp = Settings->TimeStamp;
	Settings->TimeStamp = 0;
	Settings->Token.Empty();
	// Drops the cached copy, so that LoadSettings has to read the values back from disk.
	GConfig->UnloadFile(UVeskAudioToLipsyncSetting::GetSettingsFilePath());
	Settings->LoadSettings();
	EXPECT_EQ(Settings->TimeStamp, Stamp);
	EXPECT_TRUE(Settings->Token.IsEmpty());

	FString Fetched;
	Subsystem->GenerateToken(Fetched);
	EXPECT_FALSE(Fetched.IsEmpty());
	EXPECT_TRUE(Settings->Token.IsEmpty()); // GenerateToken leaves the settings alone
	for (const FVeskLogLine& Line : Log.Lines())
	{
		EXPECT_EQ(Line.Message.Find(Token), INDEX_NONE);
		EXPECT_EQ(Line.Message.Find(Fetched), INDEX_NONE);
	}
	EXPECT_EQ(UVeskAudioToLipsyncBPLibrary::VeskAudioToLipsyncSampleFunction(3.f), -1.f);
}

// The chat screen's renewal at close returns at once; the token, its time
// stamp and the settings file follow with the answer.
TEST_F(VeskLipsyncSubsystem, BackgroundRenewalDoesNotWaitForTheAnswer)
{
	// Starts with a token in place, so the check below shows that the renewal clears it at once
	// and does not wait for the new one.
	Settings->Token = TEXT("old");
	FVeskLogCapture Log;
	Subsystem->RegenerationTokenInBackground();
	EXPECT_TRUE(Settings->Token.IsEmpty());
	EXPECT_EQ(Settings->TimeStamp, 0);
	EXPECT_TRUE(Subsystem->IsTokenRenewalRunning());
	// Ticks the manager by hand, as a running engine would, instead of flushing. After 20 s the
	// loop gives up and the assertion below fails, so a lost answer cannot hang the test.
	const double Until = FPlatformTime::Seconds() + 20.0;
	while (Settings->Token.IsEmpty() && FPlatformTime::Seconds() < Until)
	{
		FHttpModule::Get().GetHttpManager().Tick(0.01f);
		FPlatformProcess::Sleep(0.005f);
	}
	ASSERT_FALSE(Settings->Token.IsEmpty());
	EXPECT_GT(Settings->TimeStamp, 0);
	FString File;
	ASSERT_TRUE(FFileHelper::LoadFileToString(File, *UVeskAudioToLipsyncSetting::GetSettingsFilePath()));
	EXPECT_NE(File.Find(FString::Printf(TEXT("TimeStamp=%lld"), Settings->TimeStamp)), INDEX_NONE) << Utf8(File);
	EXPECT_EQ(File.Find(Settings->Token), INDEX_NONE);
	for (const FVeskLogLine& Line : Log.Lines())
	{
		EXPECT_EQ(Line.Message.Find(Settings->Token), INDEX_NONE);
	}
}

// Scripts reach the uploads, the token functions and every script field of the
// animation request by name.
TEST_F(VeskLipsyncSubsystem, ScriptFacingFunctionsAndFieldsAreRegistered)
{
	UClass* Class = UVeskAudioToLipsyncSubsystem::StaticClass();
	EXPECT_EQ(Class->GetPathName(), TEXT("/Script/VeskAudioToLipsync.VeskAudioToLipsyncSubsystem"));
	for (const TCHAR* Name : {TEXT("AudioToAnimationByFile"), TEXT("AudioToAnimationByMemory"), TEXT("VeskAudioToAnimationByFile"),
			 TEXT("VeskAudioToAnimationByMemory"), TEXT("GenerateToken"), TEXT("RegenerationToken")})
	{
		EXPECT_NE(Class->FindFunctionByName(Name), nullptr) << Utf8(Name);
	}

	const UScriptStruct* Info = FVeskATLAnimInfo::StaticStruct();
	// The names are joined in order, so one comparison catches a missing, extra or moved field.
	// OnAudioToLipsyncCompleteDelegate is not in the list, because scripts only see the BP
	// delegate.
	FString Names;
	for (const FVeskField* Field : Info->GetFields())
	{
		Names += (Names.IsEmpty() ? TEXT("") : TEXT(",")) + Field->GetName();
	}
	EXPECT_EQ(Names, TEXT("Skeleton,PoseAsset,InterpMode,Parent,Name,Index,OnAudioToLipsyncCompleteBPDelegate"));
	const FVeskField* Mode = Info->FindFieldByName(TEXT("InterpMode"));
	// An assertion and not an expectation, since the next line uses the type's enum.
	ASSERT_EQ(Mode->Type->Kind, EVeskFieldKind::Enum);
	EXPECT_EQ(Mode->Type->GetEnum()->GetValueByNameString(TEXT("RCIM_Cubic")), int64(RCIM_Cubic));
	const FVeskField* Callback = Info->FindFieldByName(TEXT("OnAudioToLipsyncCompleteBPDelegate"));
	ASSERT_EQ(Callback->Type->Kind, EVeskFieldKind::Delegate);
	EXPECT_EQ(FString(Callback->Type->SignatureName()), TEXT("AudioToLipsyncBPDelegate__DelegateSignature"));

	// A call by name: a file that does not exist starts nothing.
	FVeskATLAnimInfo Request = AnimInfo(3);
	FString Missing = TEXT("/nonexistent/voice.wav");
	// Starts as true, so the false checked below must have been written by the call.
	bool bStarted = true;
	// Holds the address of each argument in the order of the function's parameters; the return
	// value has its own pointer.
	void* Args[] = {&Request, &Missing};
	Class->FindFunctionByName(TEXT("VeskAudioToAnimationByFile"))->Invoke(Subsystem, Args, &bStarted);
	EXPECT_FALSE(bStarted);
	EXPECT_EQ(Subsystem->NumPendingRequests(), 0);
}

TEST(VeskLipsyncSettings, StartUpRaisesTheFlushLimits)
{
	FTempProject Project;
	// The module the engine starts with the client, registered by name.
	IModuleInterface* Module = FModuleManager::Get().LoadModule(TEXT("VeskAudioToLipsync"));
	ASSERT_NE(Module, nullptr);
	EXPECT_TRUE(FModuleManager::Get().ModuleExists(TEXT("VeskAudioToLipsyncBlendShape")));
	const FString EngineIni = UVeskAudioToLipsyncSetting::GetEngineIniPath();
	EXPECT_EQ(EngineIni, FString(GEngineIni));
	// Each row gives the soft and hard limit to prepare and the two values wanted after start-up.
	// 60 is raised to 120, while 300 and 241 already lie above the minimums and stay. 0 and -1
	// stay as well, because only positive limits are raised.
	const VeskATLFlushLimits::FCase Cases[] = {
		{nullptr, nullptr, 120, 240},
		{TEXT("60"), TEXT("240"), 120, 240},
		{TEXT("300"), TEXT("241"), 300, 241},
		{TEXT("0"), TEXT("-1"), 0, -1},
		{TEXT("120"), TEXT("4"), 120, 240},
	};
	for (const VeskATLFlushLimits::FCase& Case : Cases)
	{
		// Forgets the values of the case before, which would otherwise still be in the cached
		// file.
		GConfig->UnloadFile(EngineIni);
		VeskATLFlushLimits::Prepare(Case, EngineIni);
		Module->StartupModule();
		// No case expects -99, so a key missing from the file makes the comparison fail.
		double Soft = -99, Hard = -99;
		GConfig->GetDouble(TEXT("HTTP"), TEXT("FlushSoftTimeLimitDefault"), Soft, EngineIni);
		GConfig->GetDouble(TEXT("HTTP"), TEXT("FlushHardTimeLimitDefault"), Hard, EngineIni);
		EXPECT_EQ(Soft, Case.WantSoft);
		EXPECT_EQ(Hard, Case.WantHard);
		VeskATLFlushLimits::ExpectManagerLimits(Case);
	}
	// The settings file never gets the limits.
	FString Settings;
	FFileHelper::LoadFileToString(Settings, *UVeskAudioToLipsyncSetting::GetSettingsFilePath());
	EXPECT_EQ(Settings.Find(TEXT("Flush")), INDEX_NONE);
	// The manager is shared by the whole process, so it is left with known limits for the tests
	// that run afterwards.
	FHttpModule::Get().GetHttpManager().SetFlushTimeLimits(120, 240);
}
