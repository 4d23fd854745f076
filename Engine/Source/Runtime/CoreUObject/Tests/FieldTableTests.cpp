/*
 * Checks that the field tables of structs, classes and enums match the C++ types they describe.
 * Code that knows a field only by name first looks up its descriptor, turns that into an address
 * inside a given object, and then works on the value through the operations of the field's type.
 * The tests take this path for plain values, enums, nested structs, arrays, maps and object
 * references, and compare the result with the real members. Casts from the untyped addresses are
 * unchecked, so each has to fit the kind of its field.
 */
#include "ReflectionTestTypes.h"

#include <gtest/gtest.h>

namespace
{
	// One expected row: the registered name and the kind of its type.
	struct FFieldCase
	{
		const TCHAR* Name;
		EVeskFieldKind Kind;
	};

	// Every registered field of FTestRecord, parents' first, in registration order.
	const FFieldCase RecordFields[] = {
		{TEXT("ID"), EVeskFieldKind::Int32},
		{TEXT("bFlag"), EVeskFieldKind::Bool},
		{TEXT("I8"), EVeskFieldKind::Int8},
		{TEXT("I16"), EVeskFieldKind::Int16},
		{TEXT("I64"), EVeskFieldKind::Int64},
		{TEXT("U8"), EVeskFieldKind::UInt8},
		{TEXT("U16"), EVeskFieldKind::UInt16},
		{TEXT("U32"), EVeskFieldKind::UInt32},
		{TEXT("U64"), EVeskFieldKind::UInt64},
		{TEXT("F"), EVeskFieldKind::Float},
		{TEXT("D"), EVeskFieldKind::Double},
		{TEXT("Str"), EVeskFieldKind::String},
		{TEXT("Name"), EVeskFieldKind::Name},
		{TEXT("Text"), EVeskFieldKind::Text},
		{TEXT("Mode"), EVeskFieldKind::Enum},
		{TEXT("Inner"), EVeskFieldKind::Struct},
		{TEXT("Inners"), EVeskFieldKind::Array},
		{TEXT("Numbers"), EVeskFieldKind::Array},
		{TEXT("Scores"), EVeskFieldKind::Map},
		{TEXT("NodesByName"), EVeskFieldKind::Map},
		{TEXT("Node"), EVeskFieldKind::Object},
		{TEXT("NodePtr"), EVeskFieldKind::Object},
		{TEXT("NodeClass"), EVeskFieldKind::Class},
		{TEXT("WeakNode"), EVeskFieldKind::WeakObject},
		{TEXT("SoftNode"), EVeskFieldKind::SoftObject},
		{TEXT("SoftNodeClass"), EVeskFieldKind::SoftClass},
	};
}

TEST(CoreUObjectFieldTables, StructFieldsAreEnumeratedParentsFirstWithTheirKinds)
{
	UScriptStruct* Struct = TBaseStructure<FTestRecord>::Get();
	// Both ways of asking must give the same descriptor object, since types are compared by
	// address.
	ASSERT_EQ(Struct, FTestRecord::StaticStruct());
	// The reflected name leaves out the F prefix, while the C++ name keeps it.
	EXPECT_EQ(Struct->GetName(), TEXT("TestRecord"));
	EXPECT_EQ(Struct->GetCppName(), TEXT("FTestRecord"));
	EXPECT_EQ(Struct->GetPathName(), TEXT("/Script/CoreUObjectTests.TestRecord"));
	EXPECT_EQ(Struct->GetSuperStruct(), FTestRecordBase::StaticStruct());
	EXPECT_EQ(Struct->GetStructureSize(), int32(sizeof(FTestRecord)));

	const TArray<const FVeskField*>& Fields = Struct->GetFields();
	// The loop uses one index for both lists, so their lengths must agree first. A field added to
	// FTestRecord needs a row in the table, at the same position.
	ASSERT_EQ(Fields.Num(), int32(std::size(RecordFields)));
	for (int32 i = 0; i < Fields.Num(); ++i)
	{
		SCOPED_TRACE(VeskStringToUtf8(FString(RecordFields[i].Name)));
		EXPECT_EQ(Fields[i]->GetName(), RecordFields[i].Name);
		EXPECT_EQ(Fields[i]->Type->Kind, RecordFields[i].Kind);
		// Compares addresses: the lookup by name has to return the very descriptor that is in the
		// list.
		EXPECT_EQ(Struct->FindFieldByName(FName(RecordFields[i].Name)), Fields[i]);
	}
	EXPECT_EQ(Struct->FindFieldByName(TEXT("NotRegistered")), nullptr);
	EXPECT_TRUE(Struct->FindFieldByName(TEXT("SoftNodeClass"))->HasAnyPropertyFlags(CPF_Transient));
	EXPECT_TRUE(FTestInner::StaticStruct()->FindFieldByName(TEXT("Count"))->HasAnyPropertyFlags(CPF_SaveGame));
}

