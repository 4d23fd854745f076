#include "SessionDriver.h"
#include "ContentHttp.h"
#include "HotUpdateWatch.h"
#include "TutoriaSteps.h"

#include "Animation/AnimInstance.h"
#include "Automation/VeskWidgetAutomation.h"
#include "Blueprint/UserWidget.h"
#include "Blueprint/WidgetBlueprintLibrary.h"
#include "Character/MetaHumanCharacter.h"
#include "Components/ComboBoxString.h"
#include "Components/PanelWidget.h"
#include "Components/RichTextBlock.h"
#include "Components/ScrollBox.h"
#include "Components/SkeletalMeshComponent.h"
#include "Components/WrapBox.h"
#include "Containers/Ticker.h"
#include "Engine/Engine.h"
#include "Engine/World.h"
#include "Game/ZARUWriteFailure.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "Misc/Base64.h"
#include "Misc/Paths.h"
#include "Session/MirevoSessionManage.h"
#include "Settings/ZARUSettings.h"
#include "UI/Chat/UI_Chat.h"
#include "UI/Chat/UI_ChatList.h"
#include "UI/Chat/UI_ChatMain.h"
#include "UI/UI_GamePrintf.h"
#include "VeskHTTPFunctionLibrary.h"
#include "Windows/VeskAudioDevice.h"

