/*
 * Checks that the engine ini path lies under the project's saved folder by default, that a host
 * can name another file which GConfig then uses, and that an empty name brings the default back.
 */
#include "CoreGlobals.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"

#include <gtest/gtest.h>

TEST(EngineIni, FollowsTheProjectFolderUntilAHostNamesAFile)
{
	EXPECT_TRUE(FString(GEngineIni).EndsWith(TEXT("/Saved/Config/Linux/Engine.ini"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(FString(GEngineIni).StartsWith(FPaths::ProjectSavedDir(), ESearchCase::CaseSensitive));

	const FString Named = FPaths::ProjectSavedDir() + TEXT("EngineIniTest/Engine.ini");
	VeskSetEngineIni(Named);
	EXPECT_EQ(FString(GEngineIni), Named);

	// GConfig addresses the file by that name.
	GConfig->SetFloat(TEXT("HTTP"), TEXT("FlushSoftTimeLimitDefault"), 120.f, GEngineIni);
	float Value = 0.f;
	EXPECT_TRUE(GConfig->GetFloat(TEXT("HTTP"), TEXT("FlushSoftTimeLimitDefault"), Value, GEngineIni));
	EXPECT_FLOAT_EQ(Value, 120.f);

	// The path is global, so it is put back for tests that run later.
	VeskSetEngineIni(FString());
	EXPECT_TRUE(FString(GEngineIni).EndsWith(TEXT("/Saved/Config/Linux/Engine.ini"), ESearchCase::CaseSensitive));
}
