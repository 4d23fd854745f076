/*
 * Drives the tutorial video player through its widgets, one call of Run per frame until it returns
 * Done or Failed. Steps that wait act while Phase is 0, then set it to 1 and poll until the player
 * reaches the wanted state or StepTime reaches the bound; watch goes by time alone, and the rest
 * finish in one call. Status lines and submitted comments gather in two lists over all steps, and
 * Report gives them out.
 */
#include "TutoriaSteps.h"
#include "DriverConsole.h"

#include "Automation/VeskWidgetAutomation.h"
#include "Components/CheckBox.h"
#include "Engine/Engine.h"
#include "Engine/World.h"
#include "Kismet/GameplayStatics.h"
#include "MediaPlayer.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "TutoriaText.h"
#include "UI/BulletChat/BulletChatTrack.h"
#include "UI/BulletChat/BulletChatTrackManager.h"
#include "UI/BulletChat/UI_BulletChat.h"
#include "UI/BulletChat/UI_BulletChatNode.h"
#include "UI/UI_TutoriaSystem.h"

#include <cstdlib>
#include <sstream>

namespace ZARUDriver
{
	namespace
	{
		using A = FVeskWidgetAutomation;

		std::string Utf8(const FString& Text) { return VeskStringToUtf8(Text); }
		FString Wide(const std::string& Text) { return VeskUtf8ToString(Text); }

		UWidget* Control(const char* Name) { return A::Find(FString(TEXT("TutoriaPlayer/")) + Wide(Name)); }

		// The JSON string form of Text.
		std::string Quoted(const std::string& Text) { return nlohmann::json(Text).dump(); }
	}

	UUI_TutoriaSystem* FTutoriaSteps::Player() const
	{
		return A::Find<UUI_TutoriaSystem>(TEXT("TutoriaPlayer"));
	}

