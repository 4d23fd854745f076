/*
 * Converts reflected properties to JSON and back, for save games among others. WriteStruct and
 * ReadStruct walk the fields of a type and hand each to WriteValue or ReadValue, which switch on
 * the field kind and recurse into structs, arrays and maps. The two directions must stay in step,
 * since the form one writes is the form the other accepts. Reading is tolerant: a value that
 * doesn't fit makes the result false, but the remaining fields and elements are still read.
 */
#include "Content/VeskContent.h"
#include "Engine/EngineLogs.h"
#include "UObject/SoftObjectPath.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

namespace
{
	FString PathOfObject(const UObject* Object)
	{
		// An object in the transient package won't be there under its path in a later session, so
		// it gets no path and is written as null.
		if (!Object || Object->IsIn(GetTransientPackage()) || Object == GetTransientPackage())
		{
			return FString();
		}
		return Object->GetPathName();
	}

	UObject* ResolveObjectPath(const FString& Path, const UClass* Class)
	{
		if (Path.IsEmpty())
		{
			return nullptr;
		}
		// An object already in memory wins over loading, so a path resolves to the existing
		// instance where there is one.
		if (UObject* Found = StaticFindObject(Class, nullptr, *Path))
		{
			return Found;
		}
		return FVeskContent::LoadAsset(Path, Class);
	}

	TSharedPtr<FJsonValue> WriteInt64(int64 Value)
	{
		// Written as a string because JSON numbers pass through a double, which is exact only up
		// to 2^53: 9007199254740993 would come back as 9007199254740992. The longest 64-bit text
		// has 20 characters, so the buffer has room to spare.
		char Buffer[32];
		std::snprintf(Buffer, sizeof(Buffer), "%" PRId64, Value);
		return MakeShared<FJsonValueString>(FString(UTF8_TO_TCHAR(Buffer)));
	}

	TSharedPtr<FJsonValue> WriteUInt64(uint64 Value)
	{
		char Buffer[32];
		std::snprintf(Buffer, sizeof(Buffer), "%" PRIu64, Value);
		return MakeShared<FJsonValueString>(FString(UTF8_TO_TCHAR(Buffer)));
	}

	bool ReadInteger(const TSharedPtr<FJsonValue>& Json, int64& Out, bool bUnsigned, uint64& OutUnsigned)
	{
		FString Text;
		// Accepts the string form written for 64-bit fields as well as a plain number. Only the
		// output that bUnsigned selects is meaningful.
		if (Json->Type == EJson::String)
		{
			Text = Json->AsString();
			const FTCHARToUTF8 Utf8(*Text);
			char* End = nullptr;
			// The conversion functions set errno on overflow but don't clear it, so an old error
			// would otherwise reject a good number.
			errno = 0;
			if (bUnsigned)
			{
				// strtoull takes a minus sign and wraps, so "-1" would read as
				// 18446744073709551615.
				if (Text.StartsWith(TEXT("-")))
				{
					return false;
				}
				OutUnsigned = std::strtoull(Utf8.Get(), &End, 10);
			}
			else
			{
				Out = std::strtoll(Utf8.Get(), &End, 10);
			}
			// The whole text must be a number in range: errno catches overflow, *End catches
			// "12x", and End at the start catches text without digits.
			return errno == 0 && End && *End == 0 && End != Utf8.Get();
		}
		if (Json->Type == EJson::Number)
		{
			const double Number = Json->AsNumber();
			if (bUnsigned)
			{
				// The limit is 2^64 itself, exclusive, because the largest uint64 has no exact
				// double and would round up to it. The same holds for 2^63 below, whereas -2^63 is
				// exact and allowed. A fraction is cut off, so 3.7 reads as 3.
				if (Number < 0 || Number >= 18446744073709551616.0)
				{
					return false;
				}
				OutUnsigned = uint64(Number);
			}
			else
			{
				if (Number < -9223372036854775808.0 || Number >= 9223372036854775808.0)
				{
					return false;
				}
				Out = int64(Number);
			}
			return true;
		}
		return false;
	}

