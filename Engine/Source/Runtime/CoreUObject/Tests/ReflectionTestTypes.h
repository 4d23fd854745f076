// Classes, structs and enums the CoreUObject tests register, shaped like the
// system's own reflected types.
#pragma once

#include "CoreUObject.h"

UENUM()
enum class ETestMode : uint8
{
	Slow,
	Fast = 5,
	Turbo
};
VESK_ENUM(ETestMode, Slow, Fast, Turbo)

// Unscoped, as some of the system's enums are.
UENUM()
enum ETestPlainKind
{
	PLAIN_NONE = 0,
	PLAIN_ONE = 1,
	PLAIN_TWO = 2
};
VESK_ENUM(ETestPlainKind, PLAIN_NONE, PLAIN_ONE, PLAIN_TWO)

class UTestNode;

USTRUCT()
struct FTestInner
{
	VESK_STRUCT(FTestInner)
	UPROPERTY() FString Label;
	UPROPERTY() int32 Count = 0;
	UPROPERTY() UTestNode* Node = nullptr;
};

USTRUCT()
struct FTestRecordBase
{
	VESK_STRUCT(FTestRecordBase)
	virtual ~FTestRecordBase() = default;
	UPROPERTY() int32 ID = -1;
};

// Every field kind, on a struct that derives from another.
USTRUCT()
struct FTestRecord : public FTestRecordBase
{
	VESK_STRUCT(FTestRecord, FTestRecordBase)
	UPROPERTY() bool bFlag = false;
	UPROPERTY() int8 I8 = 0;
	UPROPERTY() int16 I16 = 0;
	UPROPERTY() int64 I64 = 0;
	UPROPERTY() uint8 U8 = 0;
	UPROPERTY() uint16 U16 = 0;
	UPROPERTY() uint32 U32 = 0;
	UPROPERTY() uint64 U64 = 0;
	UPROPERTY() float F = 0.f;
	UPROPERTY() double D = 0.0;
	UPROPERTY() FString Str;
	UPROPERTY() FName Name;
	UPROPERTY() FText Text;
	UPROPERTY() ETestMode Mode = ETestMode::Slow;
	UPROPERTY() FTestInner Inner;
	UPROPERTY() TArray<FTestInner> Inners;
	UPROPERTY() TArray<int32> Numbers;
	UPROPERTY() TMap<FString, int32> Scores;
	UPROPERTY() TMap<FString, UTestNode*> NodesByName;
	UPROPERTY() UTestNode* Node = nullptr;
	UPROPERTY() TObjectPtr<UTestNode> NodePtr;
	UPROPERTY() TSubclassOf<UTestNode> NodeClass;
	UPROPERTY() TWeakObjectPtr<UTestNode> WeakNode;
	UPROPERTY() TSoftObjectPtr<UTestNode> SoftNode;
	UPROPERTY() TSoftClassPtr<UTestNode> SoftNodeClass;
	int32 NotRegistered = 0;
};

DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FTestOnLines, const TArray<FString>&, InData, FString, InMsg);
DECLARE_DYNAMIC_DELEGATE_OneParam(FTestOnInner, const FTestInner&, Inner);
DECLARE_DYNAMIC_DELEGATE_RetVal_TwoParams(int32, FTestAdd, int32, A, int32, B);
DECLARE_DYNAMIC_MULTICAST_DELEGATE(FTestOnPing);

// A graph node: references through a field, an array, a map, a struct, a
// class reference and an AddReferencedObjects hook; a weak one that must not keep.
UCLASS()
class UTestNode : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UTestNode, UObject)

public:
	UPROPERTY() UTestNode* Next = nullptr;
	UPROPERTY() TArray<TObjectPtr<UTestNode>> Children;
	UPROPERTY() TMap<FString, UTestNode*> ByName;
	UPROPERTY() FTestInner Inner;
	UPROPERTY() TArray<FTestInner> Inners;
	UPROPERTY() TWeakObjectPtr<UTestNode> Weak;
	// Not a registered property; reported by AddReferencedObjects.
	UTestNode* Hidden = nullptr;

	static void AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector);

	virtual void BeginDestroy() override;
	virtual void FinishDestroy() override;

	// Names of objects in BeginDestroy / FinishDestroy order, for tests.
	static TArray<FString>& DestroyLog();
};

UCLASS(config = Game)
class UTestBase : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UTestBase, UObject)

public:
	UTestBase();
	virtual FString Describe() const { return TEXT("Base"); }

	UPROPERTY(Config) FString ServerName = TEXT("local");
	UPROPERTY(Config) ETestMode Mode = ETestMode::Slow;

	UFUNCTION() void OnLines(const TArray<FString>& InData, FString InMsg);
	UFUNCTION() void OnPing();
	UFUNCTION() virtual void OnInner(const FTestInner& Inner);
	UFUNCTION() int32 Add(int32 A, int32 B) { return A + B + Offset; }
	UFUNCTION() static float Sample(float Param) { return Param * 2.0f; }
	UFUNCTION() FString Label() const noexcept { return TEXT("label:") + GetName(); }
	void NotAFunction() {}

	TArray<FString> Received;
	// Names of the objects whose OnPing ran, in call order, across objects.
	static TArray<FString>& PingLog();
	int32 Offset = 0;
	int32 ConstructorRuns = 0;
	FString NameSeenInConstructor;
	UClass* ClassSeenInConstructor = nullptr;
	bool bPostInitRan = false;

	virtual void PostInitProperties() override;
};

UCLASS()
class UTestDerived : public UTestBase
{
	GENERATED_BODY()
	VESK_CLASS(UTestDerived, UTestBase)

public:
	// The engine's initializer form.
	explicit UTestDerived(const FObjectInitializer& ObjectInitializer);
	virtual FString Describe() const override { return TEXT("Derived+") + Super::Describe(); }
	virtual void OnInner(const FTestInner& Inner) override;

	UPROPERTY() TObjectPtr<UTestNode> Component;
};

UCLASS()
class UTestOther : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UTestOther, UObject)
};

UCLASS(Abstract)
class UTestAbstract : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UTestAbstract, UObject)

public:
	virtual void Pure() = 0;
};

// A world-like object: objects inside it find it through GetWorld-style outer walks.
UCLASS()
class ATestActor : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(ATestActor, UObject)
};

// Runs the garbage collector from its constructor, which must not free anything.
UCLASS()
class UTestCollectsWhileMade : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UTestCollectsWhileMade, UObject)

public:
	UTestCollectsWhileMade();
	UPROPERTY() UTestNode* MadeInConstructor = nullptr;
};

// A settings class filed under its own config name, as the system's settings are.
UCLASS(config = VeskUObjectTest)
class UTestSettings : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UTestSettings, UObject)

public:
	UPROPERTY(Config) FString ApiKey = TEXT("none");
	UPROPERTY(Config) bool bSpeak = false;
	UPROPERTY(Config) ETestMode Mode = ETestMode::Slow;
	UPROPERTY(Config) int32 Retries = 3;
	UPROPERTY(Config) float Volume = 1.0f;
	UPROPERTY(Config) TArray<FString> Voices;
	UPROPERTY(Config) FTestInner Inner;
	UPROPERTY(Config) TSubclassOf<UTestBase> BaseClass;
	UPROPERTY(Config) TSoftObjectPtr<UTestNode> Pose;
	UPROPERTY() int32 NotConfig = 0;
};