TEST(CoreUObjectFieldTables, ValuesAreReachedThroughTheDescriptors)
{
	UScriptStruct* Struct = FTestRecord::StaticStruct();
	FTestRecord Record;
	// Finds a field by name and gives its address inside Record. The name must be a registered
	// one, because an unknown name gives null and the result is dereferenced at once.
	auto Value = [&](const TCHAR* Name) { return Struct->ContainerPtrToValuePtr(*Struct->FindFieldByName(Name), &Record); };

	// Scalars and the parent's field land in the right members.
	*static_cast<int32*>(Value(TEXT("ID"))) = 42;
	*static_cast<uint16*>(Value(TEXT("U16"))) = 65535;
	*static_cast<FString*>(Value(TEXT("Str"))) = TEXT("hello");
	// ID belongs to the parent struct, so its offset also has to hold when counted from the start
	// of the derived one.
	EXPECT_EQ(Record.ID, 42);
	EXPECT_EQ(Record.U16, 65535);
	EXPECT_EQ(Record.Str, TEXT("hello"));

	// Enum: integer access and names.
	const FVeskType* ModeType = Struct->FindFieldByName(TEXT("Mode"))->Type;
	// The value goes in as a plain integer, so the caller need not know how wide the enum is
	// stored. Six is Turbo.
	ModeType->SetEnumValue(Value(TEXT("Mode")), 6);
	EXPECT_EQ(Record.Mode, ETestMode::Turbo);
	EXPECT_EQ(ModeType->GetEnumValue(Value(TEXT("Mode"))), 6);
	EXPECT_EQ(ModeType->GetEnum(), StaticEnum<ETestMode>());

	// Nested struct through its own table.
	const FVeskType* InnerType = Struct->FindFieldByName(TEXT("Inner"))->Type;
	// The address of Inner serves as the container for the next lookup, since the offset of Count
	// is counted from the start of FTestInner and not from Record.
	UScriptStruct* InnerStruct = InnerType->GetStruct();
	ASSERT_EQ(InnerStruct, FTestInner::StaticStruct());
	*static_cast<int32*>(InnerStruct->ContainerPtrToValuePtr(*InnerStruct->FindFieldByName(TEXT("Count")), Value(TEXT("Inner")))) = 9;
	EXPECT_EQ(Record.Inner.Count, 9);

	// Array of structs: resize, then write the second element.
	const FVeskType* InnersType = Struct->FindFieldByName(TEXT("Inners"))->Type;
	void* Inners = Value(TEXT("Inners"));
	// The resize comes before any element address is taken, because growing an array may move its
	// elements.
	InnersType->ArraySetNum(Inners, 2);
	ASSERT_EQ(InnersType->ArrayNum(Inners), 2);
	static_cast<FTestInner*>(InnersType->ArrayGet(Inners, 1))->Label = TEXT("second");
	EXPECT_EQ(Record.Inners[1].Label, TEXT("second"));
	// For an array, Inner describes the element. For a map it describes the value, and Key
	// describes the key.
	EXPECT_EQ(InnersType->Inner->Kind, EVeskFieldKind::Struct);

	// Map: add through a key value, visit in insertion order.
	const FVeskType* ScoresType = Struct->FindFieldByName(TEXT("Scores"))->Type;
	EXPECT_EQ(ScoresType->Key->Kind, EVeskFieldKind::String);
	EXPECT_EQ(ScoresType->Inner->Kind, EVeskFieldKind::Int32);
	void* Scores = Value(TEXT("Scores"));
	// The key b is added before a, so that insertion order differs from sorted order. MapAdd takes
	// the address of a key and returns the address of its value, which is filled in at once.
	const FString KeyB = TEXT("b"), KeyA = TEXT("a");
	*static_cast<int32*>(ScoresType->MapAdd(Scores, &KeyB)) = 2;
	*static_cast<int32*>(ScoresType->MapAdd(Scores, &KeyA)) = 1;
	TArray<FString> Seen;
	ScoresType->MapForEach(Scores, [&](const void* K, void* V) { Seen.Add(*static_cast<const FString*>(K) + FString::Printf(TEXT("=%d"), *static_cast<int32*>(V))); });
	ASSERT_EQ(Seen.Num(), 2);
	EXPECT_EQ(Seen[0], TEXT("b=2"));
	EXPECT_EQ(Seen[1], TEXT("a=1"));

	// Lifecycle operations make and copy whole values.
	alignas(FTestRecord) unsigned char Raw[sizeof(FTestRecord)];
	// Raw is only bytes at first. The struct must be constructed there before the copy, because
	// copying assigns to strings and arrays that have to exist already.
	Struct->InitializeStruct(Raw);
	Struct->CopyScriptStruct(Raw, &Record);
	// The nested array and its strings arrived too, not just the plain members.
	EXPECT_EQ(reinterpret_cast<FTestRecord*>(Raw)->Inners[1].Label, TEXT("second"));
	// A byte buffer runs no destructor, so without this call the memory held by the copied strings
	// and arrays would leak.
	Struct->DestroyStruct(Raw);
}

