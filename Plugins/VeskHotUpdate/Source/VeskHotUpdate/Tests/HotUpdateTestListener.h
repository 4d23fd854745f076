// Records what a version control object tells content.
#pragma once

#include "CoreMinimal.h"
#include "VersionControlObject.h"

#include <string>
#include <vector>

// Each handler appends what it is told to a vector, so a test can check both the order and the
// number of reports after the fact.
UCLASS()
class UHotUpdateTestListener : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UHotUpdateTestListener, UObject)

public:
	UFUNCTION() void OnVersion(EServerVersionResponseType Result) { Versions.push_back(Result); }
	UFUNCTION() void OnRealTime(EServerVersionResponseType Result) { RealTime.push_back(Result); }
	// Only the fraction is kept; name and byte counts are dropped.
	UFUNCTION() void OnProgress(float Fraction, FString Name, int32 Total, int32 Received) { Fractions.push_back(Fraction); }
	UFUNCTION() void OnComplete(FString Name) { Completed.push_back(TCHAR_TO_UTF8(*Name)); }

	// Has to run before the object's first check, since earlier broadcasts are not replayed.
	void Listen(UVersionControlObject* Object)
	{
		Object->OnVersionDelegate.AddDynamic(this, &UHotUpdateTestListener::OnVersion);
		Object->OnRealTimeVersionDetectionDelegate.AddDynamic(this, &UHotUpdateTestListener::OnRealTime);
		Object->OnProgressDelegate.AddDynamic(this, &UHotUpdateTestListener::OnProgress);
		Object->OnObjectCompleteBPDelegate.AddDynamic(this, &UHotUpdateTestListener::OnComplete);
	}

	// Nothing here clears the vectors, so a listener bound to several objects in turn gathers the
	// reports of them all.
	std::vector<EServerVersionResponseType> Versions;
	std::vector<EServerVersionResponseType> RealTime;
	std::vector<float> Fractions;
	std::vector<std::string> Completed;
};