	FTutoriaSteps::EResult FTutoriaSteps::Run(const FStep& Step, double StepTime, float DeltaTime, int& Phase, std::string& Why)
	{
		const std::string& What = Step.Args[0];
		// Handled before the player is looked up, because this step is the one that brings the
		// player on screen.
		if (What == "open")
		{
			return RunOpen(Step, StepTime, Phase, Why);
		}
		// Looked up again on each call rather than kept, since opening the map replaces the
		// widgets. RunVideo and RunWatch rely on this check and do not test the pointers again.
		UUI_TutoriaSystem* Shown = Player();
		UMediaPlayer* Media = Shown ? Shown->GetMediaPlayer() : nullptr;
		if (!Shown || !Media)
		{
			Why = Shown ? "the tutorial player has no media player" : "the tutorial player is not on screen (tutoria open first)";
			return EResult::Failed;
		}
		if (What == "video")
		{
			return RunVideo(Step, StepTime, Phase, Why);
		}
		if (What == "watch")
		{
			return RunWatch(Step, StepTime, DeltaTime);
		}
		if (What == "play" || What == "pause")
		{
			const bool bWantPlaying = What == "play";
			if (Phase == 0)
			{
				// One button serves both steps, so it is clicked only when the state differs; a
				// click on "play" while the video already plays would pause it. With the state
				// already right, the click is skipped and the next call reports Done.
				if (Media->IsPlaying() != bWantPlaying && !A::Click(Control("PauseButton")))
				{
					Why = "the play button takes no input";
					return EResult::Failed;
				}
				Phase = 1;
				return EResult::Running;
			}
			// The player hears the media's event a frame later.
			if (Media->IsPlaying() == bWantPlaying)
			{
				PrintStatus();
				return EResult::Done;
			}
			// Tested after the state, so a change that arrives in the very frame the bound runs
			// out still counts as done.
			if (StepTime >= Step.Seconds)
			{
				Why = std::string("the video did not ") + (bWantPlaying ? "play" : "pause");
				return EResult::Failed;
			}
			return EResult::Running;
		}
		if (What == "next" || What == "previous")
		{
			if (Phase == 0)
			{
				if (!A::Click(Control(What == "next" ? "NestButton" : "PreviousButton")))
				{
					Why = "the playlist button takes no input";
					return EResult::Failed;
				}
				Phase = 1;
				return EResult::Running;
			}
			// The entry counts as open only when the media is no longer preparing and the player
			// holds no pending URL; either one alone could be true while the switch is still under
			// way.
			if (!Media->IsPreparing() && Shown->GetPendingUrl().IsEmpty())
			{
				Console.Line("  playlist entry " + std::to_string(Media->GetPlaylistIndex() + 1) + ": " + Utf8(Media->GetUrl()));
				return EResult::Done;
			}
			if (StepTime >= Step.Seconds)
			{
				Why = "the next entry did not open";
				return EResult::Failed;
			}
			return EResult::Running;
		}
		if (What == "seek")
		{
			// The slider takes a fraction of the duration: second 30 of a 120 s video becomes
			// 0.25, and second 150 is capped at 1. The duration is tested first, which keeps the
			// division from a zero length. Press, set and release follow the order of a real drag,
			// and a refused press stops the rest.
			const double Duration = Media->GetDuration().GetTotalSeconds();
			UWidget* Slider = Control("MovieProgress");
			if (Duration <= 0 || !A::Press(Slider) || !A::SetSliderValue(Slider, float(FMath::Min(Step.Seconds / Duration, 1.0))) || !A::Release(Slider))
			{
				Why = "the progress slider takes no input (is a video open?)";
				return EResult::Failed;
			}
			// The time printed is the media's own after the release, not the second asked for, so
			// a refused seek shows where the video stayed.
			Console.Line(std::string("  seek ") + (Media->SupportsSeeking() ? "to" : "refused, the video cannot seek; at") + " " + Utf8(VeskTutoria::SubmissionTime(Media->GetTime())));
			return EResult::Done;
		}
		if (What == "speed")
		{
			if (!A::SelectOption(Control("ComboPlaySpeed"), Wide(Step.Args[1])))
			{
				Why = "the speed box has no item '" + Step.Args[1] + "'";
				return EResult::Failed;
			}
			// Prints the rate read back from the media beside the chosen item, so the log shows
			// what the choice did.
			std::ostringstream Line;
			Line << "  speed " << Step.Args[1] << ": rate " << Media->GetRate();
			Console.Line(Line.str());
			return EResult::Done;
		}
		if (What == "volume")
		{
			if (!A::SetSliderValue(A::Find(TEXT("TutoriaPlayer/VolumeProgress/VolumeProgress")), float(Step.Seconds)))
			{
				Why = "the volume slider takes no input";
				return EResult::Failed;
			}
			Console.Line("  volume " + Utf8(A::GetText(A::Find(TEXT("TutoriaPlayer/VolumeProgress/VolumeValue")))));
			return EResult::Done;
		}
		if (What == "mute")
		{
			if (!A::SetChecked(A::Find(TEXT("TutoriaPlayer/VolumeButton/VolumeButton")), Step.bOn))
			{
				Why = "the mute box takes no input";
				return EResult::Failed;
			}
			std::ostringstream Line;
			Line << "  " << (Step.bOn ? "muted" : "unmuted") << ": video volume " << Media->VeskGetNativeVolume() << ", sound volume " << Shown->GetVolumeMultiplier();
			Console.Line(Line.str());
			return EResult::Done;
		}
		if (What == "comments-shown")
		{
			if (!A::SetChecked(Control("CheckBoxBulletChat"), Step.bOn))
			{
				Why = "the comment toggle takes no input";
				return EResult::Failed;
			}
			// The tooltip is read after the change, so it names what the next click would do.
			Console.Line(std::string("  comments ") + (Step.bOn ? "shown" : "hidden") + " (the toggle now offers \"" + Utf8(A::GetToolTip(Control("CheckBoxBulletChat"))) + "\")");
			return EResult::Done;
		}
		if (What == "comments")
		{
			FString Json;
			// Unlike a video's path, this one is not joined to the project's content folder.
			const FString File = FPaths::ConvertRelativePathToFull(Wide(Step.Args[1]));
			if (!FFileHelper::LoadFileToString(Json, *File))
			{
				Why = "cannot read " + Step.Args[1];
				return EResult::Failed;
			}
			// Done means that the file was read and handed over; whether the overlay found
			// comments in it is not checked here.
			Shown->LoadBulletChats(Json);
			Console.Line("  comments loaded from " + Utf8(File));
			return EResult::Done;
		}
		if (What == "comment")
		{
			// The handler is bound once per player object. After the map has been opened again the
			// player is another object, which needs a binding of its own. The lambda holds bare
			// pointers to this object and to the player, so both must be alive whenever the
			// delegate fires.
			if (BoundPlayer != Shown)
			{
				// The host's part: a submitted comment comes back to the overlay with an id of its own.
				BoundPlayer = Shown;
				Shown->OnSubmitBulletChat.BindLambda(
					[this, Shown](const FString& Url, const FString& Text, const FString& Time)
					{
						Console.Line("  submitted at " + Utf8(Time) + ": " + Utf8(Text));
						Submitted.push_back({{"url", Utf8(Url)}, {"text", Utf8(Text)}, {"time", Utf8(Time)}});
						// Ids count up from 1000000, so no two echoes share one. Quoted escapes
						// the time and the text; a quotation mark typed in a comment would
						// otherwise end the JSON string early.
						const std::string Echo = "{\"id\": " + std::to_string(NextCommentId++) + ", \"time\": " + Quoted(Utf8(Time)) + ", \"bullet_chat_content\": " + Quoted(Utf8(Text)) + "}";
						Shown->AddBulletChat(Wide(Echo), Url);
					});
			}
			// The handler runs inside the click and adds to Submitted, so comparing the count
			// before and after tells whether the comment went through. A click that is accepted
			// but submits nothing leaves the count unchanged.
			const size_t Before = Submitted.size();
			if (!A::TypeText(Control("TextBoxBulletChat"), Wide(Step.Args[1])) || !A::Click(Control("BtnSubmitBulletChat")))
			{
				Why = "the comment box or its button takes no input (" + Utf8(A::GetText(Control("TextLen"))) + ")";
				return EResult::Failed;
			}
			if (Submitted.size() == Before)
			{
				Why = "the comment was not submitted (is a video open?)";
				return EResult::Failed;
			}
			return EResult::Done;
		}
		Why = "unknown tutoria step";
		return EResult::Failed;
	}

