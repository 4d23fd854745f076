// A project with the tutorial player's content, a map that shows it and real
// video files, driven frame by frame.
#pragma once

#include "CoreMinimal.h"
#include "EngineTestHarness.h"
#include "Templates/UniquePtr.h"

#include <gtest/gtest.h>

#include <filesystem>

class UUI_TutoriaSystem;

// Texts in failure messages as text.
inline void PrintTo(const FString& Text, std::ostream* Out)
{
	*Out << '"' << TCHAR_TO_UTF8(*Text) << '"';
}
class UMediaPlayer;

class TutoriaTest : public ::testing::Test
{
protected:
	void SetUp() override;
	void TearDown() override;

	// Opens the map that shows the player; false when the player is not there.
	bool ShowPlayer();
	// A video of Seconds under the project's Content/Movies; its full path.
	FString MakeVideo(const char* Name, double Seconds);
	// The open has read the container; one frame later it has finished.
	void FinishOpen();
	void Frames(int32 Count, float DeltaTime) { Harness->Frames(Count, DeltaTime); }

	std::filesystem::path Root;
	TUniquePtr<FVeskEngineTestHarness> Harness;
	UUI_TutoriaSystem* Player = nullptr;
	UMediaPlayer* Media = nullptr;
};
