// Framework pieces that need no engine loop: tickable objects, component
// transforms and ownership, property JSON, console variables.
#include "Tickable.h"
#include "Components/SceneComponent.h"
#include "Components/SkeletalMeshComponent.h"
#include "Content/VeskContent.h"
#include "Engine/World.h"
#include "GameFramework/Character.h"
#include "HAL/IConsoleManager.h"
#include "Kismet/KismetMathLibrary.h"
#include "Serialization/JsonSerializer.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
	// One list shared by all tickables and kept between passes, so a test resets it before each
	// pass it wants to read.
	TArray<FString>& Ticks()
	{
		static TArray<FString> List;
		return List;
	}

	// Constructing one is enough to have it ticked; the test makes no registering call. The name
	// is recorded before OnTick runs, so the list shows who was ticked even when the callback
	// destroys or creates others.
	class FNamedTickable : public FTickableGameObject
	{
	public:
		explicit FNamedTickable(const TCHAR* InName) : Name(InName) {}
		virtual void Tick(float DeltaTime) override
		{
			Ticks().Add(Name);
			if (OnTick)
			{
				OnTick();
			}
		}
		virtual TStatId GetStatId() const override { RETURN_QUICK_DECLARE_CYCLE_STAT(FNamedTickable, STATGROUP_Tickables); }
		virtual bool IsTickable() const override { return bTickable; }
		FString Name;
		bool bTickable = true;
		TFunction<void()> OnTick;
	};
}

TEST(TickableGameObject, TicksInCreationOrderAndCopesWithChangesDuringThePass)
{
	Ticks().Reset();
	FNamedTickable A(TEXT("A"));
	TUniquePtr<FNamedTickable> B = MakeUnique<FNamedTickable>(TEXT("B"));
	FNamedTickable C(TEXT("C"));
	TUniquePtr<FNamedTickable> Made;
	// A destroys B before B's turn and makes D, which waits for the next pass.
	A.OnTick = [&]
	{
		B.Reset();
		// A ticks again in the second pass. Without this check D would be replaced there by a new
		// object that has to wait for a third pass, and the expected D would be missing.
		if (!Made)
		{
			Made = MakeUnique<FNamedTickable>(TEXT("D"));
		}
	};
	// C is skipped while it is not tickable but keeps its place in the order, so it comes before D
	// once it is turned on.
	C.bTickable = false;
	FTickableGameObject::TickObjects(0.1f);
	EXPECT_EQ(Ticks(), (TArray<FString>{TEXT("A")}));
	Ticks().Reset();
	C.bTickable = true;
	FTickableGameObject::TickObjects(0.1f);
	EXPECT_EQ(Ticks(), (TArray<FString>{TEXT("A"), TEXT("C"), TEXT("D")}));
}

TEST(SceneComponent, AttachedComponentsComposeTheirParentsTransform)
{
	UWorld* World = UWorld::VeskCreateWorld(nullptr, TEXT("Scratch"), FString(), nullptr);
	ACharacter* Character = World->SpawnActor<ACharacter>();
	ASSERT_NE(Character, nullptr);
	USceneComponent* Root = Character->GetRootComponent();
	USkeletalMeshComponent* Mesh = Character->GetMesh();
	EXPECT_EQ(Mesh->GetOwner(), Character);
	EXPECT_TRUE(Character->GetComponents().Contains(Mesh));

	Character->SetActorLocation(FVector(100, 0, 0));
	Character->SetActorRotation(FRotator(0, 90, 0));
	Mesh->SetRelativeLocation(FVector(10, 0, 0));
	// The actor's yaw of 90 turns the offset (10, 0, 0) into (0, 10, 0), which is then added to
	// the actor's location.
	EXPECT_TRUE(Mesh->GetComponentLocation().Equals(FVector(100, 10, 0)));
	EXPECT_NEAR(Mesh->GetComponentRotation().Yaw, 90.0, 1e-9);
	// World setters on a child go through the parent's transform.
	Mesh->SetWorldLocation(FVector(100, 0, 5));
	// The parent sits at (100, 0, 0), so (0, 0, 5) is left, and a yaw leaves the Z axis alone.
	EXPECT_TRUE(Mesh->GetRelativeLocation().Equals(FVector(0, 0, 5)));
	// A root's rotation reads back exactly as set.
	Root->SetWorldRotation(FRotator(1.25, -33.5, 7));
	// This is an exact comparison; a rotation rebuilt from a quaternion could differ by rounding.
	EXPECT_EQ(Character->GetActorRotation(), FRotator(1.25, -33.5, 7));

	TArray<USceneComponent*> Children;
	Root->GetChildrenComponents(true, Children);
	EXPECT_TRUE(Children.Contains(Mesh));
	World->VeskTearDown(true);
}