	// Serves the types of up to 32 bits, uint32 included, whose whole range fits the int64 used in
	// between. The value is range-checked before narrowing, so 300 for a uint8 is refused instead
	// of becoming 44.
	template <typename T>
	bool ReadSmallInteger(const TSharedPtr<FJsonValue>& Json, void* Value)
	{
		int64 Signed = 0;
		uint64 Unsigned = 0;
		if (!ReadInteger(Json, Signed, false, Unsigned))
		{
			return false;
		}
		if (Signed < int64(std::numeric_limits<T>::min()) || Signed > int64(std::numeric_limits<T>::max()))
		{
			return false;
		}
		*static_cast<T*>(Value) = T(Signed);
		return true;
	}
}

TSharedPtr<FJsonValue> FVeskPropertyJson::WriteValue(const FVeskType& Type, const void* Value)
{
	// Value must point at live storage of exactly the type that Kind names, since the casts below
	// check nothing.
	switch (Type.Kind)
	{
	case EVeskFieldKind::Bool: return MakeShared<FJsonValueBoolean>(*static_cast<const bool*>(Value));
	case EVeskFieldKind::Int8: return MakeShared<FJsonValueNumber>(double(*static_cast<const int8*>(Value)));
	case EVeskFieldKind::Int16: return MakeShared<FJsonValueNumber>(double(*static_cast<const int16*>(Value)));
	case EVeskFieldKind::Int32: return MakeShared<FJsonValueNumber>(double(*static_cast<const int32*>(Value)));
	case EVeskFieldKind::Int64: return WriteInt64(*static_cast<const int64*>(Value));
	case EVeskFieldKind::UInt8: return MakeShared<FJsonValueNumber>(double(*static_cast<const uint8*>(Value)));
	case EVeskFieldKind::UInt16: return MakeShared<FJsonValueNumber>(double(*static_cast<const uint16*>(Value)));
	case EVeskFieldKind::UInt32: return MakeShared<FJsonValueNumber>(double(*static_cast<const uint32*>(Value)));
	case EVeskFieldKind::UInt64: return WriteUInt64(*static_cast<const uint64*>(Value));
	case EVeskFieldKind::Float: return MakeShared<FJsonValueNumber>(double(*static_cast<const float*>(Value)));
	case EVeskFieldKind::Double: return MakeShared<FJsonValueNumber>(*static_cast<const double*>(Value));
	case EVeskFieldKind::String: return MakeShared<FJsonValueString>(*static_cast<const FString*>(Value));
	case EVeskFieldKind::Name: return MakeShared<FJsonValueString>(static_cast<const FName*>(Value)->ToString());
	case EVeskFieldKind::Text: return MakeShared<FJsonValueString>(static_cast<const FText*>(Value)->ToString());
	case EVeskFieldKind::Enum:
	{
		const int64 Number = Type.GetEnumValue(Value);
		UEnum* Enum = Type.GetEnum();
		// Enumerators are stored by name, so a file still reads correctly after they are
		// renumbered. A value without a name falls back to its number.
		const FString Name = Enum ? Enum->GetNameStringByValue(Number) : FString();
		if (Name.IsEmpty())
		{
			return MakeShared<FJsonValueNumber>(double(Number));
		}
		return MakeShared<FJsonValueString>(Name);
	}
	case EVeskFieldKind::Struct: return MakeShared<FJsonValueObject>(WriteStruct(Type.GetStruct(), Value, CPF_Transient));
	case EVeskFieldKind::Array:
	{
		TArray<TSharedPtr<FJsonValue>> Items;
		const int32 Num = Type.ArrayNum(Value);
		for (int32 Index = 0; Index < Num; ++Index)
		{
			// The cast is there because ArrayGet takes a mutable pointer; the element is only
			// read.
			Items.Add(WriteValue(*Type.Inner, Type.ArrayGet(const_cast<void*>(Value), Index)));
		}
		return MakeShared<FJsonValueArray>(Items);
	}
	case EVeskFieldKind::Map:
	{
		TArray<TSharedPtr<FJsonValue>> Pairs;
		// JSON object keys can only be strings, so a map becomes an array of pairs. An entry 7 to
		// "x" is written as {"Key": 7, "Value": "x"}.
		Type.MapForEach(Value,
			[&](const void* Key, const void* MapValue)
			{
				TSharedRef<FJsonObject> Pair = MakeShared<FJsonObject>();
				Pair->SetField(TEXT("Key"), WriteValue(*Type.Key, Key));
				Pair->SetField(TEXT("Value"), WriteValue(*Type.Inner, MapValue));
				Pairs.Add(MakeShared<FJsonValueObject>(Pair));
			});
		return MakeShared<FJsonValueArray>(Pairs);
	}
	case EVeskFieldKind::Object:
	case EVeskFieldKind::Class:
	case EVeskFieldKind::WeakObject:
	{
		const FString Path = PathOfObject(Type.GetObject(Value));
		if (Path.IsEmpty())
		{
			return MakeShared<FJsonValueNull>();
		}
		return MakeShared<FJsonValueString>(Path);
	}
	case EVeskFieldKind::SoftObject:
	// The path is written as it stands, without resolving or loading what it points to.
	case EVeskFieldKind::SoftClass: return MakeShared<FJsonValueString>(Type.GetSoftPath(Value).ToString());
	// Bindings are made at run time; files carry none.
	case EVeskFieldKind::Delegate: return MakeShared<FJsonValueNull>();
	}
	return MakeShared<FJsonValueNull>();
}

