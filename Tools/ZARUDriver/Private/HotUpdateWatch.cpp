/*
 * A hook set up during static initialisation gives each new version control object a listener,
 * whose delegate handlers forward to the one FHotUpdateWatch. The watch turns these events into
 * text lines, which wait until TakeLines collects them, and into the flags that Settled reads. No
 * delegate reports the end of an install, so NoteInstalled looks for it by comparing versions,
 * both from Observe and when the next object appears. Observe therefore has to be called
 * regularly.
 */
#include "HotUpdateWatch.h"
#include "Automation/VeskWidgetAutomation.h"
#include "Components/TextBlock.h"
#include "VeskHotUpdate.h"

#include <cstdio>

IMPLEMENT_VESK_CLASS(UZARUDriverHotUpdateListener, "/Script/ZARUDriver")
{
	VESK_FUNCTION(OnVersion);
	VESK_FUNCTION(OnRealTime);
	VESK_FUNCTION(OnProgress);
	VESK_FUNCTION(OnComplete);
}

namespace
{
	std::string Utf8(const FString& Text)
	{
		return TCHAR_TO_UTF8(*Text);
	}

	std::string ResultName(EServerVersionResponseType Result)
	{
		return Utf8(StaticEnum<EServerVersionResponseType>()->GetNameStringByValue(int64(Result)));
	}

	// Listens from the moment a level script made the object, before its check.
	struct FHookAtStart
	{
		FHookAtStart()
		{
			FVeskHotUpdateLevelScript::OnCreated().AddLambda([](UVersionControlObject* Object) { ZARUDriver::FHotUpdateWatch::Get().OnCreated(Object); });
		}
	};
	const FHookAtStart GHookAtStart;
}

void UZARUDriverHotUpdateListener::OnVersion(EServerVersionResponseType Result)
{
	// The weak pointer gives null once the object is gone; OnResult then prints "?" for both
	// versions.
	ZARUDriver::FHotUpdateWatch::Get().OnResult(Object.Get(), Result);
}

void UZARUDriverHotUpdateListener::OnRealTime(EServerVersionResponseType Result)
{
	// Only a line is added here: this later detection changes neither LastState nor the flags
	// Settled reads.
	if (Result != EServerVersionResponseType::EQUAL)
	{
		ZARUDriver::FHotUpdateWatch::Get().Add("  hot update: the version server now has a new version (" + ResultName(Result) + ")");
	}
}

void UZARUDriverHotUpdateListener::OnProgress(float Fraction, FString Name, int32 TotalBytes, int32 BytesReceived)
{
	ZARUDriver::FHotUpdateWatch::Get().OnProgress(Utf8(Name), Fraction, TotalBytes, BytesReceived);
}

void UZARUDriverHotUpdateListener::OnComplete(FString Name)
{
	ZARUDriver::FHotUpdateWatch::Get().Add("  hot update: " + Utf8(Name) + " downloaded");
}

namespace ZARUDriver
{
	FHotUpdateWatch& FHotUpdateWatch::Get()
	{
		static FHotUpdateWatch Watch;
		return Watch;
	}

	std::vector<std::string> FHotUpdateWatch::TakeLines()
	{
		// The swap leaves Lines empty, so each line is handed out once.
		std::vector<std::string> Out;
		Out.swap(Lines);
		return Out;
	}

	void FHotUpdateWatch::OnCreated(UVersionControlObject* Object)
	{
		// The map an install reopened makes the next object: the install has
		// ended, its progress not yet reset by the new check.
		NoteInstalled();
		bAnyObject = true;
		// Every new object starts a new check, so an earlier result no longer counts as settled.
		bSettled = false;
		UZARUDriverHotUpdateListener* Listener = NewObject<UZARUDriverHotUpdateListener>();
		// Listeners holds plain pointers the garbage collector does not see; the root set keeps
		// the listener alive.
		Listener->AddToRoot();
		Listener->Object = Object;
		Object->OnVersionDelegate.AddDynamic(Listener, &UZARUDriverHotUpdateListener::OnVersion);
		Object->OnRealTimeVersionDetectionDelegate.AddDynamic(Listener, &UZARUDriverHotUpdateListener::OnRealTime);
		Object->OnProgressDelegate.AddDynamic(Listener, &UZARUDriverHotUpdateListener::OnProgress);
		Object->OnObjectCompleteBPDelegate.AddDynamic(Listener, &UZARUDriverHotUpdateListener::OnComplete);
		Listeners.push_back(Listener);
		Add("  hot update: checking the content version (client " + Utf8(Object->GetClientVersionName()) + ") against the version server");
	}

