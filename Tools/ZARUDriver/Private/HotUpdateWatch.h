// What the driver shows of the hot update: every version control object a
// map's level script makes is listened to from its creation on, so the check,
// each file's download progress, the install and the reopened map's login
// notice are printed as they happen. The "wait-update" step waits on it.
#pragma once

#include "CoreMinimal.h"
#include "VersionControlObject.h"

#include <string>
#include <vector>

UCLASS()
class UZARUDriverHotUpdateListener : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UZARUDriverHotUpdateListener, UObject)

public:
	UFUNCTION() void OnVersion(EServerVersionResponseType Result);
	UFUNCTION() void OnRealTime(EServerVersionResponseType Result);
	UFUNCTION() void OnProgress(float Fraction, FString Name, int32 TotalBytes, int32 BytesReceived);
	UFUNCTION() void OnComplete(FString Name);

	TWeakObjectPtr<UVersionControlObject> Object;
};

namespace ZARUDriver
{
	class FHotUpdateWatch
	{
	public:
		static FHotUpdateWatch& Get();

		// Lines to print since the last call (the driver prints them).
		std::vector<std::string> TakeLines();
		// Watches the login notice of the screen shown now.
		void Observe();
		// The update road has come to rest: a check found the versions equal
		// or failed, and no update runs. True at once when no object was made.
		bool Settled(std::string& State) const;

		void Add(const std::string& Line) { Lines.push_back(Line); }
		void OnCreated(UVersionControlObject* Object);
		void OnResult(UVersionControlObject* Object, EServerVersionResponseType Result);
		void OnProgress(const std::string& Name, float Fraction, int64 Total, int64 Received);

	private:
		void NoteInstalled();

		std::vector<std::string> Lines;
		std::vector<UZARUDriverHotUpdateListener*> Listeners;
		bool bAnyObject = false;
		bool bSettled = false;
		std::string LastState;
		std::string LastNotice;
		std::string ProgressName;
		int LastPercent = -1;
		bool bInstalling = false;
	};
}