TEST(CoreUObjectFieldTables, ObjectFieldsCheckTheDeclaredClass)
{
	UScriptStruct* Struct = FTestRecord::StaticStruct();
	FTestRecord Record;
	UTestNode* Node = NewObject<UTestNode>();
	UTestOther* Other = NewObject<UTestOther>();

	struct FCase
	{
		const TCHAR* Field;
		UObject* Value;
		bool bAccepted;
	};
	// A class field takes a class that fits UTestNode, so neither UTestOther's class nor an
	// ordinary node object will do. Null comes last, when Node already holds an object, and so
	// shows that a field can be cleared.
	const FCase Cases[] = {
		{TEXT("Node"), Node, true},
		{TEXT("Node"), Other, false},
		{TEXT("NodePtr"), Node, true},
		{TEXT("NodeClass"), UTestNode::StaticClass(), true},
		{TEXT("NodeClass"), UTestOther::StaticClass(), false},
		{TEXT("NodeClass"), Node, false},
		{TEXT("WeakNode"), Node, true},
		{TEXT("Node"), nullptr, true},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(VeskStringToUtf8(FString(Case.Field)));
		const FVeskField* Field = Struct->FindFieldByName(Case.Field);
		void* Value = Struct->ContainerPtrToValuePtr(*Field, &Record);
		EXPECT_EQ(Field->Type->SetObject(Value, Case.Value), Case.bAccepted);
		// Refused values are not read back; for them only the answer of SetObject is checked.
		if (Case.bAccepted)
		{
			EXPECT_EQ(Field->Type->GetObject(Value), Case.Value);
		}
	}
	EXPECT_EQ(Struct->FindFieldByName(TEXT("Node"))->Type->GetPropertyClass(), UTestNode::StaticClass());
	// For a class field this is the class that values must derive from, not UClass itself.
	EXPECT_EQ(Struct->FindFieldByName(TEXT("NodeClass"))->Type->GetPropertyClass(), UTestNode::StaticClass());

	const FVeskType* SoftType = Struct->FindFieldByName(TEXT("SoftNode"))->Type;
	SoftType->SetSoftPath(&Record.SoftNode, FSoftObjectPath(Node));
	EXPECT_EQ(SoftType->GetSoftPath(&Record.SoftNode).ToString(), Node->GetPathName());
	// The field stores a path, and asking for the object resolves that path to the live node.
	EXPECT_EQ(SoftType->GetObject(&Record.SoftNode), Node);
}