TEST(KismetMath, RotationFromAForwardAxis)
{
	// Equal X and Z parts give a pitch of 45 degrees, and a zero Y part gives no yaw.
	const FRotator Up = UKismetMathLibrary::MakeRotFromX(FVector(1, 0, 1));
	EXPECT_NEAR(Up.Pitch, 45.0, 1e-9);
	EXPECT_NEAR(Up.Yaw, 0.0, 1e-9);
	// The direction is target minus start, (-140, 0, 0): straight back at equal height, hence yaw
	// 180 and pitch 0.
	const FRotator Back = UKismetMathLibrary::FindLookAtRotation(FVector(140, 0, 40), FVector(0, 0, 40));
	EXPECT_NEAR(Back.Yaw, 180.0, 1e-9);
	EXPECT_NEAR(Back.Pitch, 0.0, 1e-9);
	// The quaternion round trip keeps a rotator.
	const FRotator R(20, -70, 15);
	const FRotator Again = VeskQuatToRotator(R.Quaternion());
	EXPECT_NEAR(Again.Pitch, R.Pitch, 1e-9);
	EXPECT_NEAR(Again.Yaw, R.Yaw, 1e-9);
	EXPECT_NEAR(Again.Roll, R.Roll, 1e-9);
}

TEST(PropertyJson, ValuesThatDoNotFitAreRefusedAndTheRestIsRead)
{
	struct FCase
	{
		const char* Json;
		bool bOk;
	};
	// FKey has one FName field.
	const FCase Cases[] = {
		{R"({"KeyName":"SpaceBar"})", true},
		{R"({"KeyName":5})", false},
		{R"({"Unknown":1})", true},
		{R"({})", true},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Json);
		FKey Key(TEXT("Before"));
		TSharedPtr<FJsonObject> Json;
		ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FString(UTF8_TO_TCHAR(Case.Json))), Json));
		EXPECT_EQ(FVeskPropertyJson::ReadStruct(FKey::StaticStruct(), &Key, *Json), Case.bOk);
	}
	FKey Key(TEXT("Enter"));
	TSharedRef<FJsonObject> Written = FVeskPropertyJson::WriteStruct(FKey::StaticStruct(), &Key);
	// Read starts without a key name, so matching Enter proves that the value travelled through
	// the JSON.
	FKey Read;
	EXPECT_TRUE(FVeskPropertyJson::ReadStruct(FKey::StaticStruct(), &Read, *Written));
	EXPECT_EQ(Read, EKeys::Enter);
}

USTRUCT()
struct FFloatRecord
{
	VESK_STRUCT(FFloatRecord)
	float X = 1.f;
	// The defaults 1 and 0 differ from the values the test reads, so it can tell a field left
	// alone from one that was written.
	int32 Y = 0;
};

IMPLEMENT_VESK_STRUCT(FFloatRecord, "/Script/EngineTests")
{
	VESK_PROPERTY(X);
	VESK_PROPERTY(Y);
}