	FTutoriaSteps::EResult FTutoriaSteps::RunOpen(const FStep& Step, double StepTime, int& Phase, std::string& Why)
	{
		UWorld* World = GEngine ? GEngine->VeskGetCurrentWorld() : nullptr;
		// The map is asked for once, and the player is first looked for in a later call, so one
		// already on screen in this frame does not end the step.
		if (Phase == 0)
		{
			UGameplayStatics::OpenLevel(World, TEXT("TutoriaMap"));
			Phase = 1;
			return EResult::Running;
		}
		// A player without a media player still ends this step as Done, with a note in the line;
		// the next step is the one that fails on it.
		if (UUI_TutoriaSystem* Shown = Player(); Shown && A::IsShown(Shown))
		{
			Console.Line(std::string("  the tutorial player is on screen") + (Shown->GetMediaPlayer() ? "" : " without a media player"));
			return EResult::Done;
		}
		if (StepTime >= Step.Seconds)
		{
			Why = "the tutorial player did not come on screen";
			return EResult::Failed;
		}
		return EResult::Running;
	}

	FTutoriaSteps::EResult FTutoriaSteps::RunVideo(const FStep& Step, double StepTime, int& Phase, std::string& Why)
	{
		UUI_TutoriaSystem* Shown = Player();
		UMediaPlayer* Media = Shown->GetMediaPlayer();
		if (Phase == 0)
		{
			const FString Target = Wide(Step.Args[1]);
			// A relative file such as "Movies/a.mp4" is joined to the content folder and made
			// absolute; an absolute path is passed on unchanged.
			if (VeskTutoria::IsNetworkUrl(Target))
			{
				Shown->PlayMediaByNet(Target);
			}
			else
			{
				Shown->PlayMediaByLocal(FPaths::IsRelative(Target) ? FPaths::ConvertRelativePathToFull(FPaths::ProjectContentDir() / Target) : Target);
			}
			Phase = 1;
			return EResult::Running;
		}
		// An error ends the step at once instead of letting it wait for the bound.
		if (Media->HasError())
		{
			Why = "the video cannot be opened: " + Step.Args[1];
			return EResult::Failed;
		}
		if (Media->IsReady() && !Media->IsPreparing())
		{
			Console.Line("  video " + Utf8(Media->GetUrl()) + ": " + Utf8(VeskTutoria::SubmissionTime(Media->GetDuration())) + " long, " +
				(Media->SupportsSeeking() ? "seekable" : "not seekable"));
			PrintStatus();
			return EResult::Done;
		}
		if (StepTime >= Step.Seconds)
		{
			// A media player still closed at the bound never took the target up, which is a
			// different fault from one that was slow to open, so the message differs.
			Why = Media->IsClosed() ? "nothing was opened (a URL the player cannot play?)" : "the video did not open";
			return EResult::Failed;
		}
		return EResult::Running;
	}

