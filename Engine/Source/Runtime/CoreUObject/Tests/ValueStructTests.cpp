// The engine's value structs (transform, vector, quaternion, GUID) and
// single-cast dynamic delegates as registered fields: what content and config
// text can set and what scripts can bind.
#include "ReflectionTestTypes.h"
#include "UObject/PropertyText.h"

#include <gtest/gtest.h>

DECLARE_DYNAMIC_DELEGATE_OneParam(FTestPlacedDelegate, int32, Index);

USTRUCT()
struct FTestPlacement
{
	// Where and ID have no initialiser here and rely on their own default constructors. The tests
	// below expect an identity transform and a GUID of zeros from them.
	VESK_STRUCT(FTestPlacement)
	UPROPERTY() FTransform Where;
	UPROPERTY() FVector Offset = FVector(0, 0, 0);
	UPROPERTY() FGuid ID;
	UPROPERTY() FTestPlacedDelegate OnPlaced;
};

IMPLEMENT_VESK_STRUCT(FTestPlacement, "/Script/CoreUObjectTests")
{
	VESK_PROPERTY(Where);
	VESK_PROPERTY(Offset);
	VESK_PROPERTY(ID);
	VESK_PROPERTY(OnPlaced);
}

namespace
{
	FString ExportPlacement(const FTestPlacement& Value)
	{
		FString Out;
		// The type description tells the exporter how to read the untyped pointer, so the two
		// arguments must name the same struct.
		VeskExportText(VeskTypeOf<FTestPlacement>(), &Value, Out);
		return Out;
	}
}

// Compares each struct's path and its fields in declared order, then checks that a registered
// field of such a type points to the very same struct object.
TEST(CoreUObjectValueStructs, AreStructsOfTheCorePackageWithTheEngineFields)
{
	struct FCase
	{
		UScriptStruct* Struct;
		const TCHAR* Path;
		const TCHAR* Fields;
	};
	const FCase Cases[] = {
		{TBaseStructure<FTransform>::Get(), TEXT("/Script/CoreUObject.Transform"), TEXT("Rotation,Translation,Scale3D")},
		{TBaseStructure<FVector>::Get(), TEXT("/Script/CoreUObject.Vector"), TEXT("X,Y,Z")},
		{TBaseStructure<FQuat>::Get(), TEXT("/Script/CoreUObject.Quat"), TEXT("X,Y,Z,W")},
		{TBaseStructure<FGuid>::Get(), TEXT("/Script/CoreUObject.Guid"), TEXT("A,B,C,D")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(VeskStringToUtf8(FString(Case.Path)));
		ASSERT_NE(Case.Struct, nullptr);
		EXPECT_EQ(Case.Struct->GetPathName(), Case.Path);
		FString Names;
		for (const FVeskField* Field : Case.Struct->GetFields())
		{
			// Joins the names with commas, none before the first, so a missing, extra or reordered
			// field changes the string.
			Names += (Names.IsEmpty() ? TEXT("") : TEXT(",")) + Field->GetName();
			EXPECT_TRUE(Field->HasAnyPropertyFlags(CPF_BlueprintVisible));
		}
		EXPECT_EQ(Names, Case.Fields);
	}

	const UScriptStruct* Placement = FTestPlacement::StaticStruct();
	EXPECT_EQ(Placement->FindFieldByName(TEXT("Where"))->Type->GetStruct(), TBaseStructure<FTransform>::Get());
	EXPECT_EQ(Placement->FindFieldByName(TEXT("ID"))->Type->GetStruct(), TBaseStructure<FGuid>::Get());
	const FVeskField* OnPlaced = Placement->FindFieldByName(TEXT("OnPlaced"));
	// Asserted, since the lines below dereference it.
	ASSERT_NE(OnPlaced, nullptr);
	EXPECT_EQ(OnPlaced->Type->Kind, EVeskFieldKind::Delegate);
	EXPECT_EQ(FString(LexToString(OnPlaced->Type->Kind)), TEXT("Delegate"));
	// FTestPlacedDelegate loses its F prefix and gains the suffix.
	EXPECT_EQ(FString(OnPlaced->Type->SignatureName()), TEXT("TestPlacedDelegate__DelegateSignature"));
	// A delegate field doesn't count as holding object references, even though a binding names an
	// object.
	EXPECT_FALSE(OnPlaced->Type->MayHoldObjectReferences());
	// A type named without the prefix keeps its whole name.
	EXPECT_EQ(VeskDelegateSignatureName(TEXT("AudioToLipsyncBPDelegate")), TEXT("AudioToLipsyncBPDelegate__DelegateSignature"));
}

// Writes a placement with a few values set and compares the whole text, then reads a partial text
// into a fresh one.
TEST(CoreUObjectValueStructs, TextFormIsTheEngineOneAndATransformReadsBackPartly)
{
	FTestPlacement Value;
	// Only the translation and the ID are set, so the other numbers in the expected text are
	// defaults, such as W=1 for the unrotated quaternion.
	Value.Where.SetTranslation(FVector(10, -20, 90));
	Value.ID = FGuid(1, 2, 3, 4);
	EXPECT_EQ(ExportPlacement(Value),
		TEXT("(Where=(Rotation=(X=0.000000,Y=0.000000,Z=0.000000,W=1.000000),Translation=(X=10.000000,Y=-20.000000,Z=90.000000),"
			 "Scale3D=(X=1.000000,Y=1.000000,Z=1.000000)),Offset=(X=0.000000,Y=0.000000,Z=0.000000),ID=(A=1,B=2,C=3,D=4),OnPlaced=\"\")"));

	// A text that names only the translation keeps the rest of the identity.
	FTestPlacement Read;
	// Import changes just the parts the text names. Rotation and scale keep their identity values,
	// and ID=(D=7) leaves A, B and C at 0.
	ASSERT_TRUE(VeskImportText(VeskTypeOf<FTestPlacement>(), FString(TEXT("(Where=(Translation=(X=1,Y=2,Z=3)),ID=(D=7))")), &Read));
	EXPECT_EQ(Read.Where.GetTranslation().X, 1.0);
	EXPECT_EQ(Read.Where.GetTranslation().Z, 3.0);
	EXPECT_EQ(Read.Where.GetRotation().W, 1.0);
	EXPECT_EQ(Read.Where.GetScale3D().Y, 1.0);
	EXPECT_EQ(Read.ID, FGuid(0, 0, 0, 7));

	// A binding is never taken from text.
	EXPECT_FALSE(VeskImportText(VeskTypeOf<FTestPlacement>(), FString(TEXT("(OnPlaced=\"/Script/X.Y.Z\")")), &Read));
}

TEST(CoreUObjectValueStructs, ABoundDelegateShowsItsObjectAndFunction)
{
	UTestNode* Node = NewObject<UTestNode>();
	FTestPlacement Value;
	// UTestNode declares no function of this name. The exported text is expected to show the name
	// as it was bound, after the object's path.
	Value.OnPlaced.BindUFunction(Node, TEXT("HandleIndex"));
	const FString Text = ExportPlacement(Value);
	// Looks for the delegate's part alone, with the path taken from the object, because the node
	// was created without a fixed name.
	EXPECT_TRUE(Text.Contains(TEXT("OnPlaced=\"") + Node->GetPathName() + TEXT(".HandleIndex\""))) << VeskStringToUtf8(Text);
}
