// The driver's steps for the tutorial video player: one script step kind,
// "tutoria <what> [words]", run against the player on the tutorial map
// through the widget automation API, printing what the player shows.
//
//   tutoria open [bound]              the tutorial map; done when the player is on screen
//   tutoria video <file|url> [bound]  opens a video file (relative to the project's
//                                     content folder, or absolute) or a URL; done when open
//   tutoria play | pause              the play/pause button, when the state differs
//   tutoria seek <seconds>            drags the progress slider there and lets go
//   tutoria speed <item>              picks a speed ("1.5x")
//   tutoria volume <0..1>             moves the volume slider
//   tutoria mute on|off               the mute box
//   tutoria next | previous           the playlist buttons; done when the entry is open
//   tutoria comments <json-file>      loads comments ({"datas": [...]}) into the overlay
//   tutoria comments-shown on|off     the comment toggle
//   tutoria comment <text>            types and submits a comment; the driver takes it
//                                     and gives it back to the overlay, as a host would
//   tutoria watch <seconds>           lets the video run, printing for each second of
//                                     play position and whenever the comments on screen
//                                     change: the time text, the playlist entry, the
//                                     play state and the comments on screen by lane
#pragma once

#include "TutoriaScript.h"

#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

class UUI_TutoriaSystem;

namespace ZARUDriver
{
	class FConsole;

	class FTutoriaSteps
	{
	public:
		enum class EResult
		{
			Running,
			Done,
			Failed,
		};

		explicit FTutoriaSteps(FConsole& InConsole) : Console(InConsole) {}

		// One frame of a tutoria step; StepTime counts from the step's start, Phase starts at 0.
		EResult Run(const FStep& Step, double StepTime, float DeltaTime, int& Phase, std::string& Why);
		nlohmann::json Report() const;

	private:
		UUI_TutoriaSystem* Player() const;
		EResult RunOpen(const FStep& Step, double StepTime, int& Phase, std::string& Why);
		EResult RunVideo(const FStep& Step, double StepTime, int& Phase, std::string& Why);
		EResult RunWatch(const FStep& Step, double StepTime, float DeltaTime);
		// The player's state as a user reads it.
		std::string Status() const;
		void PrintStatus();

		FConsole& Console;
		const void* BoundPlayer = nullptr;
		int NextCommentId = 1000000;
		std::string LastStatus;
		int64_t LastSecond = -1;
		std::string LastComments;
		std::vector<std::string> Lines;
		std::vector<nlohmann::json> Submitted;
	};
}