	void FHotUpdateWatch::OnResult(UVersionControlObject* Object, EServerVersionResponseType Result)
	{
		const std::string Client = Object ? Utf8(Object->GetClientVersionName()) : std::string("?");
		const std::string Server = Object ? Utf8(Object->GetServerVersionName()) : std::string("?");
		switch (Result)
		{
		case EServerVersionResponseType::VERSION_DIFF:
		case EServerVersionResponseType::CRC_DIFF:
			// Neither branch sets bSettled: a difference alone does not end the wait, which needs
			// a later EQUAL or a failure.
			if (Object && Object->IsUpdating())
			{
				Add("  hot update: update found: client " + Client + ", server " + Server + " (" + ResultName(Result) + "); downloading");
				bInstalling = true;
			}
			else
			{
				Add("  hot update: client " + Client + ", server " + Server + " (" + ResultName(Result) + ")");
			}
			break;
		case EServerVersionResponseType::EQUAL:
			Add("  hot update: content version " + Client + " is the server's; nothing to update");
			bSettled = true;
			break;
		default:
			Add("  hot update: " + ResultName(Result) + ": the check or the update failed; the client keeps content version " + Client);
			bSettled = true;
			// No install will follow a failure. Left true, bInstalling would keep Settled false.
			bInstalling = false;
			break;
		}
		// Settled hands this name to the waiting step as the state it came to rest in.
		LastState = ResultName(Result);
	}

	void FHotUpdateWatch::OnProgress(const std::string& Name, float Fraction, int64 Total, int64 Received)
	{
		// Rounds to the nearest whole percent: 0.456 becomes 46.
		const int Percent = int(Fraction * 100.f + 0.5f);
		if (Name != ProgressName)
		{
			ProgressName = Name;
			// -1 / 10 is 0 in integer division, so a new file's first line comes at 10% or later.
			// After a line at 23%, 29% stays quiet and 30% prints.
			LastPercent = -1;
		}
		// Every tenth, and the end.
		if (Percent / 10 != LastPercent / 10 || (Percent == 100 && LastPercent != 100))
		{
			LastPercent = Percent;
			Add("  hot update: downloading " + Name + ": " + std::to_string(Percent) + "% (" + std::to_string(Received) + " of " + std::to_string(Total) + " bytes)");
		}
	}

	void FHotUpdateWatch::NoteInstalled()
	{
		if (!bInstalling)
		{
			return;
		}
		for (UZARUDriverHotUpdateListener* Listener : Listeners)
		{
			UVersionControlObject* Object = Listener->Object.Get();
			// An install counts as finished when no update runs and the client's version name has
			// become the server's.
			if (Object && !Object->IsUpdating() && Object->GetClientVersionName() == Object->GetServerVersionName())
			{
				char Text[200];
				// snprintf cuts the line to fit Text, so a very long version name is shortened and
				// does not overrun it.
				std::snprintf(Text, sizeof(Text), "  hot update: content %s installed inside the running client (install progress %.0f%%); the default map reopens",
					Utf8(Object->GetClientVersionName()).c_str(), Object->GetProgressInstallationPercentage() * 100.0);
				Add(Text);
				bInstalling = false;
			}
		}
	}

	void FHotUpdateWatch::Observe()
	{
		NoteInstalled();
		UTextBlock* Notice = FVeskWidgetAutomation::Find<UTextBlock>(TEXT("NoticeText"));
		const std::string Text = Notice ? Utf8(Notice->GetText().ToString()) : std::string();
		// An empty notice does not clear LastNotice, so the same text coming back after a blank is
		// not printed again.
		if (!Text.empty() && Text != LastNotice)
		{
			LastNotice = Text;
			Add("  the login screen says: \"" + Text + "\"");
		}
	}

	bool FHotUpdateWatch::Settled(std::string& State) const
	{
		State = bAnyObject ? LastState : std::string("no check (detection is off in the settings)");
		// bInstalling is tested as well, because a check may report EQUAL before NoteInstalled has
		// seen the install end.
		return !bAnyObject || (bSettled && !bInstalling);
	}
}