bool FVeskPropertyJson::ReadValue(const FVeskType& Type, void* Value, const TSharedPtr<FJsonValue>& Json)
{
	// On a false result a plain value is left unchanged, while a struct, array or map may be
	// partly filled.
	if (!Json.IsValid())
	{
		return false;
	}
	switch (Type.Kind)
	{
	case EVeskFieldKind::Bool:
		if (Json->Type != EJson::Boolean)
		{
			return false;
		}
		*static_cast<bool*>(Value) = Json->AsBool();
		return true;
	case EVeskFieldKind::Int8: return ReadSmallInteger<int8>(Json, Value);
	case EVeskFieldKind::Int16: return ReadSmallInteger<int16>(Json, Value);
	case EVeskFieldKind::Int32: return ReadSmallInteger<int32>(Json, Value);
	case EVeskFieldKind::UInt8: return ReadSmallInteger<uint8>(Json, Value);
	case EVeskFieldKind::UInt16: return ReadSmallInteger<uint16>(Json, Value);
	case EVeskFieldKind::UInt32: return ReadSmallInteger<uint32>(Json, Value);
	case EVeskFieldKind::Int64:
	{
		int64 Signed = 0;
		uint64 Unsigned = 0;
		if (!ReadInteger(Json, Signed, false, Unsigned))
		{
			return false;
		}
		*static_cast<int64*>(Value) = Signed;
		return true;
	}
	case EVeskFieldKind::UInt64:
	{
		int64 Signed = 0;
		uint64 Unsigned = 0;
		if (!ReadInteger(Json, Signed, true, Unsigned))
		{
			return false;
		}
		*static_cast<uint64*>(Value) = Unsigned;
		return true;
	}
	// A number beyond the field's range (or one the reader made infinite)
	// would be written back as a text no JSON reader takes, and the whole
	// file would then be lost: it does not fit.
	case EVeskFieldKind::Float:
		// The comparison is negated so that NaN, which fails every comparison, is refused as well.
		// A number such as 1e39 fits a double but not a float.
		if (Json->Type != EJson::Number || !(std::fabs(Json->AsNumber()) <= double(std::numeric_limits<float>::max())))
		{
			return false;
		}
		*static_cast<float*>(Value) = float(Json->AsNumber());
		return true;
	case EVeskFieldKind::Double:
		if (Json->Type != EJson::Number || !std::isfinite(Json->AsNumber()))
		{
			return false;
		}
		*static_cast<double*>(Value) = Json->AsNumber();
		return true;
	case EVeskFieldKind::String:
		if (Json->Type != EJson::String)
		{
			return false;
		}
		*static_cast<FString*>(Value) = Json->AsString();
		return true;
	case EVeskFieldKind::Name:
		if (Json->Type != EJson::String)
		{
			return false;
		}
		*static_cast<FName*>(Value) = FName(*Json->AsString());
		return true;
	case EVeskFieldKind::Text:
		// Only the displayed string is stored, so text read back carries no localisation key.
		if (Json->Type != EJson::String)
		{
			return false;
		}
		*static_cast<FText*>(Value) = FText::FromString(Json->AsString());
		return true;
	case EVeskFieldKind::Enum:
	{
		UEnum* Enum = Type.GetEnum();
		if (Json->Type == EJson::String && Enum)
		{
			const int64 Number = Enum->GetValueByNameString(Json->AsString());
			// INDEX_NONE is both the not-found answer and a possible enumerator value, so it
			// counts as a failure only when the enum doesn't define it.
			if (Number == INDEX_NONE && !Enum->IsValidEnumValue(INDEX_NONE))
			{
				return false;
			}
			Type.SetEnumValue(Value, Number);
			return true;
		}
		// Takes back the numbers WriteValue emits for values without a name.
		if (Json->Type == EJson::Number)
		{
			Type.SetEnumValue(Value, int64(Json->AsNumber()));
			return true;
		}
		return false;
	}
	case EVeskFieldKind::Struct:
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		if (!Json->TryGetObject(Object))
		{
			return false;
		}
		return ReadStruct(Type.GetStruct(), Value, **Object, CPF_Transient);
	}
	case EVeskFieldKind::Array:
	{
		const TArray<TSharedPtr<FJsonValue>>* Items = nullptr;
		if (!Json->TryGetArray(Items))
		{
			return false;
		}
		// Emptied before it is sized, so no element keeps an old value where the JSON has an
		// unsuitable item or a struct lacks a field.
		Type.ArraySetNum(Value, 0);
		Type.ArraySetNum(Value, Items->Num());
		bool bOk = true;
		for (int32 Index = 0; Index < Items->Num(); ++Index)
		{
			// The compound assignment still evaluates the call after a failure, so one bad item
			// doesn't stop those after it.
			bOk &= ReadValue(*Type.Inner, Type.ArrayGet(Value, Index), (*Items)[Index]);
		}
		return bOk;
	}
	case EVeskFieldKind::Map:
	{
		const TArray<TSharedPtr<FJsonValue>>* Pairs = nullptr;
		if (!Json->TryGetArray(Pairs))
		{
			return false;
		}
		// The JSON replaces the map's contents; earlier entries aren't merged.
		Type.MapEmpty(Value);
		bool bOk = true;
		for (const TSharedPtr<FJsonValue>& PairValue : *Pairs)
		{
			const TSharedPtr<FJsonObject>* Pair = nullptr;
			// A pair without a key can't be placed, so it is skipped and reported through the
			// result while the others are read.
			if (!PairValue.IsValid() || !PairValue->TryGetObject(Pair) || !(*Pair)->HasField(TEXT("Key")))
			{
				bOk = false;
				continue;
			}
			// The key is read into a temporary of the key type first.
			TArray<uint8> KeyStorage;
			// The byte array promises no particular alignment, so one extra alignment's worth of
			// bytes leaves room to shift the start.
			KeyStorage.SetNumZeroed(Type.Key->Size + Type.Key->Alignment);
			// Moves up to the next aligned address. With alignment 8 and an address 3 past a
			// boundary the shift is 5; the outer remainder turns a shift of 8 into 0 when it is
			// already aligned.
			void* KeyMemory = KeyStorage.GetData() + (Type.Key->Alignment - (reinterpret_cast<uintptr_t>(KeyStorage.GetData()) % Type.Key->Alignment)) % Type.Key->Alignment;
			// ReadValue assigns to an existing value, so the key must be constructed first. The
			// Destruct at the end of the loop pairs with this whether or not the read succeeded.
			Type.Key->Construct(KeyMemory);
			if (ReadValue(*Type.Key, KeyMemory, (*Pair)->TryGetField(TEXT("Key"))))
			{
				void* Slot = Type.MapAdd(Value, KeyMemory);
				// A pair without a value still adds its key, and that isn't counted as a failure.
				if (const TSharedPtr<FJsonValue> Inner = (*Pair)->TryGetField(TEXT("Value")); Inner.IsValid())
				{
					bOk &= ReadValue(*Type.Inner, Slot, Inner);
				}
			}
			else
			{
				bOk = false;
			}
			Type.Key->Destruct(KeyMemory);
		}
		return bOk;
	}
	case EVeskFieldKind::Object:
	case EVeskFieldKind::Class:
	case EVeskFieldKind::WeakObject:
	{
		if (Json->Type == EJson::Null)
		{
			Type.SetObject(Value, nullptr);
			return true;
		}
		if (const TSharedPtr<FJsonObject>* Inner = nullptr; Type.Kind == EVeskFieldKind::Object && Json->TryGetObject(Inner))
		{
			// Values for the object the property already holds (a component or
			// sub-widget made by the constructor), as instanced subobjects take them.
			UObject* Existing = Type.GetObject(Value);
			// Nothing is created here: values for an empty property are refused, since there is no
			// object to take them.
			return Existing && ReadStruct(Existing->GetClass(), Existing, **Inner, CPF_Transient);
		}
		if (Json->Type != EJson::String)
		{
			return false;
		}
		const FString Path = Json->AsString();
		// For a class property, GetPropertyClass is the required base and not the type of the
		// thing referred to, so the lookup asks for a UClass and the base is checked afterwards.
		const UClass* Wanted = Type.Kind == EVeskFieldKind::Class ? UClass::StaticClass() : Type.GetPropertyClass();
		UObject* Object = ResolveObjectPath(Path, Wanted);
		if (Type.Kind == EVeskFieldKind::Class)
		{
			UClass* AsClass = Cast<UClass>(Object);
			UClass* Base = Type.GetPropertyClass();
			if (AsClass && Base && !AsClass->IsChildOf(Base))
			{
				UE_LOG(LogVeskContent, Warning, TEXT("%s is not a %s class"), *Path, *Base->GetName());
				return false;
			}
		}
		if (!Object && !Path.IsEmpty())
		{
			UE_LOG(LogVeskContent, Warning, TEXT("No object %s"), *Path);
		}
		// A path that resolves to nothing clears the reference and still succeeds, so a missing
		// asset costs a warning and not the whole value. An object that was found but that
		// SetObject refuses gives false.
		return Type.SetObject(Value, Object) || Object == nullptr;
	}
	case EVeskFieldKind::SoftObject:
	case EVeskFieldKind::SoftClass:
		if (Json->Type == EJson::Null)
		{
			Type.SetSoftPath(Value, FSoftObjectPath());
			return true;
		}
		if (Json->Type != EJson::String)
		{
			return false;
		}
		// Existence isn't checked and nothing is loaded, so a stale path is kept as written.
		Type.SetSoftPath(Value, FSoftObjectPath(Json->AsString()));
		return true;
	case EVeskFieldKind::Delegate:
		// null (what is written) leaves the binding as it is.
		return Json->Type == EJson::Null;
	}
	return false;
}

