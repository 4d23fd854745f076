// The HTTP flush-limit raise that every lip-sync module's start-up makes
// (FVeskAudioToLipsyncBSModule::RaiseHttpFlushLimits), as its tests drive it:
// the engine ini's keys before the start-up and the limits wanted after.
#pragma once

#include "CoreGlobals.h"
#include "HttpManager.h"
#include "HttpModule.h"
#include "Misc/ConfigCacheIni.h"

#include <gtest/gtest.h>

namespace VeskATLFlushLimits
{
	struct FCase
	{
		const TCHAR* Soft; // nullptr: keys absent
		const TCHAR* Hard;
		double WantSoft;
		double WantHard;
	};

	// The case's keys in EngineIni (or none), and the manager's limits at 7
	// and 8, so that a raise shows and its absence too.
	inline void Prepare(const FCase& Case, const FString& EngineIni)
	{
		GConfig->RemoveKey(TEXT("HTTP"), TEXT("FlushSoftTimeLimitDefault"), EngineIni);
		GConfig->RemoveKey(TEXT("HTTP"), TEXT("FlushHardTimeLimitDefault"), EngineIni);
		if (Case.Soft)
		{
			GConfig->SetString(TEXT("HTTP"), TEXT("FlushSoftTimeLimitDefault"), Case.Soft, EngineIni);
			GConfig->SetString(TEXT("HTTP"), TEXT("FlushHardTimeLimitDefault"), Case.Hard, EngineIni);
		}
		FHttpModule::Get().GetHttpManager().SetFlushTimeLimits(7, 8);
	}

	// After the start-up: the manager holds the wanted limits when the raise
	// changed a key, and still 7 and 8 when it left them.
	inline void ExpectManagerLimits(const FCase& Case)
	{
		const bool bChanged = Case.WantSoft == 120 || Case.WantHard == 240;
		EXPECT_EQ(FHttpModule::Get().GetHttpManager().GetFlushSoftTimeLimit(EHttpFlushReason::Default), bChanged ? Case.WantSoft : 7);
		EXPECT_EQ(FHttpModule::Get().GetHttpManager().GetFlushHardTimeLimit(EHttpFlushReason::Default), bChanged ? Case.WantHard : 8);
	}
}
