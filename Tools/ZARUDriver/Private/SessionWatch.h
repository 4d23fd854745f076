// What the driver sees of the running client, once per frame: the map that
// is open, the messages on screen, the local server's sentences as they are
// answered and played, the face curves while each one plays, and the answer
// bubble as it grows. Steps read it; the report is made from it.
#pragma once

#include "DriverConsole.h"
#include "FaceTrack.h"

#include "CoreMinimal.h"
#include "HAL/PlatformProcess.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class UUI_ChatMain;
class UUI_Chat;
class UWidget;
struct FMirevoSession;

namespace ZARUDriver
{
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
		// The face curves frame by frame, the WAV's loudness, and what they show of lip sync.
		FFaceTrack Face;
		FLoudness Loudness;
		FLipSync LipSync;
	};

	// Loudness windows of the face summary and the picture: a frame of 60 Hz.
	constexpr double LoudnessStep = 1.0 / 60.0;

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

	// A local server process the driver looks after.
	struct FServerWatch
	{
		FProcHandle Process;
		uint32 ProcessId = 0;
	};

	class FSessionWatch
	{
	public:
		explicit FSessionWatch(FConsole& InConsole) : Console(InConsole) {}

		void Observe(float DeltaTime);
		void ObserveMessages();
		void ObserveAnswer();

		UUI_ChatMain* ChatScreen() const;
		// Widgets of the chat screen's list by name; null when not on screen.
		UWidget* ChatListPart(const char* Name) const;
		size_t BubbleCount() const;
		std::string NewestMessage() const;
		// Every sentence spoken and the face at rest.
		bool SentencesSettled() const;
		// A sent question (question bubble added, the screen busy), or false.
		bool StartQuestion(const std::string& Command, const std::string& Text, size_t BubblesBefore, const std::string& Voice, const std::string& Recognised);

		std::string MapName;
		std::vector<std::string> Messages;
		std::map<int, FSentence> Sentences;
		std::vector<int> PlayOrder;
		std::vector<FQuestion> Questions;
		// The newest server the chat screen started, looked after at the end.
		std::unique_ptr<FServerWatch> LastServer;

	private:
		void ObserveMap();
		void ObserveSessions();
		void ObserveFace(float DeltaTime);
		void OnSentenceStarted(const FMirevoSession& Session);
		void FinishSentence(FSentence& Sentence);
		FSentence& SentenceAt(int Index);

		FConsole& Console;
		std::set<const void*> SeenMessages;
		const void* BoundManage = nullptr;
		int Playing = -1;
	};
}