IMPLEMENT_VESK_CLASS(UDriverSoundListener, "/Script/ZARUDriver")
{
	VESK_FUNCTION(HandleSuccess);
	VESK_FUNCTION(HandleFailure);
}

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace ZARUDriver
{
	namespace
	{
		std::string Utf8(const FString& Text) { return VeskStringToUtf8(Text); }
		FString Wide(const std::string& Text) { return VeskUtf8ToString(Text); }

		// "<white>LOGIN SUCCESS.</>" reads "LOGIN SUCCESS.".
		std::string WithoutStyleTags(const std::string& Text)
		{
			std::string Out;
			bool bInTag = false;
			for (char C : Text)
			{
				if (C == '<')
				{
					bInTag = true;
				}
				else if (C == '>' && bInTag)
				{
					bInTag = false;
				}
				else if (!bInTag)
				{
					Out.push_back(C);
				}
			}
			return Out;
		}

		// Message 17 names a file by the Base64 of its 8-bit path.
		std::string DecodePath(const FString& Encoded)
		{
			TArray<uint8> Bytes;
			if (Encoded.IsEmpty() || !FBase64::Decode(Encoded, Bytes))
			{
				return std::string();
			}
			return std::string(reinterpret_cast<const char*>(Bytes.GetData()), (size_t)Bytes.Num());
		}

		std::string Seconds(double Value)
		{
			char Text[32];
			std::snprintf(Text, sizeof(Text), "%.1f", Value);
			return Text;
		}

		// Line breaks of an answer shown as \n, so each fact stays on its line.
		std::string OneLine(const std::string& Text)
		{
			std::string Out;
			for (char C : Text)
			{
				if (C == '\n')
				{
					Out += "\\n";
				}
				else if (C != '\r')
				{
					Out.push_back(C);
				}
			}
			return Out;
		}

		// Shown without the blanks and line breaks around it.
		std::string Trimmed(const std::string& Text)
		{
			const size_t First = Text.find_first_not_of(" \t\r\n");
			return First == std::string::npos ? std::string() : Text.substr(First, Text.find_last_not_of(" \t\r\n") - First + 1);
		}

		std::string Quoted(const std::string& Text) { return "\"" + OneLine(Trimmed(Text)) + "\""; }

		std::vector<std::string> FilesIn(const fs::path& Dir, bool bRecursive)
		{
			std::vector<std::string> Out;
			std::error_code Error;
			if (!fs::is_directory(Dir, Error))
			{
				return Out;
			}
			auto Take = [&](const fs::directory_entry& Entry) {
				if (Entry.is_regular_file(Error))
				{
					Out.push_back(Entry.path().string());
				}
			};
			if (bRecursive)
			{
				for (const fs::directory_entry& Entry : fs::recursive_directory_iterator(Dir, Error))
				{
					Take(Entry);
				}
			}
			else
			{
				for (const fs::directory_entry& Entry : fs::directory_iterator(Dir, Error))
				{
					Take(Entry);
				}
			}
			std::sort(Out.begin(), Out.end());
			return Out;
		}

		UAnimInstance* FaceInstance(const FMirevoSessionManage* Manage)
		{
			AMetaHumanCharacter* Character = Manage ? Manage->GetCharacter() : nullptr;
			USkeletalMeshComponent* Face = Character ? Character->GetFace() : nullptr;
			return Face ? Face->GetAnimInstance() : nullptr;
		}
	}

	void FConsole::Line(const std::string& Text)
	{
		EndStream();
		std::fprintf(Out, "%s\n", Text.c_str());
		std::fflush(Out);
	}

	void FConsole::Stream(const std::string& Lead, const std::string& Piece)
	{
		if (!bStreamOpen)
		{
			std::fputs(Lead.c_str(), Out);
			bStreamOpen = true;
		}
		std::fputs(Piece.c_str(), Out);
		std::fflush(Out);
	}

	void FConsole::EndStream()
	{
		if (bStreamOpen)
		{
			std::fputs("\n", Out);
			std::fflush(Out);
			bStreamOpen = false;
		}
	}

	struct FSessionDriver::FServerWatch
	{
		FProcHandle Process;
		uint32 ProcessId = 0;
	};

	FSessionDriver::FSessionDriver(FScript InScript, std::string InScriptPath, std::string InReportPath, FILE* Out)
		: Script(std::move(InScript)), ScriptPath(std::move(InScriptPath)), ReportPath(std::move(InReportPath)), Console(Out)
	{
		for (const FStep& Step : Script.Steps)
		{
			StepRecords.push_back(Json{{"line", Step.Line}, {"step", StepText(Step)}, {"result", "not run"}});
		}
		Tutoria = std::make_unique<FTutoriaSteps>(Console);
	}

	FSessionDriver::~FSessionDriver()
	{
		ZARUWriteFailure::OnWriteFailed().Remove(WriteFailureHandle);
	}

	std::string FSessionDriver::MicrophoneFile(const std::string& InProjectDir)
	{
		return (fs::path(InProjectDir) / "Saved" / "ZARUDriver" / "Microphone.wav").string();
	}

	void FSessionDriver::Install()
	{
		// A file the client could not write fails the run, even when every step passed.
		WriteFailureHandle = ZARUWriteFailure::OnWriteFailed().AddLambda([this](const FString& What, const FString& Path) {
			WriteFailures.push_back(Json{{"what", Utf8(What)}, {"path", Utf8(Path)}});
			Console.Line("  not saved: " + Utf8(What) + " (" + Utf8(Path) + ")");
		});
		FTSTicker::GetCoreTicker().AddTicker(FTickerDelegate::CreateLambda([this](float DeltaTime) {
			Tick(DeltaTime);
			return true;
		}));
	}

	std::string FSessionDriver::StepText(const FStep& Step) const
	{
		// The password is never printed nor reported.
		if (Step.Kind == EStepKind::Login && Step.Args.size() == 2)
		{
			return std::string("login ") + Step.Args[0] + " ********";
		}
		return Step.Source;
	}

	UUI_ChatMain* FSessionDriver::ChatScreen() const
	{
		UWorld* World = GEngine ? GEngine->VeskGetCurrentWorld() : nullptr;
		if (!World)
		{
			return nullptr;
		}
		TArray<UUserWidget*> Found;
		UWidgetBlueprintLibrary::GetAllWidgetsOfClass(World, Found, UUI_ChatMain::StaticClass(), true);
		return Found.Num() > 0 ? Cast<UUI_ChatMain>(Found[0]) : nullptr;
	}

	UWidget* FSessionDriver::ChatListPart(const char* Name) const
	{
		UUI_ChatMain* Screen = ChatScreen();
		return Screen && Screen->ChatList ? FVeskWidgetAutomation::FindIn(Screen->ChatList, Wide(Name)) : nullptr;
	}

	size_t FSessionDriver::BubbleCount() const
	{
		const UPanelWidget* List = Cast<UPanelWidget>(ChatListPart("ListBox"));
		return List ? (size_t)List->GetChildrenCount() : 0;
	}

	std::string FSessionDriver::NewestMessage() const
	{
		return Messages.empty() ? std::string() : Messages.back();
	}

	void FSessionDriver::Tick(float DeltaTime)
	{
		if (ProjectDir.empty())
		{
			ProjectDir = Utf8(FPaths::ConvertRelativePathToFull(FPaths::ProjectDir()));
		}
		Observe(DeltaTime);
		// Content ticks the HTTP request library every frame.
		UVeskHTTPFunctionLibrary::Tick(DeltaTime);
		if (bEnded)
		{
			return;
		}
		if (Current >= Script.Steps.size())
		{
			EndRun(0, std::string());
			return;
		}
		const FStep& Step = Script.Steps[Current];
		if (!bStepStarted)
		{
			bStepStarted = true;
			StepTime = 0;
			Phase = 0;
			PhaseTime = 0;
			StepNote.clear();
			Console.Line("> " + StepText(Step));
		}
		else
		{
			StepTime += DeltaTime;
			PhaseTime += DeltaTime;
		}
		std::string Why;
		const EStepResult Result = RunStep(Step, DeltaTime, Why);
		if (Result == EStepResult::Running)
		{
			return;
		}
		StepRecords[Current]["seconds"] = std::round(StepTime * 10) / 10;
		if (!StepNote.empty())
		{
			StepRecords[Current]["note"] = StepNote;
		}
		if (Result == EStepResult::Failed)
		{
			StepRecords[Current]["result"] = "failed";
			StepRecords[Current]["reason"] = Why;
			FailLine = Step.Line;
			EndRun(1, "line " + std::to_string(Step.Line) + " (" + StepText(Step) + "): " + Why);
			return;
		}
		StepRecords[Current]["result"] = "done";
		++Current;
		bStepStarted = false;
		if (Step.Kind == EStepKind::Quit)
		{
			EndRun(0, std::string());
		}
	}

	void FSessionDriver::EndRun(int Code, const std::string& Why)
	{
		bEnded = true;
		ExitCode = Code;
		FailReason = Why;
		if (Code != 0)
		{
			Console.EndStream();
			std::fprintf(stderr, "ZARUDriver: %s\n", Why.c_str());
			std::fflush(stderr);
		}
		FPlatformMisc::RequestExitWithStatus(false, (uint8)Code);
	}

	FSessionDriver::EStepResult FSessionDriver::RunStep(const FStep& Step, float DeltaTime, std::string& Why)
	{
		switch (Step.Kind)
		{
		case EStepKind::Login:
			return RunLogin(Step, Why);
		case EStepKind::WaitScreen:
		{
			const FString Name = Wide(Step.Args[0]);
			if (UWidget* Widget = FVeskWidgetAutomation::Find(Name))
			{
				if (FVeskWidgetAutomation::IsShown(Widget))
				{
					Console.Line("  " + Step.Args[0] + " is on screen");
					return EStepResult::Done;
				}
			}
			if (StepTime >= Step.Seconds)
			{
				Why = Step.Args[0] + " did not come on screen within " + Seconds(Step.Seconds) + " s";
				return EStepResult::Failed;
			}
			return EStepResult::Running;
		}
		case EStepKind::Wait:
			return StepTime + DeltaTime * 0.5 >= Step.Seconds ? EStepResult::Done : EStepResult::Running;
		case EStepKind::WaitUpdate:
		{
			std::string State;
			if (FHotUpdateWatch::Get().Settled(State))
			{
				Console.Line("  the content version check came to rest: " + State);
				return EStepResult::Done;
			}
			if (StepTime >= Step.Seconds)
			{
				Why = "the content version check did not come to rest within " + Seconds(Step.Seconds) + " s";
				return EStepResult::Failed;
			}
			return EStepResult::Running;
		}
		case EStepKind::WaitReady:
		{
			UUI_ChatMain* Screen = ChatScreen();
			if (Screen && Screen->NetLoading && !FVeskWidgetAutomation::IsShown(Screen->NetLoading))
			{
				Console.Line("  the chat screen is ready: the local server accepted the speech keys");
				return EStepResult::Done;
			}
			if (StepTime >= Step.Seconds)
			{
				Why = Screen ? "the chat screen still shows its loading overlay after " + Seconds(Step.Seconds) + " s (the local server did not accept the speech keys)"
							 : "no chat screen came on screen within " + Seconds(Step.Seconds) + " s";
				return EStepResult::Failed;
			}
			return EStepResult::Running;
		}
		case EStepKind::Speaking:
		{
			// No widget carries the switch: it is the settings' value, kept in the settings file as the user's choice.
			UZARUSettings* Settings = GetZARUSettings();
			if (!Settings)
			{
				Why = "the settings are not loaded";
				return EStepResult::Failed;
			}
			Settings->bPlaySpeaking = Step.bOn;
			Settings->SaveSettings();
			Console.Line(std::string("  speaking is ") + (Step.bOn ? "on" : "off"));
			return EStepResult::Done;
		}
		case EStepKind::Ask:
			return RunAsk(Step, Why);
		case EStepKind::Voice:
			return RunVoice(Step, DeltaTime, Why);
		case EStepKind::WaitAnswer:
		{
			const EStepResult Result = RunWaitAnswer(Why);
			if (Result == EStepResult::Running && StepTime >= Step.Seconds)
			{
				Why = "no whole answer within " + Seconds(Step.Seconds) + " s: " + Why;
				return EStepResult::Failed;
			}
			return Result;
		}
		case EStepKind::Close:
		{
			const EStepResult Result = RunClose(Why);
			if (Result == EStepResult::Running && StepTime >= Step.Seconds)
			{
				Why = "the local server did not end within " + Seconds(Step.Seconds) + " s after the chat screen closed";
				return EStepResult::Failed;
			}
			return Result;
		}
		case EStepKind::Say:
			return RunSay(Step, Why);
		case EStepKind::Capture:
			return RunCapture(Step, DeltaTime, Why);
		case EStepKind::HttpPut:
		case EStepKind::HttpGet:
			return RunHttp(Step, Why);
		case EStepKind::Quit:
			return EStepResult::Done;
		case EStepKind::Tutoria:
			return static_cast<EStepResult>(Tutoria->Run(Step, StepTime, DeltaTime, Phase, Why));
		case EStepKind::Vendor:
		{
			if (!Vendor)
			{
				Vendor = std::make_unique<FVendorSteps>([this](const std::string& Text) { Console.Line(Text); });
			}
			// Phase 0 is the step's first frame: its request goes out then.
			const bool bFirstFrame = Phase == 0;
			Phase = 1;
			switch (Vendor->Run(Step, StepTime, bFirstFrame, Why))
			{
			case FVendorSteps::EResult::Running: return EStepResult::Running;
			case FVendorSteps::EResult::Done: return EStepResult::Done;
			case FVendorSteps::EResult::Failed: return EStepResult::Failed;
			}
			return EStepResult::Failed;
		}
		}
		return EStepResult::Done;
	}

	FSessionDriver::EStepResult FSessionDriver::RunSay(const FStep& Step, std::string& Why)
	{
		UWorld* World = GEngine ? GEngine->VeskGetCurrentWorld() : nullptr;
		if (Phase == 0)
		{
			if (!World)
			{
				Why = "there is no world to speak in";
				return EStepResult::Failed;
			}
			if (!SoundObject.IsValid())
			{
				SoundListener.Reset(NewObject<UDriverSoundListener>());
				SoundObject.Reset(UChatGPTHandleSoundObject::CreateObject(World, nullptr, SoundListener.Get()));
				SoundObject->OnSuccess.AddDynamic(SoundListener.Get(), &UDriverSoundListener::HandleSuccess);
				SoundObject->OnFailure.AddDynamic(SoundListener.Get(), &UDriverSoundListener::HandleFailure);
			}
			SoundListener->Successes = 0;
			SoundListener->Failures.Empty();
			SoundObject->TextToSpeakAsync(Wide(Step.Args[0]), 0, 100);
			Phase = 1;
			return EStepResult::Running;
		}
		if (SoundListener->Failures.Num() > 0)
		{
			Why = "the system voice could not speak: " + Utf8(SoundListener->Failures[0]);
			Spoken.push_back(Json{{"text", Step.Args[0]}, {"spoken", false}, {"reason", Utf8(SoundListener->Failures[0])}});
			return EStepResult::Failed;
		}
		if (SoundListener->Successes > 0)
		{
			Console.Line("  the system voice said \"" + Step.Args[0] + "\" (" + Seconds(StepTime) + " s)");
			Spoken.push_back(Json{{"text", Step.Args[0]}, {"spoken", true}, {"seconds", std::round(StepTime * 10) / 10}});
			return EStepResult::Done;
		}
		if (StepTime >= Step.Seconds)
		{
			Why = "the system voice did not finish within " + Seconds(Step.Seconds) + " s";
			return EStepResult::Failed;
		}
		return EStepResult::Running;
	}

	FSessionDriver::EStepResult FSessionDriver::RunCapture(const FStep& Step, float DeltaTime, std::string& Why)
	{
		UWorld* World = GEngine ? GEngine->VeskGetCurrentWorld() : nullptr;
		if (!SoundObject.IsValid())
		{
			SoundListener.Reset(NewObject<UDriverSoundListener>());
			SoundObject.Reset(UChatGPTHandleSoundObject::CreateObject(World, nullptr, SoundListener.Get()));
		}
		if (Phase == 0)
		{
			if (!World || !SoundObject.IsValid() || !SoundObject->StartAudioCapture(World, Captured))
			{
				Why = "the microphone capture did not start (is [Voice] bEnabled=true in Config/DefaultEngine.ini?)";
				return EStepResult::Failed;
			}
			Phase = 1;
			return EStepResult::Running;
		}
		if (StepTime + DeltaTime * 0.5 < Step.Seconds)
		{
			return EStepResult::Running;
		}
		SoundObject->StopAudioCapture(World);
		const double Heard = Captured.Num() / 32000.0;
		Console.Line("  captured " + std::to_string(Captured.Num()) + " bytes of the microphone (" + Seconds(Heard) + " s of 16 kHz 16-bit mono)");
		Captures.push_back(Json{{"seconds", Step.Seconds}, {"bytes", Captured.Num()}});
		return EStepResult::Done;
	}

	FSessionDriver::EStepResult FSessionDriver::RunHttp(const FStep& Step, std::string& Why)
	{
		const bool bPut = Step.Kind == EStepKind::HttpPut;
		if (Phase == 0)
		{
			Phase = 1;
			HttpListener = NewObject<UZARUDriverHttpListener>();
			HttpListener->AddToRoot();
			const bool bStarted = bPut ? UVeskHTTPFunctionLibrary::PutObjectFromString(HttpListener->Bundle(), Wide(Step.Args[0]), Wide(Step.Args[1]))
									   : UVeskHTTPFunctionLibrary::GetObjectToMemory(HttpListener->Bundle(), Wide(Step.Args[0]));
			if (!bStarted)
			{
				Why = "the request could not start";
			}
		}
		if (Why.empty() && !HttpListener->bDone)
		{
			if (StepTime < Step.Seconds)
			{
				return EStepResult::Running;
			}
			Why = "no answer within " + Seconds(Step.Seconds) + " s";
		}
		const bool bConnected = HttpListener->bConnected;
		const int32 Code = HttpListener->Code;
		const std::string Body = HttpListener->Body;
		HttpListener->RemoveFromRoot();
		HttpListener = nullptr;
		if (!Why.empty())
		{
			return EStepResult::Failed;
		}
		if (!bConnected || Code < 200 || Code > 206)
		{
			Why = bConnected ? "answered " + std::to_string(Code) + ": " + Body : "no connection";
			return EStepResult::Failed;
		}
		Console.Line(std::string("  ") + (bPut ? "PUT" : "GET") + " answered " + std::to_string(Code) + (bPut ? std::string() : ": \"" + Body + "\""));
		if (!bPut && Body != Step.Args[1])
		{
			Why = "the body is \"" + Body + "\", not \"" + Step.Args[1] + "\"";
			return EStepResult::Failed;
		}
		return EStepResult::Done;
	}

	FSessionDriver::EStepResult FSessionDriver::RunLogin(const FStep& Step, std::string& Why)
	{
		if (StepTime >= Step.Seconds)
		{
			Why = Phase == 0 ? "the login screen did not link to the account server within " + Seconds(Step.Seconds) + " s"
							 : "no answer to the sign-in within " + Seconds(Step.Seconds) + " s";
			return EStepResult::Failed;
		}
		UWidget* Screen = FVeskWidgetAutomation::Find(TEXT("UI_LoginMain"));
		if (Phase == 0)
		{
			// The form takes input once the link widget is gone.
			UWidget* Account = Screen ? FVeskWidgetAutomation::FindIn(Screen, TEXT("Account")) : nullptr;
			if (!Account || FVeskWidgetAutomation::IsShown(TEXT("UI_LoginMain/UI_LinkWidget")) || !FVeskWidgetAutomation::AcceptsInput(Account))
			{
				return EStepResult::Running;
			}
			if (!FVeskWidgetAutomation::TypeText(FVeskWidgetAutomation::FindIn(Screen, TEXT("Account")), Wide(Step.Args[0])) ||
				!FVeskWidgetAutomation::TypeText(FVeskWidgetAutomation::FindIn(Screen, TEXT("Password")), Wide(Step.Args[1])))
			{
				Why = "the sign-in form does not take the account and password";
				return EStepResult::Failed;
			}
			const size_t MessagesBefore = Messages.size();
			if (!FVeskWidgetAutomation::Click(FVeskWidgetAutomation::FindIn(Screen, TEXT("SignInButton"))))
			{
				Why = "the sign-in button does not take the click";
				return EStepResult::Failed;
			}
			LoginAccount = Step.Args[0];
			Phase = 1;
			PhaseTime = 0;
			MessagesAtClick = MessagesBefore;
			Console.Line("  signing in as " + LoginAccount);
			return EStepResult::Running;
		}
		// The hall opens only after a successful sign-in; a failed one shows the form again with the reason.
		if (MapName != "LoginMap" && !MapName.empty())
		{
			bLoggedIn = true;
			Console.Line("  signed in, " + MapName + " opened");
			return EStepResult::Done;
		}
		if (Screen && FVeskWidgetAutomation::IsShown(Screen))
		{
			Why = "the sign-in failed: " + (Messages.size() > MessagesAtClick ? NewestMessage() : std::string("the login screen came back"));
			return EStepResult::Failed;
		}
		return EStepResult::Running;
	}

	bool FSessionDriver::StartQuestion(const std::string& Command, const std::string& Text, size_t BubblesBefore, const std::string& Voice, const std::string& Recognised)
	{
		UUI_ChatMain* Screen = ChatScreen();
		UPanelWidget* List = Cast<UPanelWidget>(ChatListPart("ListBox"));
		if (!Screen || !List || Screen->IsReadyToSend() || (size_t)List->GetChildrenCount() <= BubblesBefore)
		{
			return false;
		}
		FQuestion Question;
		Question.Command = Command;
		Question.Text = Text;
		Question.Voice = Voice;
		Question.Recognised = Recognised;
		Question.QuestionBubble = Cast<UUI_Chat>(List->GetChildAt((int32)BubblesBefore));
		Questions.push_back(Question);
		return true;
	}

	FSessionDriver::EStepResult FSessionDriver::RunAsk(const FStep& Step, std::string& Why)
	{
		UUI_ChatMain* Screen = ChatScreen();
		if (!Screen)
		{
			Why = "no chat screen is on screen";
			return EStepResult::Failed;
		}
		if (!Screen->IsReadyToSend())
		{
			Why = "the chat screen is still busy with the previous question (wait-answer first)";
			return EStepResult::Failed;
		}
		const std::string& Command = Step.Args[0];
		const std::string& Text = Step.Args[1];
		UWidget* Combo = ChatListPart("CommandType");
		if (!FVeskWidgetAutomation::SelectOption(Combo, Wide(Command)) && FVeskWidgetAutomation::GetText(Combo) != Wide(Command))
		{
			Why = "the command list has no " + Quoted(Command);
			return EStepResult::Failed;
		}
		const size_t Before = BubbleCount();
		if (!FVeskWidgetAutomation::TypeText(ChatListPart("TextInput"), Wide(Text)))
		{
			Why = "the input box does not take text";
			return EStepResult::Failed;
		}
		const size_t MessagesBefore = Messages.size();
		if (!FVeskWidgetAutomation::Click(ChatListPart("SendButton")))
		{
			Why = "the send button does not take the click";
			return EStepResult::Failed;
		}
		if (!StartQuestion(Command, Text, Before, std::string(), std::string()))
		{
			ObserveMessages();
			Why = "the question was not sent" + (Messages.size() > MessagesBefore ? ": " + NewestMessage() : std::string());
			return EStepResult::Failed;
		}
		Console.Line("  asked " + Command + " " + Quoted(Text));
		return EStepResult::Done;
	}

	FSessionDriver::EStepResult FSessionDriver::RunVoice(const FStep& Step, float DeltaTime, std::string& Why)
	{
		UUI_ChatMain* Screen = ChatScreen();
		if (!Screen)
		{
			Why = "no chat screen is on screen";
			return EStepResult::Failed;
		}
		UWidget* Button = ChatListPart("VoiceButton");
		UWidget* Input = ChatListPart("TextInput");
		if (Phase == 0)
		{
			if (!Screen->IsReadyToSend())
			{
				Why = "the chat screen is still busy with the previous question (wait-answer first)";
				return EStepResult::Failed;
			}
			// The microphone plays the file named by VESK_MIC_FILE when it opens.
			std::ifstream In(Step.Args[0], std::ios::binary);
			if (!In.is_open())
			{
				Why = "cannot read " + Step.Args[0];
				return EStepResult::Failed;
			}
			const std::string Data((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
			TArray<uint8> Bytes;
			Bytes.Append(reinterpret_cast<const uint8*>(Data.data()), (int32)Data.size());
			FVeskWaveData Wave;
			if (Data.empty() || !FVeskWaveData::Parse(Bytes, Wave) || Wave.FormatTag != 1 || Wave.BitsPerSample != 16)
			{
				Why = Step.Args[0] + " is not a 16-bit PCM WAV file";
				return EStepResult::Failed;
			}
			const std::string Mic = MicrophoneFile(ProjectDir);
			std::error_code Error;
			fs::create_directories(fs::path(Mic).parent_path(), Error);
			fs::copy_file(Step.Args[0], Mic, fs::copy_options::overwrite_existing, Error);
			if (Error)
			{
				Why = "cannot copy " + Step.Args[0] + " to the microphone file: " + Error.message();
				return EStepResult::Failed;
			}
			VoiceSeconds = Wave.GetSeconds();
			VoiceText.clear();
			VoiceStable = 0;
			VoiceBubbles = BubbleCount();
			if (!FVeskWidgetAutomation::Press(Button))
			{
				Why = "the voice button does not take the press";
				return EStepResult::Failed;
			}
			Console.Line("  holding the voice button, the microphone plays " + Step.Args[0] + " (" + Seconds(VoiceSeconds) + " s)");
			Phase = 1;
			PhaseTime = 0;
			return EStepResult::Running;
		}
		if (Phase == 1)
		{
			const std::string Text = Utf8(FVeskWidgetAutomation::GetText(Input));
			if (Text != VoiceText)
			{
				VoiceText = Text;
				VoiceStable = 0;
				if (!Text.empty())
				{
					Console.Line("  recognised so far: " + Quoted(Text));
				}
			}
			else
			{
				VoiceStable += DeltaTime;
			}
			// Released once the file has played and the recognised text has not changed for a second.
			const bool bHeard = PhaseTime >= VoiceSeconds + 1.0 && !VoiceText.empty() && VoiceStable >= 1.0;
			if (!bHeard && StepTime < Step.Seconds)
			{
				return EStepResult::Running;
			}
			const std::string Command = Utf8(FVeskWidgetAutomation::GetText(ChatListPart("CommandType")));
			if (!FVeskWidgetAutomation::Release(Button))
			{
				Why = "the voice button does not take the release";
				return EStepResult::Failed;
			}
			if (VoiceText.empty())
			{
				Why = "nothing was recognised within " + Seconds(Step.Seconds) + " s";
				return EStepResult::Failed;
			}
			if (!StartQuestion(Command, VoiceText, VoiceBubbles, Step.Args[0], VoiceText))
			{
				Why = "the recognised text " + Quoted(VoiceText) + " was not sent as a question";
				return EStepResult::Failed;
			}
			Console.Line("  released: asked " + Command + " " + Quoted(VoiceText));
			return EStepResult::Done;
		}
		return EStepResult::Done;
	}

	bool FSessionDriver::SentencesSettled() const
	{
		UUI_ChatMain* Screen = ChatScreen();
		const TSharedPtr<FMirevoSessionManage> Manage = Screen ? Screen->GetSessionManage() : nullptr;
		if (Manage && !Manage->Sessions.IsEmpty())
		{
			return false;
		}
		AMetaHumanCharacter* Character = Manage ? Manage->GetCharacter() : nullptr;
		if (Character && Character->SpeakingTimer.IsSpeaking())
		{
			return false;
		}
		if (Playing >= 0)
		{
			return false;
		}
		if (FVeskAudioDevice::IsNullDevice())
		{
			int32 Started = 0;
			for (const auto& [Index, Sentence] : Sentences)
			{
				Started += Sentence.bStarted ? 1 : 0;
			}
			if (FVeskAudioDevice::GetPlayed().Num() < Started)
			{
				return false;
			}
		}
		return true;
	}

	FSessionDriver::EStepResult FSessionDriver::RunWaitAnswer(std::string& Why)
	{
		UUI_ChatMain* Screen = ChatScreen();
		if (!Screen)
		{
			Why = "no chat screen is on screen";
			return EStepResult::Failed;
		}
		if (Questions.empty())
		{
			Why = "no question was asked";
			return EStepResult::Failed;
		}
		FQuestion& Question = Questions.back();
		if (!Screen->IsReadyToSend())
		{
			Why = "the chat screen is still waiting for the answer";
			return EStepResult::Running;
		}
		if (!Screen->ImageAnswers.IsEmpty())
		{
			Why = "pictures are still downloading";
			return EStepResult::Running;
		}
		const UZARUSettings* Settings = GetZARUSettings();
		if (Settings && Settings->bPlaySpeaking && !SentencesSettled())
		{
			Why = "sentences are still being spoken";
			return EStepResult::Running;
		}
		ObserveAnswer();
		Question.bFinished = true;
		Console.EndStream();
		if (!Question.Shown.empty())
		{
			Console.Line("  answer: " + OneLine(Trimmed(Question.Shown)));
		}
		if (Question.Pictures > 0)
		{
			Console.Line("  answer: " + std::to_string(Question.Pictures) + " picture(s)");
		}
		for (const std::string& Extra : Question.Extra)
		{
			Console.Line("  answer: " + OneLine(Extra));
		}
		return EStepResult::Done;
	}

	FSessionDriver::EStepResult FSessionDriver::RunClose(std::string& Why)
	{
		if (Phase == 0)
		{
			UUI_ChatMain* Screen = ChatScreen();
			if (!Screen)
			{
				Why = "no chat screen is on screen";
				return EStepResult::Failed;
			}
			const TSharedPtr<FMirevoSessionManage> Manage = Screen->GetSessionManage();
			Server = std::make_unique<FServerWatch>();
			if (Manage)
			{
				Server->Process = Manage->ServerProcess;
				Server->ProcessId = Manage->ServerProcessId;
			}
			Screen->RemoveFromParent();
			Console.Line("  the chat screen closed");
			Phase = 1;
			if (!Server->Process.IsValid())
			{
				Why = "no local server was running";
				return EStepResult::Failed;
			}
			return EStepResult::Running;
		}
		int32 Code = -1;
		if (!FPlatformProcess::GetProcReturnCode(Server->Process, &Code))
		{
			return EStepResult::Running;
		}
		bServerExitKnown = true;
		ServerExitCode = Code;
		Console.Line("  the local server (process " + std::to_string(Server->ProcessId) + ") ended with code " + std::to_string(Code));
		if (Code != 0)
		{
			Why = "the local server ended with code " + std::to_string(Code);
			return EStepResult::Failed;
		}
		return EStepResult::Done;
	}

	void FSessionDriver::Observe(float DeltaTime)
	{
		ObserveMap();
		FHotUpdateWatch::Get().Observe();
		for (const std::string& Line : FHotUpdateWatch::Get().TakeLines())
		{
			Console.Line(Line);
		}
		ObserveMessages();
		ObserveSessions();
		ObserveFace(DeltaTime);
		ObserveAnswer();
	}

	void FSessionDriver::ObserveMap()
	{
		UWorld* World = GEngine ? GEngine->VeskGetCurrentWorld() : nullptr;
		const std::string Name = World ? Utf8(World->GetMapName()) : std::string();
		if (Name != MapName)
		{
			MapName = Name;
			if (!Name.empty())
			{
				Console.Line("  [map " + Name + "]");
			}
		}
	}

	void FSessionDriver::ObserveMessages()
	{
		UWorld* World = GEngine ? GEngine->VeskGetCurrentWorld() : nullptr;
		std::set<const void*> Now;
		if (World)
		{
			TArray<UUserWidget*> Found;
			UWidgetBlueprintLibrary::GetAllWidgetsOfClass(World, Found, UUI_GamePrintf::StaticClass(), true);
			for (UUserWidget* Widget : Found)
			{
				const UUI_GamePrintf* Message = Cast<UUI_GamePrintf>(Widget);
				const URichTextBlock* Block = Message ? Message->GetTextBlock() : nullptr;
				if (!Block)
				{
					continue;
				}
				Now.insert(Message);
				if (!SeenMessages.count(Message))
				{
					const std::string Text = WithoutStyleTags(Utf8(Block->GetText().ToString()));
					Messages.push_back(Text);
					Console.Line("  [on screen] " + Text);
				}
			}
		}
		SeenMessages = std::move(Now);
	}

	FSessionDriver::FSentence& FSessionDriver::SentenceAt(int Index)
	{
		FSentence& Sentence = Sentences[Index];
		Sentence.Index = Index;
		return Sentence;
	}

	void FSessionDriver::ObserveSessions()
	{
		UUI_ChatMain* Screen = ChatScreen();
		const TSharedPtr<FMirevoSessionManage> Manage = Screen ? Screen->GetSessionManage() : nullptr;
		if (!Manage)
		{
			return;
		}
		if (Manage->ServerProcess.IsValid())
		{
			if (!LastServer)
			{
				LastServer = std::make_unique<FServerWatch>();
			}
			LastServer->Process = Manage->ServerProcess;
			LastServer->ProcessId = Manage->ServerProcessId;
		}
		if (BoundManage != Manage.Get())
		{
			BoundManage = Manage.Get();
			Manage->OnSentenceStarted.AddLambda([this](const FMirevoSession& Session) { OnSentenceStarted(Session); });
		}
		std::set<int> Live;
		for (const TPair<int32, FMirevoSession>& Pair : Manage->Sessions)
		{
			const FMirevoSession& Session = Pair.Value;
			Live.insert(Pair.Key);
			const bool bNew = !Sentences.count(Pair.Key);
			FSentence& Sentence = SentenceAt(Pair.Key);
			if (bNew)
			{
				Sentence.Text = Utf8(Session.Content);
			}
			if (!Sentence.bAnswered && !Session.Audio.IsEmpty())
			{
				Sentence.bAnswered = true;
				Sentence.Wav = DecodePath(Session.Audio);
				Sentence.Json = DecodePath(Session.BlendShape);
			}
		}
		// A sentence that left the queue without starting was dropped (failed or timed out).
		for (auto& [Index, Sentence] : Sentences)
		{
			if (!Sentence.bStarted && !Sentence.bDropped && !Live.count(Index))
			{
				Sentence.bDropped = true;
				Console.Line("  sentence " + std::to_string(Index) + " was not spoken (no sound and curves came for it)");
			}
		}
	}

	void FSessionDriver::OnSentenceStarted(const FMirevoSession& Session)
	{
		if (Playing >= 0)
		{
			FinishSentence(SentenceAt(Playing));
		}
		FSentence& Sentence = SentenceAt(Session.Index);
		if (Sentence.Text.empty())
		{
			Sentence.Text = Utf8(Session.Content);
		}
		Sentence.bAnswered = true;
		Sentence.Wav = DecodePath(Session.Audio);
		Sentence.Json = DecodePath(Session.BlendShape);
		Sentence.bStarted = true;
		Sentence.bDropped = false;
		Sentence.Animation = Session.Animation;
		Sentence.PlayPosition = (int)PlayOrder.size();
		PlayOrder.push_back(Session.Index);
		Playing = Session.Index;
		Console.Line("  >> sentence " + std::to_string(Session.Index) + " plays: " + Quoted(Sentence.Text));
	}

	void FSessionDriver::FinishSentence(FSentence& Sentence)
	{
		if (Sentence.bFinished)
		{
			return;
		}
		Sentence.bFinished = true;
		if (Playing == Sentence.Index)
		{
			Playing = -1;
		}
		// A curve held at one value (a closed lip, say) is no movement: the
		// curve that changed most stands for the face.
		for (const auto& [Name, Range] : Sentence.CurveRanges)
		{
			const float Moved = Range.second - Range.first;
			if (Moved > Sentence.PeakRange)
			{
				Sentence.PeakRange = Moved;
				Sentence.PeakCurve = Name;
				Sentence.PeakValue = std::fabs(Range.second) >= std::fabs(Range.first) ? Range.second : Range.first;
			}
		}
		char Peak[200];
		if (Sentence.PeakCurve.empty())
		{
			std::snprintf(Peak, sizeof(Peak), "no face curve moved");
		}
		else
		{
			std::snprintf(Peak, sizeof(Peak), "face peak %s = %.3f (moved %.3f)", Sentence.PeakCurve.c_str(), Sentence.PeakValue, Sentence.PeakRange);
		}
		// The next curves that moved most, so mouth and jaw show beside a blink.
		std::vector<std::pair<float, std::string>> Moved;
		for (const auto& [Name, Range] : Sentence.CurveRanges)
		{
			if (Name != Sentence.PeakCurve && Range.second > Range.first)
			{
				Moved.emplace_back(Range.second - Range.first, Name);
			}
		}
		std::sort(Moved.begin(), Moved.end(), [](const auto& A, const auto& B) { return A.first > B.first || (A.first == B.first && A.second < B.second); });
		std::string Also;
		for (size_t i = 0; i < Moved.size() && i < 2; ++i)
		{
			char Item[120];
			std::snprintf(Item, sizeof(Item), "%s%s %.3f", Also.empty() ? "; also " : ", ", Moved[i].second.c_str(), Moved[i].first);
			Also += Item;
		}
		Console.Line("     sentence " + std::to_string(Sentence.Index) + " done after " + Seconds(Sentence.PlaySeconds) + " s, " + Peak + Also);
	}

	void FSessionDriver::ObserveFace(float DeltaTime)
	{
		if (Playing < 0)
		{
			return;
		}
		FSentence& Sentence = SentenceAt(Playing);
		UUI_ChatMain* Screen = ChatScreen();
		const TSharedPtr<FMirevoSessionManage> Manage = Screen ? Screen->GetSessionManage() : nullptr;
		UAnimInstance* Face = FaceInstance(Manage.Get());
		const bool bPlaying = Face && Sentence.Animation && (const void*)Face->VeskGetPlayingSequence() == Sentence.Animation;
		if (!bPlaying)
		{
			// The face picks the sequence up at its next update; once it played and stopped, the sentence is over.
			if (Sentence.bSeenPlaying || !Face)
			{
				FinishSentence(Sentence);
			}
			return;
		}
		Sentence.bSeenPlaying = true;
		Sentence.PlaySeconds += DeltaTime;
		for (const TPair<FName, float>& Curve : Face->VeskGetCurveValues())
		{
			const auto Inserted = Sentence.CurveRanges.emplace(Utf8(Curve.Key.ToString()), std::make_pair(Curve.Value, Curve.Value));
			std::pair<float, float>& Range = Inserted.first->second;
			Range.first = std::min(Range.first, Curve.Value);
			Range.second = std::max(Range.second, Curve.Value);
		}
	}

	void FSessionDriver::ObserveAnswer()
	{
		if (Questions.empty() || Questions.back().bFinished)
		{
			return;
		}
		FQuestion& Question = Questions.back();
		const UPanelWidget* List = Cast<UPanelWidget>(ChatListPart("ListBox"));
		const int32 At = List && Question.QuestionBubble ? List->GetChildIndex(Question.QuestionBubble) : INDEX_NONE;
		if (At == INDEX_NONE)
		{
			return;
		}
		// The answer bubble follows its question; further bubbles carry errors of the same answer.
		const UUI_Chat* Answer = At + 1 < List->GetChildrenCount() ? Cast<UUI_Chat>(List->GetChildAt(At + 1)) : nullptr;
		if (!Answer)
		{
			return;
		}
		const std::string Text = Utf8(Answer->GetContentString());
		if (Text != Question.Shown)
		{
			const bool bGrew = Text.compare(0, Question.Shown.size(), Question.Shown) == 0;
			const std::string Piece = bGrew ? Text.substr(Question.Shown.size()) : Text;
			if (!bGrew)
			{
				Console.EndStream();
			}
			Question.Pieces.push_back(Piece);
			Question.Shown = Text;
			Console.Stream("  streaming: ", OneLine(Piece));
		}
		Question.Pictures = Answer->ImageList ? Answer->ImageList->GetChildrenCount() : 0;
		Question.Extra.clear();
		for (int32 i = At + 2; i < List->GetChildrenCount(); ++i)
		{
			if (const UUI_Chat* More = Cast<UUI_Chat>(List->GetChildAt(i)))
			{
				Question.Extra.push_back(Utf8(More->GetContentString()));
			}
		}
	}

	Json FSessionDriver::BuildReport() const
	{
		Json Report;
		Report["script"] = ScriptPath;
		Report["exit_code"] = ExitCode;
		Report["result"] = ExitCode == 0 ? "passed" : "failed";
		if (!FailReason.empty())
		{
			Report["failure"] = Json{{"line", FailLine}, {"reason", FailReason}};
		}
		Report["steps"] = StepRecords;
		Report["tutoria"] = Tutoria->Report();
		Report["login"] = Json{{"account", LoginAccount}, {"succeeded", bLoggedIn}};
		Report["messages"] = Messages;
		Report["write_failures"] = WriteFailures;

		Json QuestionList = Json::array();
		for (const FQuestion& Question : Questions)
		{
			Json Entry{{"command", Question.Command}, {"text", Question.Text}, {"pieces", Question.Pieces}, {"answer", Question.Shown},
				{"pictures", Question.Pictures}, {"more_answers", Question.Extra}, {"finished", Question.bFinished}};
			if (!Question.Voice.empty())
			{
				Entry["voice"] = Question.Voice;
				Entry["recognised"] = Question.Recognised;
			}
			QuestionList.push_back(Entry);
		}
		Report["questions"] = QuestionList;

		Json SentenceList = Json::array();
		for (const auto& [Index, Sentence] : Sentences)
		{
			Json Entry{{"index", Index}, {"text", Sentence.Text}, {"wav", Sentence.Wav}, {"json", Sentence.Json}, {"answered", Sentence.bAnswered},
				{"started", Sentence.bStarted}, {"dropped", Sentence.bDropped}, {"play_position", Sentence.PlayPosition}, {"play_seconds", Sentence.PlaySeconds}};
			Entry["face_peak"] = Sentence.PeakCurve.empty() ? Json(nullptr) : Json{{"curve", Sentence.PeakCurve}, {"value", Sentence.PeakValue}, {"moved", Sentence.PeakRange}};
			SentenceList.push_back(Entry);
		}
		Report["sentences"] = SentenceList;
		Report["play_order"] = PlayOrder;
		Report["vendor"] = Vendor ? Vendor->Report() : Json::array();

		Json Played = Json::array();
		for (const FVeskPlayedSound& Sound : FVeskAudioDevice::GetPlayed())
		{
			Played.push_back(Json{{"path", Utf8(Sound.Path)}, {"seconds", Sound.Seconds}, {"completed", Sound.bCompleted}});
		}
		Report["audio_device"] = FVeskAudioDevice::IsNullDevice() ? "null" : "alsa";
		Report["system_voice"] = Spoken;
		Report["captures"] = Captures;
		Report["played_sounds"] = Played;

		const fs::path SaveGames = fs::path(ProjectDir) / "Saved" / "SaveGames";
		Report["slot_files"] = FilesIn(SaveGames, false);
		Report["picture_files"] = FilesIn(SaveGames / "Textures", true);
		Report["local_server_exit_code"] = bServerExitKnown ? Json(ServerExitCode) : Json(nullptr);
		Report["local_server_ended_by_driver"] = bServerKilled;
		Report["local_server_pid"] = LastServer ? (int64_t)LastServer->ProcessId : 0;
		Report["log_file"] = (fs::path(ProjectDir) / "Saved" / "Logs").string();
		return Report;
	}

	int FSessionDriver::Finish(int EngineExitCode)
	{
		if (!bEnded)
		{
			ExitCode = 1;
			FailReason = EngineExitCode != 0 && Current == 0 && !bStepStarted ? "the client did not start" : "the client ended before the script did";
			if (Current < Script.Steps.size())
			{
				FailLine = Script.Steps[Current].Line;
			}
			std::fprintf(stderr, "ZARUDriver: %s\n", FailReason.c_str());
		}
		if (ProjectDir.empty())
		{
			ProjectDir = Utf8(FPaths::ConvertRelativePathToFull(FPaths::ProjectDir()));
		}
		if (!WriteFailures.empty() && ExitCode == 0)
		{
			ExitCode = 1;
			FailReason = std::to_string(WriteFailures.size()) + " file(s) could not be written, the first " + WriteFailures[0]["what"].get<std::string>() + " at " + WriteFailures[0]["path"].get<std::string>();
			std::fprintf(stderr, "ZARUDriver: %s\n", FailReason.c_str());
		}
		Console.EndStream();
		// The screen's end closes the local link, which ends the server; one that
		// never linked would stay, so it is ended here.
		if (LastServer && LastServer->Process.IsValid())
		{
			for (int i = 0; i < 50 && FPlatformProcess::IsProcRunning(LastServer->Process); ++i)
			{
				FPlatformProcess::Sleep(0.1f);
			}
			if (FPlatformProcess::IsProcRunning(LastServer->Process))
			{
				bServerKilled = true;
				FPlatformProcess::TerminateProc(LastServer->Process);
				FPlatformProcess::WaitForProc(LastServer->Process);
			}
		}
		const Json Report = BuildReport();

		Console.Line("== Files");
		for (const Json& Sentence : Report["sentences"])
		{
			if (Sentence["answered"].get<bool>())
			{
				Console.Line("  sentence " + std::to_string(Sentence["index"].get<int>()) + ": WAV " + Sentence["wav"].get<std::string>() + "  curves " + Sentence["json"].get<std::string>());
			}
		}
		for (const Json& Slot : Report["slot_files"])
		{
			Console.Line("  slot: " + Slot.get<std::string>());
		}
		for (const Json& Picture : Report["picture_files"])
		{
			Console.Line("  picture: " + Picture.get<std::string>());
		}
		Console.Line("  logs: " + Report["log_file"].get<std::string>());
		if (!ReportPath.empty())
		{
			std::ofstream Out(ReportPath, std::ios::trunc);
			Out << Report.dump(2) << "\n";
			if (!Out)
			{
				std::fprintf(stderr, "ZARUDriver: cannot write the report %s\n", ReportPath.c_str());
				return 1;
			}
			Console.Line("  report: " + ReportPath);
		}
		Console.Line(ExitCode == 0 ? "== Session passed" : "== Session failed: " + FailReason);
		return ExitCode;
	}
}
