// A test that runs the engine on a temporary copy of its module's test
// project (Tests/Project): the harness starts in SetUp and stops in TearDown.
// For test binaries that link Launch.
#pragma once

#include "EngineTestHarness.h"
#include "Engine/World.h"
#include "Kismet/GameplayStatics.h"

#include <gtest/gtest.h>

class FVeskEngineProjectTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		Harness = MakeUnique<FVeskEngineTestHarness>(Project.Get());
		ASSERT_TRUE(Harness->Start());
		Started();
	}
	// What a test needs once the engine runs (subsystems, handlers); a failed
	// assertion here skips the test as one in SetUp does.
	virtual void Started() {}
	void TearDown() override
	{
		Harness->Stop();
		Harness.Reset();
	}
	// Opens Map and runs the frame in which the level changes.
	void Travel(const TCHAR* Map)
	{
		UGameplayStatics::OpenLevel(Harness->GetWorld(), Map);
		Harness->Frame(0.1f);
		ASSERT_EQ(Harness->GetWorld()->GetMapName(), Map);
	}

	FVeskTestProjectCopy Project{VESK_TEST_SOURCE_DIR "/Tests/Project"};
	TUniquePtr<FVeskEngineTestHarness> Harness;
};