	FTutoriaSteps::EResult FTutoriaSteps::RunWatch(const FStep& Step, double StepTime, float DeltaTime)
	{
		// A line for each second of play position, and one whenever the comments on screen change.
		UMediaPlayer* Media = Player()->GetMediaPlayer();
		// Whole seconds by integer division: 3.9 s gives 3, so a new line is due when the position
		// passes 4.
		const int64_t Second = Media->GetTime().GetTicks() / ETimespan::TicksPerSecond;
		const std::string Now = Status();
		// The label is present whenever there is a media player, which Run has checked; the "no
		// player" text has none, and substr would throw on it.
		const std::string Comments = Now.substr(Now.find("comments:"));
		if (Second != LastSecond || Comments != LastComments)
		{
			// Both values outlast the step, so a second watch that starts at the same second with
			// the same comments prints nothing until one of them changes. The starting value of -1
			// makes the first watch print at once.
			LastSecond = Second;
			LastComments = Comments;
			PrintStatus();
		}
		// Half a frame is added so that the step ends on the frame nearest the bound: with frames
		// of 0.1 s and a bound of 1 s, a StepTime of 0.96 gives 1.01 and is done.
		return StepTime + DeltaTime * 0.5 >= Step.Seconds ? EResult::Done : EResult::Running;
	}

	std::string FTutoriaSteps::Status() const
	{
		UUI_TutoriaSystem* Shown = Player();
		UMediaPlayer* Media = Shown ? Shown->GetMediaPlayer() : nullptr;
		if (!Media)
		{
			return "no player";
		}
		UMediaPlaylist* Playlist = Media->GetPlaylist();
		std::ostringstream Line;
		// The playlist index counts from 0 and is shown from 1; without a playlist the total is 0.
		Line << Utf8(A::GetText(Control("PlayTimeText"))) << "  entry " << (Media->GetPlaylistIndex() + 1) << "/" << (Playlist ? Playlist->Num() : 0) << "  "
			 << (Media->IsPlaying() ? "playing" : Media->IsPaused() ? "paused" : Media->IsClosed() ? "closed" : "stopped") << "  comments:";
		UBulletChatTrackManager* Manager = Shown->GetBulletChat() ? Shown->GetBulletChat()->GetTrackManager() : nullptr;
		bool bAny = false;
		// A missing overlay leaves Manager null, which ends the loop before its first pass, and
		// the line then says "none".
		for (int32 Lane = 0; Manager && Lane < Manager->GetTrackCount(); ++Lane)
		{
			for (UUI_BulletChatNode* Node : Manager->GetTrack(Lane)->GetNodes())
			{
				Line << " [lane " << Lane << "] \"" << Utf8(Node->GetBulletChatData().bullet_chat_content) << "\"";
				bAny = true;
			}
		}
		if (!bAny)
		{
			Line << " none";
		}
		return Line.str();
	}

	// Takes one snapshot and uses it for both the report and the console, so the two cannot
	// differ.
	void FTutoriaSteps::PrintStatus()
	{
		LastStatus = Status();
		Lines.push_back(LastStatus);
		Console.Line("  player " + LastStatus);
	}

	nlohmann::json FTutoriaSteps::Report() const
	{
		return {{"status_lines", Lines}, {"submitted", Submitted}};
	}
}
