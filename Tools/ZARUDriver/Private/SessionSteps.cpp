// The steps of a session script, one frame at a time: each returns Running
// until it is done or has failed (with the reason).
#include "SessionDriver.h"
#include "ContentHttp.h"
#include "DriverText.h"

#include "Automation/VeskWidgetAutomation.h"
#include "Character/MetaHumanCharacter.h"
#include "Components/PanelWidget.h"
#include "Engine/Engine.h"
#include "Engine/World.h"
#include "HAL/PlatformProcess.h"
#include "Session/MirevoSessionManage.h"
#include "Settings/ZARUSettings.h"
#include "UI/Chat/UI_ChatMain.h"
#include "VeskHTTPFunctionLibrary.h"
#include "Windows/VeskAudioDevice.h"

#include <cmath>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace ZARUDriver
{
	namespace
	{
		// How long the recognised text must stay unchanged before ListenVoice takes it as final. A
		// shorter value risks releasing the button on a partial text; a longer one delays each
		// voice step by the difference.
		constexpr double VoiceSettleSeconds = 2.5;
	}

	// Phase 0 starts the speech and later frames poll the listener, whose counters the sound
	// object's delegates change. The outcome therefore shows on a later call than the one that
	// started it, even if the voice reports back at once.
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
			// The listener outlives the step, so results left from an earlier say step would end
			// this one on its second frame if they were not cleared before the speech starts.
			SoundListener->Successes = 0;
			SoundListener->Failures.Empty();
			SoundObject->TextToSpeakAsync(Wide(Step.Args[0]), 0, 100);
			Phase = 1;
			return EStepResult::Running;
		}
		// Failure is tested before success and before the time limit, so a reported reason wins
		// over a plain timeout that falls in the same frame.
		if (SoundListener->Failures.Num() > 0)
		{
			Why = "the system voice could not speak: " + Utf8(SoundListener->Failures[0]);
			Run.Spoken.push_back(Json{{"text", Step.Args[0]}, {"spoken", false}, {"reason", Utf8(SoundListener->Failures[0])}});
			return EStepResult::Failed;
		}
		if (SoundListener->Successes > 0)
		{
			Console.Line("  the system voice said \"" + Step.Args[0] + "\" (" + Seconds(StepTime) + " s)");
			// Rounded to a tenth of a second for the report: 2.347 becomes 23.47, then 23, then
			// 2.3.
			Run.Spoken.push_back(Json{{"text", Step.Args[0]}, {"spoken", true}, {"seconds", std::round(StepTime * 10) / 10}});
			return EStepResult::Done;
		}
		if (StepTime >= Step.Seconds)
		{
			Why = "the system voice did not finish within " + Seconds(Step.Seconds) + " s";
			return EStepResult::Failed;
		}
		return EStepResult::Running;
	}

	// Starts the capture on the first frame, lets Step.Seconds pass and then stops it. Here
	// Step.Seconds is the length of the recording, not a time limit as in the other steps that use
	// it.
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
			// Captured is a member because its bytes are read many frames after this call, when
			// the capture stops.
			if (!World || !SoundObject.IsValid() || !SoundObject->StartAudioCapture(World, Captured))
			{
				Why = "the microphone capture did not start (is [Voice] bEnabled=true in Config/DefaultEngine.ini?)";
				return EStepResult::Failed;
			}
			Phase = 1;
			return EStepResult::Running;
		}
		// Half a frame is added so that the capture ends on the frame nearest to the wanted length
		// instead of the first one past it. With 3 s wanted and frames of 0.02 s, it stops once
		// StepTime reaches 2.99.
		if (StepTime + DeltaTime * 0.5 < Step.Seconds)
		{
			return EStepResult::Running;
		}
		SoundObject->StopAudioCapture(World);
		// 16000 samples a second of 2 bytes each, one channel, make 32000 bytes a second: 96000
		// bytes are 3 s.
		const double Heard = Captured.Num() / 32000.0;
		Console.Line("  captured " + std::to_string(Captured.Num()) + " bytes of the microphone (" + Seconds(Heard) + " s of 16 kHz 16-bit mono)");
		Run.Captures.push_back(Json{{"seconds", Step.Seconds}, {"bytes", Captured.Num()}});
		return EStepResult::Done;
	}

	// Both request kinds share one path: start, poll the listener's bDone, then take the result
	// and let the listener go. Why doubles as the failure flag here, so it has to arrive empty on
	// each call; text left in it would end the wait as a failure.
	FSessionDriver::EStepResult FSessionDriver::RunHttp(const FStep& Step, std::string& Why)
	{
		const bool bPut = Step.Kind == EStepKind::HttpPut;
		if (Phase == 0)
		{
			Phase = 1;
			HttpListener = NewObject<UZARUDriverHttpListener>();
			// The driver is no UObject and HttpListener is a raw pointer, so the garbage collector
			// does not see this reference. Without the root the listener could be collected while
			// the request is still running.
			HttpListener->AddToRoot();
			const bool bStarted = bPut ? UVeskHTTPFunctionLibrary::PutObjectFromString(HttpListener->Bundle(), Wide(Step.Args[0]), Wide(Step.Args[1]))
									   : UVeskHTTPFunctionLibrary::GetObjectToMemory(HttpListener->Bundle(), Wide(Step.Args[0]));
			// No return here: the non-empty Why skips the wait below and leads through the common
			// cleanup, which takes the listener out of the root set.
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
		// The results are copied out first, because nothing keeps the listener alive once it is
		// unrooted.
		const bool bConnected = HttpListener->bConnected;
		const int32 Code = HttpListener->Code;
		const std::string Body = HttpListener->Body;
		HttpListener->RemoveFromRoot();
		HttpListener = nullptr;
		if (!Why.empty())
		{
			return EStepResult::Failed;
		}
		// Codes 200 to 206 count as success. A 204 passes, while a redirect such as 302 fails and
		// is reported with its body.
		if (!bConnected || Code < 200 || Code > 206)
		{
			Why = bConnected ? "answered " + std::to_string(Code) + ": " + Body : "no connection";
			return EStepResult::Failed;
		}
		Console.Line(std::string("  ") + (bPut ? "PUT" : "GET") + " answered " + std::to_string(Code) + (bPut ? std::string() : ": \"" + Body + "\""));
		// A GET step also states the body it expects in its second argument, compared byte for
		// byte: a trailing newline is enough to fail it.
		if (!bPut && Body != Step.Args[1])
		{
			Why = "the body is \"" + Body + "\", not \"" + Step.Args[1] + "\"";
			return EStepResult::Failed;
		}
		return EStepResult::Done;
	}

	// Phase 0 waits for the form and submits it, phase 1 waits for the outcome. The time limit is
	// checked first and covers both phases together, so a slow link to the server leaves less time
	// for the sign-in; the phase picks which of the two waits the message blames.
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
			// All three conditions are polled each frame, and not meeting them is no failure: the
			// screen may not exist yet, or may still be covered by the link widget.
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
			// Counted before the click, so that a message the click itself brings up already
			// counts as new.
			const size_t MessagesBefore = Watch.Messages.size();
			if (!FVeskWidgetAutomation::Click(FVeskWidgetAutomation::FindIn(Screen, TEXT("SignInButton"))))
			{
				Why = "the sign-in button does not take the click";
				return EStepResult::Failed;
			}
			Run.LoginAccount = Step.Args[0];
			Phase = 1;
			PhaseTime = 0;
			MessagesAtClick = MessagesBefore;
			Console.Line("  signing in as " + Run.LoginAccount);
			return EStepResult::Running;
		}
		// The hall opens only after a successful sign-in; a failed one shows the form again with the reason.
		if (Watch.MapName != "LoginMap" && !Watch.MapName.empty())
		{
			Run.bLoggedIn = true;
			Console.Line("  signed in, " + Watch.MapName + " opened");
			return EStepResult::Done;
		}
		// After the click a visible login screen is read as a refusal. The map test has to come
		// first, since a successful sign-in is recognised by the new map alone.
		if (Screen && FVeskWidgetAutomation::IsShown(Screen))
		{
			// With 2 messages at the click and 3 now, the newest one is the reason. If the count
			// has not grown, the newest message is older than the sign-in and would mislead, so a
			// general text is used.
			Why = "the sign-in failed: " + (Watch.Messages.size() > MessagesAtClick ? Watch.NewestMessage() : std::string("the login screen came back"));
			return EStepResult::Failed;
		}
		return EStepResult::Running;
	}

	// Does its whole work in one frame: choose the command, type the text, click, and check that
	// the screen took the question. The answer is left to RunWaitAnswer, so a second ask fails
	// while the first is still being answered.
	FSessionDriver::EStepResult FSessionDriver::RunAsk(const FStep& Step, std::string& Why)
	{
		UUI_ChatMain* Screen = Watch.ChatScreen();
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
		UWidget* Combo = Watch.ChatListPart("CommandType");
		// A refused selection is accepted when the list already shows the wanted command; it fails
		// just when the command is neither selectable nor current.
		if (!FVeskWidgetAutomation::SelectOption(Combo, Wide(Command)) && FVeskWidgetAutomation::GetText(Combo) != Wide(Command))
		{
			Why = "the command list has no " + Quoted(Command);
			return EStepResult::Failed;
		}
		// This count is also the index of the bubble the click will add: with 4 bubbles in the
		// list, the question becomes child 4. It has to be taken before the click.
		const size_t Before = Watch.BubbleCount();
		if (!FVeskWidgetAutomation::TypeText(Watch.ChatListPart("TextInput"), Wide(Text)))
		{
			Why = "the input box does not take text";
			return EStepResult::Failed;
		}
		const size_t MessagesBefore = Watch.Messages.size();
		if (!FVeskWidgetAutomation::Click(Watch.ChatListPart("SendButton")))
		{
			Why = "the send button does not take the click";
			return EStepResult::Failed;
		}
		if (!Watch.StartQuestion(Command, Text, Before, std::string(), std::string()))
		{
			// The frame's observation ran before this step, so a message raised by the click has
			// not been collected yet. Without this call the reason would be missing from Why.
			Watch.ObserveMessages();
			Why = "the question was not sent" + (Watch.Messages.size() > MessagesBefore ? ": " + Watch.NewestMessage() : std::string());
			return EStepResult::Failed;
		}
		Console.Line("  asked " + Command + " " + Quoted(Text));
		return EStepResult::Done;
	}

	// Phase here just marks the first frame; the real progress is in Voice.Phase. The chat screen
	// is looked up again on each frame because it can disappear while the button is held.
	FSessionDriver::EStepResult FSessionDriver::RunVoice(const FStep& Step, float DeltaTime, std::string& Why)
	{
		if (!Watch.ChatScreen())
		{
			Why = "no chat screen is on screen";
			return EStepResult::Failed;
		}
		if (Phase == 0)
		{
			// The step's first frame.
			Phase = 1;
			// Starts from a clean state, or the text and times of an earlier voice step would
			// count towards releasing the button in this one.
			Voice = FVoiceState();
		}
		switch (Voice.Phase)
		{
		case EVoicePhase::Press: return PressVoice(Step, Why);
		case EVoicePhase::Listen: return ListenVoice(Step, DeltaTime, Why);
		}
		return EStepResult::Failed;
	}

	// Checks everything that can be checked before touching the button: a ready screen, a readable
	// file and a usable format. PressVoice runs until it fails or has pressed, after which
	// RunVoice goes on with ListenVoice.
	FSessionDriver::EStepResult FSessionDriver::PressVoice(const FStep& Step, std::string& Why)
	{
		if (!Watch.ChatScreen()->IsReadyToSend())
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
		// Format tag 1 is uncompressed PCM. The empty test comes first, so a file without data is
		// not handed to the parser.
		if (Data.empty() || !FVeskWaveData::Parse(Bytes, Wave) || Wave.FormatTag != 1 || Wave.BitsPerSample != 16)
		{
			Why = Step.Args[0] + " is not a 16-bit PCM WAV file";
			return EStepResult::Failed;
		}
		// The copy has to be in place before the press, because the microphone reads the file when
		// it opens. An error from creating the directory is not tested by itself; it shows up as a
		// failed copy.
		const std::string Mic = MicrophoneFile(Run.ProjectDir);
		std::error_code Error;
		fs::create_directories(fs::path(Mic).parent_path(), Error);
		fs::copy_file(Step.Args[0], Mic, fs::copy_options::overwrite_existing, Error);
		if (Error)
		{
			Why = "cannot copy " + Step.Args[0] + " to the microphone file: " + Error.message();
			return EStepResult::Failed;
		}
		Voice.Seconds = Wave.GetSeconds();
		// Kept until the release, where StartQuestion needs it to find the bubble the spoken
		// question added.
		Voice.BubblesBefore = Watch.BubbleCount();
		if (!FVeskWidgetAutomation::Press(Watch.ChatListPart("VoiceButton")))
		{
			Why = "the voice button does not take the press";
			return EStepResult::Failed;
		}
		Console.Line("  holding the voice button, the microphone plays " + Step.Args[0] + " (" + Seconds(Voice.Seconds) + " s)");
		Voice.Phase = EVoicePhase::Listen;
		return EStepResult::Running;
	}

	// Polls the input box each frame while the button is held. Listened counts from the press and
	// Stable from the last change of the text; both must be long enough, and the text must not be
	// empty, before the button is released.
	FSessionDriver::EStepResult FSessionDriver::ListenVoice(const FStep& Step, float DeltaTime, std::string& Why)
	{
		Voice.Listened += DeltaTime;
		const std::string Text = Utf8(FVeskWidgetAutomation::GetText(Watch.ChatListPart("TextInput")));
		if (Text != Voice.Text)
		{
			Voice.Text = Text;
			Voice.Stable = 0;
			if (!Text.empty())
			{
				Console.Line("  recognised so far: " + Quoted(Text));
			}
		}
		else
		{
			Voice.Stable += DeltaTime;
		}
		// Released once the file has played and the recognised text has not
		// changed for a while: the recogniser's final text comes after the
		// silence that ends the sentence, later on a busy machine.
		const bool bHeard = Voice.Listened >= Voice.Seconds + 1.0 && !Voice.Text.empty() && Voice.Stable >= VoiceSettleSeconds;
		// A 3 s WAV can be released after 4 s at the earliest. If the text last changed at 2.8 s
		// it has to stand until 5.3 s, and the release waits for that. When the time limit runs
		// out first, the step still goes on with whatever text there is.
		if (!bHeard && StepTime < Step.Seconds)
		{
			return EStepResult::Running;
		}
		// Read while the button is still down, so it is the command in force before the release
		// can send the question.
		const std::string Command = Utf8(FVeskWidgetAutomation::GetText(Watch.ChatListPart("CommandType")));
		// The release comes before the empty-text test, so a step that heard nothing does not
		// leave the button held for the steps after it.
		if (!FVeskWidgetAutomation::Release(Watch.ChatListPart("VoiceButton")))
		{
			Why = "the voice button does not take the release";
			return EStepResult::Failed;
		}
		if (Voice.Text.empty())
		{
			Why = "nothing was recognised within " + Seconds(Step.Seconds) + " s";
			return EStepResult::Failed;
		}
		if (!Watch.StartQuestion(Command, Voice.Text, Voice.BubblesBefore, Step.Args[0], Voice.Text))
		{
			Why = "the recognised text " + Quoted(Voice.Text) + " was not sent as a question";
			return EStepResult::Failed;
		}
		Console.Line("  released: asked " + Command + " " + Quoted(Voice.Text));
		return EStepResult::Done;
	}

	// Looks at the last question asked and passes through three waits in turn: the screen, the
	// pictures, the spoken sentences. Why is filled even while Running, naming the current wait.
	// There is no time limit in here, so ending a wait that lasts too long is up to the caller.
	FSessionDriver::EStepResult FSessionDriver::RunWaitAnswer(std::string& Why)
	{
		UUI_ChatMain* Screen = Watch.ChatScreen();
		if (!Screen)
		{
			Why = "no chat screen is on screen";
			return EStepResult::Failed;
		}
		if (Watch.Questions.empty())
		{
			Why = "no question was asked";
			return EStepResult::Failed;
		}
		FQuestion& Question = Watch.Questions.back();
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
		// With speaking turned off, or without settings, the sentences are not waited for and the
		// text and pictures alone complete the answer.
		if (Settings && Settings->bPlaySpeaking && !Watch.SentencesSettled())
		{
			Why = "sentences are still being spoken";
			return EStepResult::Running;
		}
		// One last look picks up text that arrived since the frame's observation. It has to
		// precede bFinished, because ObserveAnswer ignores a finished question.
		Watch.ObserveAnswer();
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

	// Removes the chat screen and then waits for its local server to end by itself; the step
	// passes when the exit code is 0. Like RunWaitAnswer it has no time limit of its own.
	FSessionDriver::EStepResult FSessionDriver::RunClose(std::string& Why)
	{
		if (Phase == 0)
		{
			UUI_ChatMain* Screen = Watch.ChatScreen();
			if (!Screen)
			{
				Why = "no chat screen is on screen";
				return EStepResult::Failed;
			}
			const TSharedPtr<FMirevoSessionManage> Manage = Screen->GetSessionManage();
			// The process handle and id are copied before the screen goes, since the session
			// manager they come from may go with it.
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
		// False means the process has not ended yet, so Code is meaningful only below this test.
		if (!FPlatformProcess::GetProcReturnCode(Server->Process, &Code))
		{
			return EStepResult::Running;
		}
		// Recorded before the code is judged, so the report holds it for a failed step too.
		Run.bServerExitKnown = true;
		Run.ServerExitCode = Code;
		Console.Line("  the local server (process " + std::to_string(Server->ProcessId) + ") ended with code " + std::to_string(Code));
		if (Code != 0)
		{
			Why = "the local server ended with code " + std::to_string(Code);
			return EStepResult::Failed;
		}
		return EStepResult::Done;
	}
}
