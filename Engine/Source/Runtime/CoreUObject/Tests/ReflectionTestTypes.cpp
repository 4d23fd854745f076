/*
 * Registers the test structs and classes field by field under one script package, and defines the
 * methods that leave traces for tests to read. Calls to the bound handlers are written to the
 * receiving object's own Received array. Pings and the two stages of destruction also go to
 * function-local static logs, which outlive the objects they name. Those logs are shared by all
 * tests in the process and are not emptied here, so a test has to clear them or allow for earlier
 * entries.
 */
#include "ReflectionTestTypes.h"

IMPLEMENT_VESK_STRUCT(FTestInner, "/Script/CoreUObjectTests")
{
	VESK_PROPERTY(Label);
	VESK_PROPERTY(Count, CPF_SaveGame);
	VESK_PROPERTY(Node);
}

IMPLEMENT_VESK_STRUCT(FTestRecordBase, "/Script/CoreUObjectTests")
{
	VESK_PROPERTY(ID);
}

// NotRegistered is left out of the list on purpose of its name, and ID is listed by the base
// struct alone.
IMPLEMENT_VESK_STRUCT(FTestRecord, "/Script/CoreUObjectTests")
{
	VESK_PROPERTY(bFlag);
	VESK_PROPERTY(I8);
	VESK_PROPERTY(I16);
	VESK_PROPERTY(I64);
	VESK_PROPERTY(U8);
	VESK_PROPERTY(U16);
	VESK_PROPERTY(U32);
	VESK_PROPERTY(U64);
	VESK_PROPERTY(F);
	VESK_PROPERTY(D);
	VESK_PROPERTY(Str);
	VESK_PROPERTY(Name);
	VESK_PROPERTY(Text);
	VESK_PROPERTY(Mode);
	VESK_PROPERTY(Inner);
	VESK_PROPERTY(Inners);
	VESK_PROPERTY(Numbers);
	VESK_PROPERTY(Scores);
	VESK_PROPERTY(NodesByName);
	VESK_PROPERTY(Node);
	VESK_PROPERTY(NodePtr);
	VESK_PROPERTY(NodeClass);
	VESK_PROPERTY(WeakNode);
	VESK_PROPERTY(SoftNode);
	VESK_PROPERTY(SoftNodeClass, CPF_Transient);
}

IMPLEMENT_VESK_CLASS(UTestNode, "/Script/CoreUObjectTests")
{
	VESK_PROPERTY(Next);
	VESK_PROPERTY(Children);
	VESK_PROPERTY(ByName);
	VESK_PROPERTY(Inner);
	VESK_PROPERTY(Inners);
	VESK_PROPERTY(Weak);
}

void UTestNode::AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector)
{
	Super::AddReferencedObjects(InThis, Collector);
	// The hook is static, so the object arrives as a plain UObject and has to be cast. Without
	// this report, a node held only through Hidden would look unreferenced to the collector.
	Collector.AddReferencedObject(static_cast<UTestNode*>(InThis)->Hidden, InThis);
}

TArray<FString>& UTestNode::DestroyLog()
{
	static TArray<FString> Log;
	return Log;
}

void UTestNode::BeginDestroy()
{
	// Logged before the base call, while the name can still be read. A node N leaves "Begin:N" and
	// later "Finish:N".
	DestroyLog().Add(TEXT("Begin:") + GetName());
	Super::BeginDestroy();
}

void UTestNode::FinishDestroy()
{
	DestroyLog().Add(TEXT("Finish:") + GetName());
	Super::FinishDestroy();
}

UTestBase::UTestBase()
{
	++ConstructorRuns;
	// Name and class are copied while the constructor runs, so a test can see that both were set
	// before it started.
	NameSeenInConstructor = GetName();
	ClassSeenInConstructor = GetClass();
}

void UTestBase::PostInitProperties()
{
	Super::PostInitProperties();
	bPostInitRan = true;
}

