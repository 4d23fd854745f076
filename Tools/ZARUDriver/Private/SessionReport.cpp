/*
 * Turns the facts gathered during a run into one JSON object and serves two readers of them, the
 * printed file list and the plot of the face. BuildReport copies from the run record and the
 * watch, and also asks the audio device and the disk directly, so sounds and files that come later
 * are absent from it. PrintFiles works from that JSON alone and depends on its key names and
 * types. PlotSentences goes back to the watch, because the report holds just the number of face
 * frames, not the frames.
 */
#include "SessionReport.h"
#include "DriverText.h"

#include "Windows/VeskAudioDevice.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace ZARUDriver
{
	namespace
	{
		// A path that is missing or is no directory gives an empty list, so callers need not check
		// first. The result is sorted because directory iteration has no defined order, and two
		// runs could otherwise list the same files differently.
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
	}

	Json CurveRecord(const FCurveSummary& Curve)
	{
		return Json{{"curve", Curve.Name}, {"peak", Curve.Peak}, {"moved", Curve.Moved()}, {"follows_loudness", Curve.FollowsLoudness}};
	}

	Json BuildReport(const FRunRecord& Run, const FSessionWatch& Watch, const Json& Tutoria, const Json& Vendor)
	{
		Json Report;
		Report["script"] = Run.ScriptPath;
		Report["exit_code"] = Run.ExitCode;
		// The exit code alone decides the result; a failure reason is reported beside it and does
		// not change it.
		Report["result"] = Run.ExitCode == 0 ? "passed" : "failed";
		if (!Run.FailReason.empty())
		{
			Report["failure"] = Json{{"line", Run.FailLine}, {"reason", Run.FailReason}};
		}
		Report["steps"] = Run.StepRecords;
		Report["tutoria"] = Tutoria;
		Report["login"] = Json{{"account", Run.LoginAccount}, {"succeeded", Run.bLoggedIn}};
		Report["messages"] = Watch.Messages;
		Report["write_failures"] = Run.WriteFailures;

		Json QuestionList = Json::array();
		for (const FQuestion& Question : Watch.Questions)
		{
			Json Entry{{"command", Question.Command}, {"text", Question.Text}, {"pieces", Question.Pieces}, {"answer", Question.Shown},
				{"pictures", Question.Pictures}, {"more_answers", Question.Extra}, {"finished", Question.bFinished}};
			// A typed question has an empty Voice and its record gets neither key, so a reader has
			// to test for them.
			if (!Question.Voice.empty())
			{
				Entry["voice"] = Question.Voice;
				Entry["recognised"] = Question.Recognised;
			}
			QuestionList.push_back(Entry);
		}
		Report["questions"] = QuestionList;

		Json SentenceList = Json::array();
		for (const auto& [Index, Sentence] : Watch.Sentences)
		{
			Json Entry{{"index", Index}, {"text", Sentence.Text}, {"wav", Sentence.Wav}, {"json", Sentence.Json}, {"answered", Sentence.bAnswered},
				{"started", Sentence.bStarted}, {"dropped", Sentence.bDropped}, {"play_position", Sentence.PlayPosition}, {"play_seconds", Sentence.PlaySeconds}};
			// PeakCurve is filled when a finished sentence has a curve that moved. Null tells
			// "nothing moved" from a peak that happens to be 0.
			Entry["face_peak"] = Sentence.PeakCurve.empty() ? Json(nullptr) : Json{{"curve", Sentence.PeakCurve}, {"value", Sentence.PeakValue}, {"moved", Sentence.PeakRange}};
			Json LipSync = Json::object();
			if (Sentence.LipSync.bHasJaw)
			{
				LipSync["jaw"] = CurveRecord(Sentence.LipSync.Jaw);
			}
			if (Sentence.LipSync.bHasMouth)
			{
				LipSync["mouth"] = CurveRecord(Sentence.LipSync.Mouth);
			}
			LipSync["loudness_seconds"] = Sentence.Loudness.Seconds();
			LipSync["face_frames"] = Sentence.Face.Times().size();
			Entry["lip_sync"] = LipSync;
			SentenceList.push_back(Entry);
		}
		Report["sentences"] = SentenceList;
		Report["play_order"] = Watch.PlayOrder;
		Report["vendor"] = Vendor;

		Json Played = Json::array();
		for (const FVeskPlayedSound& Sound : FVeskAudioDevice::GetPlayed())
		{
			Played.push_back(Json{{"path", Utf8(Sound.Path)}, {"seconds", Sound.Seconds}, {"completed", Sound.bCompleted}});
		}
		Report["audio_device"] = FVeskAudioDevice::IsPlayingOnNullDevice() ? "null" : "alsa";
		// Set when ALSA was asked for but had no device.
		const FString AudioFallback = FVeskAudioDevice::GetFallbackReason();
		Report["audio_fallback"] = AudioFallback.IsEmpty() ? Json(nullptr) : Json(Utf8(AudioFallback));
		Report["system_voice"] = Run.Spoken;
		Report["captures"] = Run.Captures;
		Report["played_sounds"] = Played;

		const fs::path SaveGames = fs::path(Run.ProjectDir) / "Saved" / "SaveGames";
		Report["slot_files"] = FilesIn(SaveGames, false);
		Report["picture_files"] = FilesIn(SaveGames / "Textures", true);
		// Null marks an exit that was not observed, so the field's default of -1 cannot be
		// mistaken for a real exit code.
		Report["local_server_exit_code"] = Run.bServerExitKnown ? Json(Run.ServerExitCode) : Json(nullptr);
		Report["local_server_ended_by_driver"] = Run.bServerKilled;
		// A process id of 0 means the watch saw no local server during the run.
		Report["local_server_pid"] = Watch.LastServer ? (int64_t)Watch.LastServer->ProcessId : 0;
		Report["face_picture"] = Run.FacePicture.empty() ? Json(nullptr) : Json(Run.FacePicture);
		Report["log_file"] = (fs::path(Run.ProjectDir) / "Saved" / "Logs").string();
		return Report;
	}

	std::vector<FPlotSentence> PlotSentences(const FSessionWatch& Watch)
	{
		std::vector<FPlotSentence> Out;
		for (const int Index : Watch.PlayOrder)
		{
			const auto Found = Watch.Sentences.find(Index);
			// A sentence without face frames has nothing to draw and is left out, so the result
			// can be shorter than PlayOrder.
			if (Found == Watch.Sentences.end() || Found->second.Face.Empty())
			{
				continue;
			}
			const FSentence& Sentence = Found->second;
			FPlotSentence Plot;
			Plot.Index = Index;
			Plot.Loudness = Sentence.Loudness;
			Plot.Times = Sentence.Face.Times();
			if (Sentence.LipSync.bHasJaw)
			{
				Plot.Jaw = Sentence.Face.Curve(Sentence.LipSync.Jaw.Name);
			}
			if (Sentence.LipSync.bHasMouth)
			{
				Plot.Mouth = Sentence.Face.Curve(Sentence.LipSync.Mouth.Name);
			}
			Out.push_back(std::move(Plot));
		}
		return Out;
	}

	// Expects the object BuildReport made: reading an absent key through a const Json is undefined
	// behaviour, and get throws on a wrong type. A key renamed there has to be renamed here as
	// well.
	void PrintFiles(FConsole& Console, const Json& Report)
	{
		Console.Line("== Files");
		for (const Json& Sentence : Report["sentences"])
		{
			// An unanswered sentence has no paths filled in by the watch, so there is nothing to
			// list for it.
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
		if (Report["face_picture"].is_string())
		{
			Console.Line("  picture of the face following the voice: " + Report["face_picture"].get<std::string>());
		}
		Console.Line("  logs: " + Report["log_file"].get<std::string>());
		if (Report["audio_fallback"].is_string())
		{
			Console.Line("  sound: " + Report["audio_fallback"].get<std::string>());
		}
	}
}
