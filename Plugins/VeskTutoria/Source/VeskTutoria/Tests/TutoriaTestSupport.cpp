/*
 * Gives each test its own project in a temporary folder, with a running engine and repeatable
 * random numbers, and takes it all down again. ShowPlayer fills Player and Media, and FinishOpen
 * needs Media, so it comes after ShowPlayer and a request to open a video.
 */
#include "TutoriaTestSupport.h"
#include "UI/UI_TutoriaSystem.h"
#include "TutoriaText.h"
#include "MediaPlayer.h"
#include "VeskTestVideo.h"
#include "Automation/VeskWidgetAutomation.h"
#include "Blueprint/VeskViewport.h"
#include "Engine/World.h"
#include "Kismet/GameplayStatics.h"
#include "UObject/GarbageCollection.h"

#include <stdlib.h>

void TutoriaTest::SetUp()
{
	// A writable array, since mkdtemp puts the real name in place of the X's.
	char Template[] = "/tmp/vesk-tutoria-XXXXXX";
	ASSERT_NE(mkdtemp(Template), nullptr);
	Root = Template;
	std::filesystem::copy(std::filesystem::path(VESK_TEST_SOURCE_DIR) / "Tests" / "Project", Root, std::filesystem::copy_options::recursive);
	// The player's own content, as the client ships it.
	std::filesystem::copy(std::filesystem::path(VESK_REPO_DIR) / "Content" / "Tutoria", Root / "Content" / "Tutoria", std::filesystem::copy_options::recursive);
	std::filesystem::create_directories(Root / "Content" / "Movies");
	// Lanes and speeds from a known sequence.
	VeskTutoria::SetRandomSourceForTesting([Next = int32(0)]() mutable { return (Next++ * 7919) & 0x7FFF; });
	Harness = MakeUnique<FVeskEngineTestHarness>(FString(UTF8_TO_TCHAR(Root.c_str())) + TEXT("/"));
	ASSERT_TRUE(Harness->Start());
}

void TutoriaTest::TearDown()
{
	// These are plain pointers that own nothing, so they are cleared before their objects go.
	Player = nullptr;
	Media = nullptr;
	Harness->Stop();
	Harness.Reset();
	FVeskViewport::Get().RemoveAll();
	CollectGarbage();
	VeskTutoria::SetRandomSourceForTesting(nullptr);
	std::error_code Error;
	// With an error code the removal does not throw, so a leftover file cannot fail the test.
	std::filesystem::remove_all(Root, Error);
}

bool TutoriaTest::ShowPlayer()
{
	UGameplayStatics::OpenLevel(Harness->GetWorld(), TEXT("Tutoria"));
	// OpenLevel only asks for the map; this frame carries out the change.
	Harness->Frame(1.f / 30.f);
	Player = FVeskWidgetAutomation::Find<UUI_TutoriaSystem>(TEXT("TutoriaPlayer"));
	Media = Player ? Player->GetMediaPlayer() : nullptr;
	return Player && Media;
}

FString TutoriaTest::MakeVideo(const char* Name, double Seconds)
{
	const FString Path = FString(UTF8_TO_TCHAR((Root / "Content" / "Movies" / Name).c_str()));
	EXPECT_TRUE(VeskTestVideo::Write(Path, Seconds));
	return Path;
}

void TutoriaTest::FinishOpen()
{
	Media->VeskWaitUntilOpened();
	Harness->Frame(0.f);
}