void UTestBase::OnLines(const TArray<FString>& InData, FString InMsg)
{
	for (const FString& Line : InData)
	{
		// One entry per line: object B with line x and message m adds "B:x/m". An empty array adds
		// nothing.
		Received.Add(GetName() + TEXT(":") + Line + TEXT("/") + InMsg);
	}
}

void UTestBase::OnPing()
{
	Received.Add(GetName() + TEXT(":Ping"));
	// The shared log shows the order of calls across objects, which the per-object array can't.
	PingLog().Add(GetName());
}

TArray<FString>& UTestBase::PingLog()
{
	static TArray<FString> Log;
	return Log;
}

void UTestBase::OnInner(const FTestInner& Inner)
{
	Received.Add(TEXT("Base:") + Inner.Label);
}

IMPLEMENT_VESK_CLASS(UTestBase, "/Script/CoreUObjectTests")
{
	VESK_CONFIG("Game");
	VESK_PROPERTY(ServerName, CPF_Config);
	VESK_PROPERTY(Mode, CPF_Config);
	VESK_FUNCTION(OnLines);
	VESK_FUNCTION(OnPing);
	VESK_FUNCTION(OnInner);
	VESK_FUNCTION(Add);
	VESK_FUNCTION(Sample);
	VESK_FUNCTION(Label);
}

UTestDerived::UTestDerived(const FObjectInitializer& ObjectInitializer) : Super()
{
	Component = CreateDefaultSubobject<UTestNode>(TEXT("Component"));
}

void UTestDerived::OnInner(const FTestInner& Inner)
{
	// Doesn't call the base version, so one call leaves one entry, and its prefix tells which
	// override ran.
	Received.Add(TEXT("Derived:") + Inner.Label);
}

IMPLEMENT_VESK_CLASS(UTestDerived, "/Script/CoreUObjectTests")
{
	VESK_PROPERTY(Component);
}

IMPLEMENT_VESK_CLASS(UTestOther, "/Script/CoreUObjectTests") {}
IMPLEMENT_VESK_CLASS(UTestAbstract, "/Script/CoreUObjectTests") {}
IMPLEMENT_VESK_CLASS(ATestActor, "/Script/CoreUObjectTests") {}

UTestCollectsWhileMade::UTestCollectsWhileMade()
{
	MadeInConstructor = NewObject<UTestNode>(this, TEXT("Early"));
	// Collects while this object is still being constructed, when the new node is held only by its
	// half-made owner.
	CollectGarbage();
}

IMPLEMENT_VESK_CLASS(UTestCollectsWhileMade, "/Script/CoreUObjectTests")
{
	VESK_PROPERTY(MadeInConstructor);
}

IMPLEMENT_VESK_CLASS(UTestSettings, "/Script/CoreUObjectTests")
{
	VESK_CONFIG("VeskUObjectTest");
	VESK_PROPERTY(ApiKey, CPF_Config);
	VESK_PROPERTY(bSpeak, CPF_Config);
	VESK_PROPERTY(Mode, CPF_Config);
	VESK_PROPERTY(Retries, CPF_Config);
	VESK_PROPERTY(Volume, CPF_Config);
	VESK_PROPERTY(Voices, CPF_Config);
	VESK_PROPERTY(Inner, CPF_Config);
	VESK_PROPERTY(BaseClass, CPF_Config);
	VESK_PROPERTY(Pose, CPF_Config);
	// Registered without the config flag, so the class has a property that is known to reflection
	// but not marked for config.
	VESK_PROPERTY(NotConfig);
}

// Known to the tests only by its path, as content names classes.
class UTestOnlyByName : public UTestBase
{
	VESK_CLASS(UTestOnlyByName, UTestBase)

public:
	virtual FString Describe() const override { return TEXT("ByName"); }
};

IMPLEMENT_VESK_CLASS(UTestOnlyByName, "/Script/CoreUObjectTests") {}
