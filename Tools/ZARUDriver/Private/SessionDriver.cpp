/*
 * Runs the parsed script one step at a time from the engine's ticker. Install registers the tick
 * before the engine starts; each frame Tick calls RunStep for the current step, which answers
 * Running, Done or Failed, and moves on or ends the run. EndRun only stores the outcome and asks
 * the engine to exit. Once the engine loop has returned, Finish settles the exit code, ends a
 * server still running, and writes the face picture and the report. Run gathers the results along
 * the way, while Watch holds what was seen of the client.
 */
#include "SessionDriver.h"
#include "DriverText.h"
#include "TutoriaSteps.h"

#include "Automation/VeskWidgetAutomation.h"
#include "Character/MetaHumanCharacter.h"
#include "Containers/Ticker.h"
#include "Game/ZARUWriteFailure.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "HotUpdateWatch.h"
#include "Misc/Paths.h"
#include "Settings/ZARUSettings.h"
#include "UI/Chat/UI_ChatMain.h"
#include "VeskHTTPFunctionLibrary.h"

IMPLEMENT_VESK_CLASS(UDriverSoundListener, "/Script/ZARUDriver")
{
	VESK_FUNCTION(HandleSuccess);
	VESK_FUNCTION(HandleFailure);
}

#include <cmath>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace ZARUDriver
{
	FSessionDriver::FSessionDriver(FScript InScript, std::string InScriptPath, std::string InReportPath, FILE* Out)
		: Script(std::move(InScript)), ReportPath(std::move(InReportPath)), Console(Out), Watch(Console)
	{
		Run.ScriptPath = std::move(InScriptPath);
		for (const FStep& Step : Script.Steps)
		{
			// Records stand at the same index as their steps, so Tick reaches them through
			// Current. Steps after a failure keep "not run" in the report.
			Run.StepRecords.push_back(Json{{"line", Step.Line}, {"step", StepText(Step)}, {"result", "not run"}});
		}
		Tutoria = std::make_unique<FTutoriaSteps>(Console);
	}

	FSessionDriver::~FSessionDriver()
	{
		// The handler captured this, so it must be gone before the driver is.
		ZARUWriteFailure::OnWriteFailed().Remove(WriteFailureHandle);
	}

	// Static, because main needs the path for the environment before a driver exists.
	std::string FSessionDriver::MicrophoneFile(const std::string& InProjectDir)
	{
		return (fs::path(InProjectDir) / "Saved" / "ZARUDriver" / "Microphone.wav").string();
	}

	void FSessionDriver::Install()
	{
		// A file the client could not write fails the run, even when every step passed.
		WriteFailureHandle = ZARUWriteFailure::OnWriteFailed().AddLambda([this](const FString& What, const FString& Path) {
			Run.WriteFailures.push_back(Json{{"what", Utf8(What)}, {"path", Utf8(Path)}});
			Console.Line("  not saved: " + Utf8(What) + " (" + Utf8(Path) + ")");
		});
		FTSTicker::GetCoreTicker().AddTicker(FTickerDelegate::CreateLambda([this](float DeltaTime) {
			Tick(DeltaTime);
			// True keeps the ticker calling. The lambda holds this, so the driver must outlive the
			// engine loop.
			return true;
		}));
	}

	std::string FSessionDriver::StepText(const FStep& Step) const
	{
		// The password is never printed nor reported.
		if (Step.Kind == EStepKind::Login && Step.Args.size() == 2)
		{
			// The step record, the console line and the failure reason all take their text from
			// here, so the masking is done in one place. The fixed row of stars does not show the
			// password's length.
			return std::string("login ") + Step.Args[0] + " ********";
		}
		return Step.Source;
	}

	void FSessionDriver::Tick(float DeltaTime)
	{
		// Filled on the first frame; Finish does the same for a run that never ticked.
		if (Run.ProjectDir.empty())
		{
			Run.ProjectDir = Utf8(FPaths::ConvertRelativePathToFull(FPaths::ProjectDir()));
		}
		// This and the HTTP tick stand before the bEnded test, so both go on while the engine is
		// shutting down.
		Watch.Observe(DeltaTime);
		// Content ticks the HTTP request library every frame.
		UVeskHTTPFunctionLibrary::Tick(DeltaTime);
		if (bEnded)
		{
			return;
		}
		// A script without a quit step ends here, one frame after its last step; an empty script
		// ends here on the first frame.
		if (Current >= Script.Steps.size())
		{
			EndRun(0, std::string());
			return;
		}
		const FStep& Step = Script.Steps[Current];
		if (!bStepStarted)
		{
			// The starting frame adds no time, so a step is first run with StepTime 0. Phase also
			// goes back to 0, which steps use to recognise their start.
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
		// Rounded to tenths of a second: 1.26 becomes 1.3.
		Run.StepRecords[Current]["seconds"] = std::round(StepTime * 10) / 10;
		if (!StepNote.empty())
		{
			Run.StepRecords[Current]["note"] = StepNote;
		}
		if (Result == EStepResult::Failed)
		{
			Run.StepRecords[Current]["result"] = "failed";
			Run.StepRecords[Current]["reason"] = Why;
			Run.FailLine = Step.Line;
			EndRun(1, "line " + std::to_string(Step.Line) + " (" + StepText(Step) + "): " + Why);
			return;
		}
		Run.StepRecords[Current]["result"] = "done";
		++Current;
		bStepStarted = false;
		// Quit ends the run at once, even if more steps follow it.
		if (Step.Kind == EStepKind::Quit)
		{
			EndRun(0, std::string());
		}
	}

	void FSessionDriver::EndRun(int Code, const std::string& Why)
	{
		// Finish reads this flag to tell a run that reached its own end from a client that stopped
		// early.
		bEnded = true;
		Run.ExitCode = Code;
		Run.FailReason = Why;
		if (Code != 0)
		{
			Console.EndStream();
			std::fprintf(stderr, "ZARUDriver: %s\n", Why.c_str());
			std::fflush(stderr);
		}
		// False asks for an orderly exit: the engine loop must still return to main so that Finish
		// can write the report.
		FPlatformMisc::RequestExitWithStatus(false, (uint8)Code);
	}

	// Called every frame until the step stops answering Running, so the cases must not block. The
	// waiting cases test for success before the time limit, so a condition met on the last frame
	// still passes. A failing case puts its reason in Why.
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
			// Half a frame is added so the wait ends on the frame nearest its length. For 1 s with
			// frames of 0.1 s, 0.94 goes on (0.99) and 0.96 is enough (1.01).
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
			UUI_ChatMain* Screen = Watch.ChatScreen();
			// Ready means the overlay exists and is hidden; a screen without one goes on waiting.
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
				// What RunWaitAnswer left in Why while still running becomes the detail of the
				// timeout message.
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
			// The cast carries the number over, so the results of both enums must keep the same
			// values. The Vendor case below maps them by name instead.
			return static_cast<EStepResult>(Tutoria->Run(Step, StepTime, DeltaTime, Phase, Why));
		case EStepKind::Vendor:
		{
			// Made at the first vendor step and kept for later ones; without any, Finish puts an
			// empty array in the report.
			if (!Vendor)
			{
				Vendor = std::make_unique<FVendorSteps>([this](const std::string& Text) { Console.Line(Text); });
			}
			// Phase 0 is the step's first frame: its request goes out then.
			const bool bFirstFrame = Phase == 0;
			// Stays 1 until Tick starts the next step, so only one call sees bFirstFrame true.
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

	// Call it after the engine loop has returned. The order matters: the outcome, the server and
	// the picture are settled first, because the report is built from Run.
	int FSessionDriver::Finish(int EngineExitCode)
	{
		if (!bEnded)
		{
			Run.ExitCode = 1;
			// An engine error before the first step began means the client never started; anything
			// else is an early end.
			Run.FailReason = EngineExitCode != 0 && Current == 0 && !bStepStarted ? "the client did not start" : "the client ended before the script did";
			if (Current < Script.Steps.size())
			{
				Run.FailLine = Script.Steps[Current].Line;
			}
			std::fprintf(stderr, "ZARUDriver: %s\n", Run.FailReason.c_str());
		}
		if (Run.ProjectDir.empty())
		{
			Run.ProjectDir = Utf8(FPaths::ConvertRelativePathToFull(FPaths::ProjectDir()));
		}
		// Failed saves only turn a passing run into a failure; a run that failed already keeps its
		// own reason.
		if (!Run.WriteFailures.empty() && Run.ExitCode == 0)
		{
			Run.ExitCode = 1;
			Run.FailReason = std::to_string(Run.WriteFailures.size()) + " file(s) could not be written, the first " + Run.WriteFailures[0]["what"].get<std::string>() + " at " + Run.WriteFailures[0]["path"].get<std::string>();
			std::fprintf(stderr, "ZARUDriver: %s\n", Run.FailReason.c_str());
		}
		Console.EndStream();
		// The screen's end closes the local link, which ends the server; one that
		// never linked would stay, so it is ended here.
		if (Watch.LastServer && Watch.LastServer->Process.IsValid())
		{
			// Up to 50 sleeps of 0.1 s give the server about 5 seconds to end by itself.
			for (int i = 0; i < 50 && FPlatformProcess::IsProcRunning(Watch.LastServer->Process); ++i)
			{
				FPlatformProcess::Sleep(0.1f);
			}
			if (FPlatformProcess::IsProcRunning(Watch.LastServer->Process))
			{
				Run.bServerKilled = true;
				FPlatformProcess::TerminateProc(Watch.LastServer->Process);
				// Waits until the process is really gone before going on.
				FPlatformProcess::WaitForProc(Watch.LastServer->Process);
			}
		}
		// The picture of the face following the voice, beside the report.
		if (const std::vector<FPlotSentence> Plot = PlotSentences(Watch); !Plot.empty())
		{
			// The picture takes the report's name: session.json gives session-face.png in the same
			// folder.
			const fs::path Picture = ReportPath.empty() ? fs::path(Run.ProjectDir) / "Saved" / "ZARUDriver" / "session-face.png"
														: fs::path(ReportPath).parent_path() / (fs::path(ReportPath).stem().string() + "-face.png");
			std::error_code Error;
			fs::create_directories(Picture.parent_path(), Error);
			std::string Why;
			if (WriteFacePlot(Picture.string(), Plot, Why))
			{
				Run.FacePicture = Picture.string();
			}
			else
			{
				// A missing picture is only reported; the exit code stays as it is.
				std::fprintf(stderr, "ZARUDriver: %s\n", Why.c_str());
			}
		}
		const Json Report = BuildReport(Run, Watch, Tutoria->Report(), Vendor ? Vendor->Report() : Json::array());
		PrintFiles(Console, Report);
		if (!ReportPath.empty())
		{
			std::ofstream Out(ReportPath, std::ios::trunc);
			Out << Report.dump(2) << "\n";
			// One test covers opening and writing, as a stream that failed to open stays failed.
			if (!Out)
			{
				std::fprintf(stderr, "ZARUDriver: cannot write the report %s\n", ReportPath.c_str());
				// Returns 1 even for a passed session, without printing the closing line.
				return 1;
			}
			Console.Line("  report: " + ReportPath);
		}
		Console.Line(Run.ExitCode == 0 ? "== Session passed" : "== Session failed: " + Run.FailReason);
		return Run.ExitCode;
	}
}
