// Runs a session script against the client in the same process: one step at
// a time from the engine's core ticker (once per frame), through the widget
// automation API and by reading the world, and tells what happens as a user
// would want to read it (the answer as it streams, each sentence as it starts
// to play with the peak of the face curves, where the result files are). The
// same facts go into a JSON report for tests.
//
// The steps are here and in SessionSteps.cpp; what they see of the client is
// FSessionWatch (SessionWatch.h), the report is SessionReport.h.
#pragma once

#include "DriverConsole.h"
#include "DriverScript.h"
#include "DriverSoundListener.h"
#include "SessionReport.h"
#include "SessionWatch.h"
#include "VendorSteps.h"
#include "UObject/StrongObjectPtr.h"
#include "VeskChatGPTHandleSoundObject.h"
#include "Delegates/Delegate.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <string>

class UZARUDriverHttpListener;

namespace ZARUDriver
{
	class FSessionDriver
	{
	public:
		FSessionDriver(FScript InScript, std::string InScriptPath, std::string InReportPath, FILE* Out);
		~FSessionDriver();

		// Hooks the driver into the core ticker; call before the engine loop runs.
		void Install();
		// One frame: observes the world, then runs (a part of) the current step.
		void Tick(float DeltaTime);
		// After the engine loop ended: the files, the report, the program's exit code.
		int Finish(int EngineExitCode);

		// The microphone file the voice steps copy their WAV into.
		static std::string MicrophoneFile(const std::string& ProjectDir);

	private:
		enum class EStepResult
		{
			Running,
			Done,
			Failed,
		};

		// The voice step: press the button with the WAV in the microphone,
		// then listen until the recognised text has settled and release.
		enum class EVoicePhase
		{
			Press,
			Listen,
		};

		struct FVoiceState
		{
			EVoicePhase Phase = EVoicePhase::Press;
			// The WAV's length, the last text in the input box and since when it stood.
			double Seconds = 0;
			double Listened = 0;
			std::string Text;
			double Stable = 0;
			size_t BubblesBefore = 0;
		};

		EStepResult RunStep(const FStep& Step, float DeltaTime, std::string& Why);
		EStepResult RunLogin(const FStep& Step, std::string& Why);
		EStepResult RunAsk(const FStep& Step, std::string& Why);
		EStepResult RunVoice(const FStep& Step, float DeltaTime, std::string& Why);
		EStepResult PressVoice(const FStep& Step, std::string& Why);
		EStepResult ListenVoice(const FStep& Step, float DeltaTime, std::string& Why);
		// http-put and http-get, as content makes them through the Blueprint library.
		EStepResult RunHttp(const FStep& Step, std::string& Why);
		EStepResult RunWaitAnswer(std::string& Why);
		EStepResult RunClose(std::string& Why);
		EStepResult RunSay(const FStep& Step, std::string& Why);
		EStepResult RunCapture(const FStep& Step, float DeltaTime, std::string& Why);
		void EndRun(int Code, const std::string& Why);
		std::string StepText(const FStep& Step) const;

		FScript Script;
		std::string ReportPath;
		FConsole Console;
		FSessionWatch Watch;
		FRunRecord Run;

		size_t Current = 0;
		bool bStepStarted = false;
		double StepTime = 0;
		int Phase = 0;
		double PhaseTime = 0;
		std::string StepNote;
		bool bEnded = false;

		FDelegateHandle WriteFailureHandle;
		size_t MessagesAtClick = 0;
		FVoiceState Voice;

		// The say and capture steps: content's sound object, its listener, what it captured.
		TStrongObjectPtr<UChatGPTHandleSoundObject> SoundObject;
		TStrongObjectPtr<UDriverSoundListener> SoundListener;
		TArray<uint8> Captured;

		// The close step: the server's process, kept past the screen's end.
		std::unique_ptr<FServerWatch> Server;
		// The tutorial player's steps.
		std::unique_ptr<class FTutoriaSteps> Tutoria;
		// The listener of the HTTP step that runs (rooted while it waits).
		UZARUDriverHttpListener* HttpListener = nullptr;

		// The vendor steps, made at the first one.
		std::unique_ptr<FVendorSteps> Vendor;
	};
}