TSharedRef<FJsonObject> FVeskPropertyJson::WriteStruct(const UStruct* Struct, const void* Instance, EPropertyFlags SkipFlags)
{
	TSharedRef<FJsonObject> Json = MakeShared<FJsonObject>();
	// Without a type or an instance the result is an empty object, never a null reference.
	if (!Struct || !Instance)
	{
		return Json;
	}
	for (const FVeskField* Field : Struct->GetFields())
	{
		// One matching flag is enough to leave a field out. ReadStruct has to be given the same
		// flags, or it will accept fields that were not meant to be stored.
		if (Field->HasAnyPropertyFlags(SkipFlags))
		{
			continue;
		}
		Json->SetField(Field->GetName(), WriteValue(*Field->Type, Struct->ContainerPtrToValuePtr(*Field, Instance)));
	}
	return Json;
}

bool FVeskPropertyJson::ReadStruct(const UStruct* Struct, void* Instance, const FJsonObject& Json, EPropertyFlags SkipFlags)
{
	if (!Struct || !Instance)
	{
		return false;
	}
	bool bOk = true;
	for (const FVeskField* Field : Struct->GetFields())
	{
		if (Field->HasAnyPropertyFlags(SkipFlags))
		{
			continue;
		}
		const TSharedPtr<FJsonValue> Value = Json.TryGetField(Field->GetName());
		// An absent field keeps its present value and isn't an error, so JSON can override just
		// part of an object and files written before a field was added still load.
		if (!Value.IsValid())
		{
			continue;
		}
		if (!ReadValue(*Field->Type, Struct->ContainerPtrToValuePtr(*Field, Instance), Value))
		{
			// Nested structs log their own field first and then fail the enclosing one, so one bad
			// value can produce a warning at each level.
			UE_LOG(LogVeskContent, Warning, TEXT("Field %s of %s: the value does not fit"), *Field->GetName(), *Struct->GetName());
			bOk = false;
		}
	}
	return bOk;
}