// A number the field cannot hold would be written back as "inf", which no
// JSON reader takes: the whole save file would be lost on its next save.
TEST(PropertyJson, NumbersBeyondAFloatingFieldAreRefusedAndTheFieldKept)
{
	struct FCase
	{
		double Number;
		bool bFloat;
		bool bDouble;
	};
	const double Inf = std::numeric_limits<double>::infinity();
	// The largest float is about 3.4e38, so 3.5e38 and -1e300 fit a double but not a float.
	// Infinities and NaN are refused for both, even though the types themselves can hold them.
	const FCase Cases[] = {
		{0.25, true, true},
		{double(std::numeric_limits<float>::max()), true, true},
		{-double(std::numeric_limits<float>::max()), true, true},
		{3.5e38, false, true},
		{-1e300, false, true},
		{Inf, false, false},
		{-Inf, false, false},
		{std::numeric_limits<double>::quiet_NaN(), false, false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Number);
		const TSharedPtr<FJsonValue> Json = MakeShared<FJsonValueNumber>(Case.Number);
		// 7 is a marker that must still be there after a refused read.
		float F = 7.f;
		EXPECT_EQ(FVeskPropertyJson::ReadValue(*VeskTypeOf<float>(), &F, Json), Case.bFloat);
		EXPECT_EQ(F, Case.bFloat ? float(Case.Number) : 7.f);
		double D = 7.0;
		EXPECT_EQ(FVeskPropertyJson::ReadValue(*VeskTypeOf<double>(), &D, Json), Case.bDouble);
		EXPECT_EQ(D, Case.bDouble ? Case.Number : 7.0);
	}
	// The slot text that showed it: the other fields are still read.
	TSharedPtr<FJsonObject> Object;
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FString(TEXT(R"({"X":3.5e38,"Y":2})"))), Object));
	FFloatRecord Record;
	// The failure of one field is reported for the whole struct but does not stop the read: X
	// keeps its default of 1 and Y becomes 2.
	EXPECT_FALSE(FVeskPropertyJson::ReadStruct(FFloatRecord::StaticStruct(), &Record, *Object));
	EXPECT_EQ(Record.X, 1.f);
	EXPECT_EQ(Record.Y, 2);
}

TEST(ConsoleVariables, RegisteredDefaultsAreFoundIgnoringCaseAndCanBeSet)
{
	EXPECT_EQ(IConsoleManager::Get().FindConsoleVariable(TEXT("r.Test.Missing")), nullptr);
	IConsoleVariable* Var = IConsoleManager::Get().RegisterConsoleVariable(TEXT("r.Test.Strands"), 1, TEXT("test"));
	ASSERT_NE(Var, nullptr);
	EXPECT_EQ(IConsoleManager::Get().FindConsoleVariable(TEXT("R.TEST.STRANDS")), Var);
	EXPECT_EQ(Var->GetInt(), 1);
	Var->Set(0);
	EXPECT_EQ(IConsoleManager::Get().FindConsoleVariable(TEXT("r.Test.Strands"))->GetInt(), 0);
	// Registering a name again returns the existing variable and ignores the new default: the
	// value stays the 0 set above, not 5.
	EXPECT_EQ(IConsoleManager::Get().RegisterConsoleVariable(TEXT("r.Test.Strands"), 5, TEXT("again")), Var);
	EXPECT_EQ(Var->GetInt(), 0);
	// The variable was registered with an integer, yet a fraction set as text is kept for
	// GetFloat.
	Var->Set(TEXT("2.5"));
	EXPECT_FLOAT_EQ(Var->GetFloat(), 2.5f);
	// The console manager is shared by the whole process, so the test takes its variable out
	// again. Var is not used after this.
	IConsoleManager::Get().UnregisterConsoleObject(TEXT("r.Test.Strands"));
	EXPECT_EQ(IConsoleManager::Get().FindConsoleVariable(TEXT("r.Test.Strands")), nullptr);
}
