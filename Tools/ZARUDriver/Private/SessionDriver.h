// Runs a session script against the client in the same process: one step at
// a time from the engine's core ticker (once per frame), through the widget
// automation API and by reading the world, and tells what happens as a user
// would want to read it (the answer as it streams, each sentence as it starts
// to play with the peak of the face curves, where the result files are). The
// same facts go into a JSON report for tests.
#pragma once

#include "DriverScript.h"
#include "VendorSteps.h"
#include "DriverSoundListener.h"
#include "UObject/StrongObjectPtr.h"
#include "VeskChatGPTHandleSoundObject.h"
#include "Delegates/Delegate.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class UUI_ChatMain;
class UZARUDriverHttpListener;
class UUI_Chat;
class UWidget;
class FMirevoSessionManage;
struct FMirevoSession;

namespace ZARUDriver
{
	// What a user reads: plain lines, and the answer that grows on one line.
	class FConsole
	{
	public:
		explicit FConsole(FILE* InOut) : Out(InOut) {}
		void Line(const std::string& Text);
		// Appends to the open answer line, opening it with Lead when needed.
		void Stream(const std::string& Lead, const std::string& Piece);
		void EndStream();

	private:
		FILE* Out;
		bool bStreamOpen = false;
	};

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

		struct FSentence
		{
			int Index = 0;
			std::string Text;
			std::string Wav;
			std::string Json;
			bool bAnswered = false;
			bool bStarted = false;
			bool bFinished = false;
			bool bDropped = false;
			bool bSeenPlaying = false;
			const void* Animation = nullptr;
			double PlaySeconds = 0;
			// Lowest and highest value of each face curve while the sentence played.
			std::map<std::string, std::pair<float, float>> CurveRanges;
			// The curve that moved most, its peak and how far it moved.
			std::string PeakCurve;
			float PeakValue = 0;
			float PeakRange = 0;
			int PlayPosition = -1;
		};

		struct FQuestion
		{
			std::string Command;
			std::string Text;
			std::string Voice;
			std::string Recognised;
			const UUI_Chat* QuestionBubble = nullptr;
			std::string Shown;
			std::vector<std::string> Pieces;
			std::vector<std::string> Extra;
			int Pictures = 0;
			bool bFinished = false;
		};

		EStepResult RunStep(const FStep& Step, float DeltaTime, std::string& Why);
		EStepResult RunLogin(const FStep& Step, std::string& Why);
		EStepResult RunAsk(const FStep& Step, std::string& Why);
		EStepResult RunVoice(const FStep& Step, float DeltaTime, std::string& Why);
		// http-put and http-get, as content makes them through the Blueprint library.
		EStepResult RunHttp(const FStep& Step, std::string& Why);
		EStepResult RunWaitAnswer(std::string& Why);
		EStepResult RunClose(std::string& Why);
		EStepResult RunSay(const FStep& Step, std::string& Why);
		EStepResult RunCapture(const FStep& Step, float DeltaTime, std::string& Why);
		void EndRun(int Code, const std::string& Why);

		void Observe(float DeltaTime);
		void ObserveMap();
		void ObserveMessages();
		void ObserveSessions();
		void ObserveFace(float DeltaTime);
		void ObserveAnswer();
		void OnSentenceStarted(const FMirevoSession& Session);
		void FinishSentence(FSentence& Sentence);
		FSentence& SentenceAt(int Index);

		UUI_ChatMain* ChatScreen() const;
		// Widgets of the chat screen's list by name; null when not on screen.
		UWidget* ChatListPart(const char* Name) const;
		bool SentencesSettled() const;
		std::string NewestMessage() const;
		// A sent question (question bubble added, the screen busy), or false.
		bool StartQuestion(const std::string& Command, const std::string& Text, size_t BubblesBefore, const std::string& Voice, const std::string& Recognised);
		size_t BubbleCount() const;
		std::string StepText(const FStep& Step) const;
		nlohmann::json BuildReport() const;

		FScript Script;
		std::string ScriptPath;
		std::string ReportPath;
		FConsole Console;
		std::string ProjectDir;

		size_t Current = 0;
		bool bStepStarted = false;
		double StepTime = 0;
		int Phase = 0;
		double PhaseTime = 0;
		std::string StepNote;
		bool bEnded = false;
		int ExitCode = 1;
		std::string FailReason;
		int FailLine = 0;
		std::vector<nlohmann::json> StepRecords;

		std::string MapName;
		std::set<const void*> SeenMessages;
		std::vector<std::string> Messages;
		// Files the client reported it could not write: {what, path}.
		std::vector<nlohmann::json> WriteFailures;
		FDelegateHandle WriteFailureHandle;
		std::string LoginAccount;
		size_t MessagesAtClick = 0;
		bool bLoggedIn = false;
		const void* BoundManage = nullptr;
		std::map<int, FSentence> Sentences;
		std::vector<int> PlayOrder;
		int Playing = -1;
		std::vector<FQuestion> Questions;

		// The voice step: the WAV's length, the last text in the input box and since when.
		double VoiceSeconds = 0;
		std::string VoiceText;
		double VoiceStable = 0;
		size_t VoiceBubbles = 0;

		// The say and capture steps: content's sound object, its listener, what it heard and captured.
		TStrongObjectPtr<UChatGPTHandleSoundObject> SoundObject;
		TStrongObjectPtr<UDriverSoundListener> SoundListener;
		TArray<uint8> Captured;
		std::vector<nlohmann::json> Spoken;
		std::vector<nlohmann::json> Captures;

		// The close step: the server's process, kept past the screen's end.
		struct FServerWatch;
		std::unique_ptr<FServerWatch> Server;
		// The newest server the chat screen started, looked after at the end.
		std::unique_ptr<FServerWatch> LastServer;
		// The tutorial player's steps.
		std::unique_ptr<class FTutoriaSteps> Tutoria;
		bool bServerKilled = false;
		bool bServerExitKnown = false;
		// The listener of the HTTP step that runs (rooted while it waits).
		UZARUDriverHttpListener* HttpListener = nullptr;
		int ServerExitCode = -1;

		// The vendor steps, made at the first one.
		std::unique_ptr<FVendorSteps> Vendor;
	};
}