TEST(CoreUObjectFieldTables, ClassFieldsIncludeInheritedOnesAndConfigName)
{
	UClass* Derived = UTestDerived::StaticClass();
	TArray<FString> Names;
	for (const FVeskField* Field : Derived->GetFields())
	{
		Names.Add(Field->GetName());
	}
	// The indexes below need three names, and the exact count would also catch a field listed
	// twice.
	ASSERT_EQ(Names.Num(), 3);
	EXPECT_EQ(Names[0], TEXT("ServerName"));
	EXPECT_EQ(Names[1], TEXT("Mode"));
	EXPECT_EQ(Names[2], TEXT("Component"));
	EXPECT_TRUE(Derived->FindFieldByName(TEXT("ServerName"))->HasAnyPropertyFlags(CPF_Config));
	// The config name is inherited, as UCLASS(config=...) is.
	EXPECT_EQ(Derived->ClassConfigName, FName(TEXT("Game")));
	// The class flag has to come along with the name.
	EXPECT_TRUE(Derived->HasAnyClassFlags(CLASS_Config));
	EXPECT_TRUE(UTestOther::StaticClass()->ClassConfigName.IsNone());

	// A class works like a struct here: the object is the container, and the descriptor gives the
	// place of the field in it.
	UTestDerived* Object = NewObject<UTestDerived>();
	*static_cast<FString*>(Derived->ContainerPtrToValuePtr(*Derived->FindFieldByName(TEXT("ServerName")), Object)) = TEXT("remote");
	EXPECT_EQ(Object->ServerName, TEXT("remote"));
}

TEST(CoreUObjectFieldTables, EnumNamesFollowTheEngineForms)
{
	UEnum* Mode = StaticEnum<ETestMode>();
	UEnum* Plain = StaticEnum<ETestPlainKind>();
	EXPECT_EQ(Mode->GetName(), TEXT("ETestMode"));
	// Declared entries plus the _MAX entry.
	ASSERT_EQ(Mode->NumEnums(), 4);
	// Slow, Fast and Turbo take positions 0 to 2, and the extra entry follows them.
	EXPECT_EQ(Mode->GetNameByIndex(3).ToString(), TEXT("ETestMode::ETestMode_MAX"));
	// The extra entry is one more than the highest declared value: Turbo is 6, so it gets 7.
	// Positions and values are different things here.
	EXPECT_EQ(Mode->GetValueByIndex(3), 7);

	struct FCase
	{
		UEnum* Enum;
		int64 Value;
		const TCHAR* Qualified;
		const TCHAR* Short;
	};
	// The plain enum has no scope in its names, so its long and short forms are the same.
	const FCase Cases[] = {
		{Mode, 0, TEXT("ETestMode::Slow"), TEXT("Slow")},
		{Mode, 5, TEXT("ETestMode::Fast"), TEXT("Fast")},
		{Mode, 6, TEXT("ETestMode::Turbo"), TEXT("Turbo")},
		{Plain, 2, TEXT("PLAIN_TWO"), TEXT("PLAIN_TWO")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(VeskStringToUtf8(FString(Case.Qualified)));
		EXPECT_EQ(Case.Enum->GetNameByValue(Case.Value).ToString(), Case.Qualified);
		EXPECT_EQ(Case.Enum->GetNameStringByValue(Case.Value), Case.Short);
		EXPECT_EQ(Case.Enum->GetValueByNameString(Case.Short), Case.Value);
		// The qualified form is accepted as well as the short one, and in lower case too.
		EXPECT_EQ(Case.Enum->GetValueByNameString(FString(Case.Qualified).ToLower()), Case.Value);
		EXPECT_EQ(Case.Enum->GetValueByName(FName(Case.Qualified)), Case.Value);
	}
	// INDEX_NONE stands for an unknown name, so the result has to be compared with it before it is
	// used as a value.
	EXPECT_EQ(Mode->GetValueByNameString(TEXT("Warp")), INDEX_NONE);
	// Three lies in the gap between Slow, which is 0, and Fast, which is 5, so no entry has it and
	// the name is empty.
	EXPECT_EQ(Mode->GetNameStringByValue(3), TEXT(""));
	EXPECT_EQ(UEnum::GetValueAsString(ETestMode::Fast), TEXT("ETestMode::Fast"));
	EXPECT_EQ(UEnum::GetValueAsString(PLAIN_ONE), TEXT("PLAIN_ONE"));
	// Evaluated while compiling, so a wrong name stops the build instead of failing a test.
	static_assert(VeskEnumToName(ETestMode::Turbo) == "Turbo");
	static_assert(VeskEnumToName(ETestMode(3)).empty());
}
