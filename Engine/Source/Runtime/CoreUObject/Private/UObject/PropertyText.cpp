/*
 * Converts reflected values to text and back, with the kind of an FVeskType choosing the format
 * and the C++ type behind the untyped pointer. Export appends to a string, and import moves a
 * cursor over the text and returns false when the text does not fit. Structs, arrays and maps
 * recurse into their parts with bDelimited set, which makes strings quoted so that commas and
 * parentheses inside them do not end the value. At the top level a string is the raw text. The
 * last overload wraps the cursor version and also requires the whole text to be used up.
 */
#include "UObject/PropertyText.h"
#include "UObject/ObjectTable.h"
#include "UObject/ScriptDelegates.h"

namespace
{
	bool IsBlank(TCHAR C)
	{
		return C == TEXT(' ') || C == TEXT('\t') || C == TEXT('\r') || C == TEXT('\n');
	}

	void SkipBlanks(const TCHAR*& Text)
	{
		while (*Text && IsBlank(*Text))
		{
			++Text;
		}
	}

	// Writes the escapes that ReadString undoes, so a"b becomes "a\"b" and a line break becomes a
	// backslash followed by n.
	void AppendQuoted(const FString& Value, FString& Out)
	{
		Out.AppendChar(TEXT('"'));
		for (int32 i = 0; i < Value.Len(); ++i)
		{
			const TCHAR C = Value[i];
			switch (C)
			{
			case TEXT('"'): Out += TEXT("\\\""); break;
			case TEXT('\\'): Out += TEXT("\\\\"); break;
			case TEXT('\n'): Out += TEXT("\\n"); break;
			case TEXT('\r'): Out += TEXT("\\r"); break;
			case TEXT('\t'): Out += TEXT("\\t"); break;
			default: Out.AppendChar(C); break;
			}
		}
		Out.AppendChar(TEXT('"'));
	}

	// A quoted string (with escapes) or, when not quoted, everything up to a
	// delimiter (',' or ')' inside structs; the end of the text otherwise).
	bool ReadString(const TCHAR*& Text, FString& Out, bool bDelimited)
	{
		Out.Empty();
		if (!bDelimited)
		{
			// A whole config value is the text itself.
			Out = FString(Text);
			// Moves the cursor to the terminator, so that a caller testing for the end of the text
			// sees everything consumed.
			Text += Out.Len();
			return true;
		}
		SkipBlanks(Text);
		if (*Text == TEXT('"'))
		{
			++Text;
			while (*Text && *Text != TEXT('"'))
			{
				// The test of Text[1] keeps a backslash at the very end from carrying the cursor
				// past the terminator.
				if (*Text == TEXT('\\') && Text[1])
				{
					++Text;
					switch (*Text)
					{
					case TEXT('n'): Out.AppendChar(TEXT('\n')); break;
					case TEXT('r'): Out.AppendChar(TEXT('\r')); break;
					case TEXT('t'): Out.AppendChar(TEXT('\t')); break;
					// Covers the escaped quote and backslash; any other escaped character stands
					// for itself, so \q reads as q.
					default: Out.AppendChar(*Text); break;
					}
				}
				else
				{
					Out.AppendChar(*Text);
				}
				++Text;
			}
			// The text ended before the closing quote. Out then holds what was read so far, so
			// callers must go by the result.
			if (*Text != TEXT('"'))
			{
				return false;
			}
			++Text;
			return true;
		}
		while (*Text && *Text != TEXT(',') && *Text != TEXT(')'))
		{
			Out.AppendChar(*Text++);
		}
		// Blanks around an unquoted value are dropped but those inside it stay: " a b ," gives "a
		// b". The cursor rests on the delimiter, which the caller handles.
		Out = Out.TrimStartAndEnd();
		return true;
	}

	// A bare token: letters, digits and the characters of numbers and paths.
	FString ReadToken(const TCHAR*& Text)
	{
		// The character that ends the token is left unread, since callers test it themselves, such
		// as the '=' after a field name. The token is empty when a delimiter or the end comes
		// first.
		SkipBlanks(Text);
		FString Token;
		while (*Text && *Text != TEXT(',') && *Text != TEXT(')') && *Text != TEXT('(') && *Text != TEXT('=') && !IsBlank(*Text))
		{
			Token.AppendChar(*Text++);
		}
		return Token;
	}

	// Strips INVTEXT("x") / NSLOCTEXT("ns", "key", "x") / LOCTEXT("key", "x") to x.
	bool ReadText(const TCHAR*& Text, FString& Out, bool bDelimited)
	{
		// Kept so that text without a macro is read again from its first character; otherwise an
		// undelimited value would lose its leading blanks.
		const TCHAR* const Start = Text;
		SkipBlanks(Text);
		for (const TCHAR* Macro : {TEXT("INVTEXT("), TEXT("NSLOCTEXT("), TEXT("LOCTEXT(")})
		{
			const FString Prefix(Macro);
			if (FString(Text).StartsWith(Prefix, ESearchCase::CaseSensitive))
			{
				Text += Prefix.Len();
				FString Part;
				// ReadString empties Part on each round, so the last argument is the one left
				// over: NSLOCTEXT("ns", "key", "Hi") yields Hi, and the namespace and key are
				// dropped.
				do
				{
					if (!ReadString(Text, Part, true))
					{
						return false;
					}
					SkipBlanks(Text);
				} while (*Text == TEXT(',') && ++Text);
				if (*Text != TEXT(')'))
				{
					return false;
				}
				++Text;
				Out = Part;
				return true;
			}
		}
		Text = Start;
		return ReadString(Text, Out, bDelimited);
	}

	// Reads a decimal number and succeeds only if the conversion stops at the end of the token, so
	// "12" passes and "12abc" fails. For signed types the sign is taken off first and applied to
	// the magnitude afterwards. Out may be written even when the result is false.
	template <typename T>
	bool ParseInteger(const FString& Token, T& Out)
	{
		if (Token.IsEmpty())
		{
			return false;
		}
		TCHAR* End = nullptr;
		const TCHAR* Start = *Token;
		if constexpr (std::is_signed_v<T>)
		{
			const bool bNegative = Start[0] == TEXT('-');
			const uint64 Magnitude = FCString::Strtoui64(bNegative || Start[0] == TEXT('+') ? Start + 1 : Start, &End, 10);
			Out = T(bNegative ? -int64(Magnitude) : int64(Magnitude));
		}
		else
		{
			Out = T(FCString::Strtoui64(Start, &End, 10));
		}
		return End && *End == 0;
	}

	// Returns nullptr both for an intended null (empty or "None") and for a path that could not be
	// loaded; the caller tells them apart by looking at Path again.
	UObject* FindByPath(const FVeskType* Type, const FString& Path)
	{
		if (Path.IsEmpty() || Path == TEXT("None"))
		{
			return nullptr;
		}
		if (Type->Kind == EVeskFieldKind::Class)
		{
			return StaticLoadClass(Type->GetPropertyClass(), nullptr, *Path);
		}
		return StaticLoadObject(Type->GetPropertyClass(), nullptr, *Path);
	}
}

// Appends the text of Value to Out without clearing it, which lets the container cases build their
// output piece by piece. Value must point to the type that Type describes, as each case casts it
// unchecked.
void VeskExportText(const FVeskType* Type, const void* Value, FString& Out, bool bDelimited)
{
	switch (Type->Kind)
	{
	case EVeskFieldKind::Bool: Out += *static_cast<const bool*>(Value) ? TEXT("True") : TEXT("False"); break;
	case EVeskFieldKind::Int8: Out += LexToString(int32(*static_cast<const int8*>(Value))); break;
	case EVeskFieldKind::Int16: Out += LexToString(int32(*static_cast<const int16*>(Value))); break;
	case EVeskFieldKind::Int32: Out += LexToString(*static_cast<const int32*>(Value)); break;
	case EVeskFieldKind::Int64: Out += LexToString(*static_cast<const int64*>(Value)); break;
	case EVeskFieldKind::UInt8: Out += LexToString(uint32(*static_cast<const uint8*>(Value))); break;
	case EVeskFieldKind::UInt16: Out += LexToString(uint32(*static_cast<const uint16*>(Value))); break;
	case EVeskFieldKind::UInt32: Out += LexToString(*static_cast<const uint32*>(Value)); break;
	case EVeskFieldKind::UInt64: Out += LexToString(*static_cast<const uint64*>(Value)); break;
	// Six decimals are written whatever the value, so 1.5 becomes 1.500000.
	case EVeskFieldKind::Float: Out += FString::Printf(TEXT("%f"), double(*static_cast<const float*>(Value))); break;
	case EVeskFieldKind::Double: Out += FString::Printf(TEXT("%f"), *static_cast<const double*>(Value)); break;
	case EVeskFieldKind::String:
		bDelimited ? AppendQuoted(*static_cast<const FString*>(Value), Out) : void(Out += *static_cast<const FString*>(Value));
		break;
	case EVeskFieldKind::Name:
		bDelimited ? AppendQuoted(static_cast<const FName*>(Value)->ToString(), Out) : void(Out += static_cast<const FName*>(Value)->ToString());
		break;
	case EVeskFieldKind::Text:
		bDelimited ? AppendQuoted(static_cast<const FText*>(Value)->ToString(), Out) : void(Out += static_cast<const FText*>(Value)->ToString());
		break;
	case EVeskFieldKind::Enum:
	{
		const int64 EnumValue = Type->GetEnumValue(Value);
		// A value without a name is written as its number, which the import side accepts when the
		// name lookup fails.
		const FString Name = Type->GetEnum()->GetNameStringByValue(EnumValue);
		Out += Name.IsEmpty() ? LexToString(EnumValue) : Name;
		break;
	}
	case EVeskFieldKind::Struct:
	{
		UScriptStruct* Struct = Type->GetStruct();
		Out.AppendChar(TEXT('('));
		bool bFirst = true;
		for (const FVeskField* Field : Struct->GetFields())
		{
			// Skipped before bFirst is touched, so a transient field at the front leaves no stray
			// comma. A struct with fields X and Y comes out as (X=1,Y=2).
			if (Field->HasAnyPropertyFlags(CPF_Transient))
			{
				continue;
			}
			if (!bFirst)
			{
				Out.AppendChar(TEXT(','));
			}
			bFirst = false;
			Out += Field->GetName();
			Out.AppendChar(TEXT('='));
			VeskExportText(Field->Type, Struct->ContainerPtrToValuePtr(*Field, Value), Out, true);
		}
		Out.AppendChar(TEXT(')'));
		break;
	}
	case EVeskFieldKind::Array:
	{
		Out.AppendChar(TEXT('('));
		const int32 Num = Type->ArrayNum(Value);
		for (int32 i = 0; i < Num; ++i)
		{
			if (i > 0)
			{
				Out.AppendChar(TEXT(','));
			}
			VeskExportText(Type->Inner, Type->ArrayGet(const_cast<void*>(Value), i), Out, true);
		}
		Out.AppendChar(TEXT(')'));
		break;
	}
	case EVeskFieldKind::Map:
	{
		Out.AppendChar(TEXT('('));
		bool bFirst = true;
		Type->MapForEach(Value,
			[&](const void* Key, const void* MapValue)
			{
				// Each pair has its own parentheses, so a map from names to integers reads (("a",
				// 1),("b", 2)).
				Out += bFirst ? TEXT("(") : TEXT(",(");
				bFirst = false;
				VeskExportText(Type->Key, Key, Out, true);
				Out += TEXT(", ");
				VeskExportText(Type->Inner, MapValue, Out, true);
				Out.AppendChar(TEXT(')'));
			});
		Out.AppendChar(TEXT(')'));
		break;
	}
	case EVeskFieldKind::Object:
	case EVeskFieldKind::Class:
	case EVeskFieldKind::WeakObject:
	{
		UObject* Object = Type->GetObject(Value);
		const FString Path = Object ? Object->GetPathName() : FString(TEXT("None"));
		// A null object is written as a bare None even inside a container, and import turns that
		// word back into null.
		bDelimited && Object ? AppendQuoted(Path, Out) : void(Out += Path);
		break;
	}
	case EVeskFieldKind::SoftObject:
	case EVeskFieldKind::SoftClass:
	{
		// Writes the path as stored, without needing the object it refers to.
		const FString Path = Type->GetSoftPath(Value).ToString();
		bDelimited ? AppendQuoted(Path, Out) : void(Out += Path);
		break;
	}
	case EVeskFieldKind::Delegate:
	{
		// "<object path>.<function>", as the engine shows a binding.
		const FScriptDelegate* Delegate = Type->GetDelegate(Value);
		// A delegate with no function name gives empty text, which is written as "" inside a
		// container.
		const FString Binding = Delegate->GetFunctionName().IsNone() ? FString() : Delegate->ToString();
		bDelimited ? AppendQuoted(Binding, Out) : void(Out += Binding);
		break;
	}
	}
}

// Reads one value at Text and leaves the cursor just after it, so that container cases can go on
// to the next separator. A failure does not roll back: Value may be partly changed and the cursor
// stays where reading stopped.
bool VeskImportText(const FVeskType* Type, const TCHAR*& Text, void* Value, bool bDelimited)
{
	const bool bTextual = Type->Kind == EVeskFieldKind::String || Type->Kind == EVeskFieldKind::Name || Type->Kind == EVeskFieldKind::Text;
	// For an undelimited string, name or text the leading blanks are part of the value, so they
	// are not skipped.
	if (bDelimited || !bTextual)
	{
		SkipBlanks(Text);
	}
	switch (Type->Kind)
	{
	case EVeskFieldKind::Bool:
	{
		const FString Token = ReadToken(Text);
		if (Token == TEXT("True") || Token == TEXT("Yes") || Token == TEXT("On") || Token == TEXT("1"))
		{
			*static_cast<bool*>(Value) = true;
			return true;
		}
		if (Token == TEXT("False") || Token == TEXT("No") || Token == TEXT("Off") || Token == TEXT("0"))
		{
			*static_cast<bool*>(Value) = false;
			return true;
		}
		return false;
	}
	case EVeskFieldKind::Int8: return ParseInteger(ReadToken(Text), *static_cast<int8*>(Value));
	case EVeskFieldKind::Int16: return ParseInteger(ReadToken(Text), *static_cast<int16*>(Value));
	case EVeskFieldKind::Int32: return ParseInteger(ReadToken(Text), *static_cast<int32*>(Value));
	case EVeskFieldKind::Int64: return ParseInteger(ReadToken(Text), *static_cast<int64*>(Value));
	case EVeskFieldKind::UInt8: return ParseInteger(ReadToken(Text), *static_cast<uint8*>(Value));
	case EVeskFieldKind::UInt16: return ParseInteger(ReadToken(Text), *static_cast<uint16*>(Value));
	case EVeskFieldKind::UInt32: return ParseInteger(ReadToken(Text), *static_cast<uint32*>(Value));
	case EVeskFieldKind::UInt64: return ParseInteger(ReadToken(Text), *static_cast<uint64*>(Value));
	case EVeskFieldKind::Float:
	case EVeskFieldKind::Double:
	{
		const FString Token = ReadToken(Text);
		if (Token.IsEmpty())
		{
			return false;
		}
		const double Number = FCString::Atod(*Token);
		Type->Kind == EVeskFieldKind::Float ? void(*static_cast<float*>(Value) = float(Number)) : void(*static_cast<double*>(Value) = Number);
		return true;
	}
	case EVeskFieldKind::String: return ReadString(Text, *static_cast<FString*>(Value), bDelimited);
	case EVeskFieldKind::Name:
	{
		FString String;
		if (!ReadString(Text, String, bDelimited))
		{
			return false;
		}
		*static_cast<FName*>(Value) = FName(*String);
		return true;
	}
	case EVeskFieldKind::Text:
	{
		FString String;
		if (!ReadText(Text, String, bDelimited))
		{
			return false;
		}
		*static_cast<FText*>(Value) = FText::FromString(String);
		return true;
	}
	case EVeskFieldKind::Enum:
	{
		const FString Token = ReadToken(Text);
		// Names are tried first. If none matches, the token must be a number, which then replaces
		// the INDEX_NONE in EnumValue.
		int64 EnumValue = Type->GetEnum()->GetValueByNameString(Token);
		if (EnumValue == INDEX_NONE && !ParseInteger(Token, EnumValue))
		{
			return false;
		}
		Type->SetEnumValue(Value, EnumValue);
		return true;
	}
	case EVeskFieldKind::Struct:
	{
		UScriptStruct* Struct = Type->GetStruct();
		if (*Text != TEXT('('))
		{
			return false;
		}
		++Text;
		// Fields may come in any order, and one that is not mentioned keeps the value it had, so
		// "()" changes nothing. A comma before the closing parenthesis is accepted, because the
		// next round sees the ')' and finishes.
		for (;;)
		{
			SkipBlanks(Text);
			if (*Text == TEXT(')'))
			{
				++Text;
				return true;
			}
			const FString FieldName = ReadToken(Text);
			SkipBlanks(Text);
			if (FieldName.IsEmpty() || *Text != TEXT('='))
			{
				return false;
			}
			++Text;
			const FVeskField* Field = Struct->FindFieldByName(FName(*FieldName));
			if (Field)
			{
				if (!VeskImportText(Field->Type, Text, Struct->ContainerPtrToValuePtr(*Field, Value), true))
				{
					return false;
				}
			}
			else
			{
				// Unknown field: skip its value, nested parentheses and quotes included.
				int32 Depth = 0;
				// A comma or ')' ends the skipped value only at depth zero and outside quotes. In
				// Old=(A=1,B=")"),X=2 the inner comma and the quoted parenthesis are passed over,
				// and the skip stops at the comma before X.
				bool bQuoted = false;
				while (*Text && (bQuoted || Depth > 0 || (*Text != TEXT(',') && *Text != TEXT(')'))))
				{
					if (*Text == TEXT('"') && (Text[-1] != TEXT('\\')))
					{
						bQuoted = !bQuoted;
					}
					else if (!bQuoted && *Text == TEXT('('))
					{
						++Depth;
					}
					else if (!bQuoted && *Text == TEXT(')'))
					{
						--Depth;
					}
					++Text;
				}
			}
			SkipBlanks(Text);
			if (*Text == TEXT(','))
			{
				++Text;
			}
			else if (*Text != TEXT(')'))
			{
				// Anything else after a value is an error, and so is the end of the text before
				// the closing parenthesis.
				return false;
			}
		}
	}
	case EVeskFieldKind::Array:
	{
		if (*Text != TEXT('('))
		{
			return false;
		}
		++Text;
		// Emptied first, so the text replaces the old elements instead of adding to them.
		Type->ArraySetNum(Value, 0);
		for (;;)
		{
			SkipBlanks(Text);
			if (*Text == TEXT(')'))
			{
				++Text;
				return true;
			}
			const int32 Index = Type->ArrayNum(Value);
			// The element is read in place, so the array grows before parsing, and its address is
			// fetched only after that since growing may move the storage. If parsing fails, the
			// new element stays in the array.
			Type->ArraySetNum(Value, Index + 1);
			if (!VeskImportText(Type->Inner, Text, Type->ArrayGet(Value, Index), true))
			{
				return false;
			}
			SkipBlanks(Text);
			if (*Text == TEXT(','))
			{
				++Text;
			}
			else if (*Text != TEXT(')'))
			{
				return false;
			}
		}
	}
	case EVeskFieldKind::Map:
	{
		if (*Text != TEXT('('))
		{
			return false;
		}
		++Text;
		Type->MapEmpty(Value);
		std::vector<uint8> KeyStorage(size_t(Type->Key->Size) + size_t(Type->Key->Alignment));
		// Rounds the buffer's start up to the key's alignment. With alignment 8 and an address 4
		// past a multiple of 8, the padding is (8 - 4) % 8 = 4; for an aligned address the outer
		// remainder turns 8 into 0. Padding stays below the alignment, so the extra bytes
		// allocated above are enough.
		void* Key = KeyStorage.data() + (Type->Key->Alignment - reinterpret_cast<UPTRINT>(KeyStorage.data()) % Type->Key->Alignment) % Type->Key->Alignment;
		for (;;)
		{
			SkipBlanks(Text);
			if (*Text == TEXT(')'))
			{
				++Text;
				return true;
			}
			if (*Text != TEXT('('))
			{
				return false;
			}
			++Text;
			// The same storage serves every pair, so each round constructs a key and destructs it
			// again. Failures are collected in bOk instead of returning at once, because the key
			// must be destructed on those paths too.
			Type->Key->Construct(Key);
			bool bOk = VeskImportText(Type->Key, Text, Key, true);
			SkipBlanks(Text);
			bOk = bOk && *Text == TEXT(',');
			if (bOk)
			{
				++Text;
				// The key has to be complete before it is added, while the value is read straight
				// into its place in the map. A value that fails to parse therefore leaves its key
				// behind.
				bOk = VeskImportText(Type->Inner, Text, Type->MapAdd(Value, Key), true);
			}
			Type->Key->Destruct(Key);
			SkipBlanks(Text);
			if (!bOk || *Text != TEXT(')'))
			{
				return false;
			}
			++Text;
			SkipBlanks(Text);
			if (*Text == TEXT(','))
			{
				++Text;
			}
		}
	}
	case EVeskFieldKind::Object:
	case EVeskFieldKind::Class:
	case EVeskFieldKind::WeakObject:
	{
		FString Path;
		if (!ReadString(Text, Path, bDelimited))
		{
			return false;
		}
		UObject* Object = FindByPath(Type, Path);
		// A null result is fine when the text asked for null; a real path that resolves to nothing
		// fails the import and leaves Value untouched.
		if (!Object && !Path.IsEmpty() && Path != TEXT("None"))
		{
			return false;
		}
		return Type->SetObject(Value, Object);
	}
	case EVeskFieldKind::SoftObject:
	case EVeskFieldKind::SoftClass:
	{
		FString Path;
		if (!ReadString(Text, Path, bDelimited))
		{
			return false;
		}
		// Only the path is stored and nothing is loaded here, so a path to a missing object still
		// imports. "None" becomes an empty path.
		Type->SetSoftPath(Value, FSoftObjectPath(Path == TEXT("None") ? FString() : Path));
		return true;
	}
	case EVeskFieldKind::Delegate:
		// A binding is made by code or script at run time, never read from text.
		return false;
	}
	// Reached only for a kind that has no case above.
	return false;
}

// Reads a whole value at the top level. Trailing blanks are allowed but other leftovers are not:
// for an integer "12 " succeeds, while "12 x" returns false although Value has already been set to
// 12.
bool VeskImportText(const FVeskType* Type, const FString& Text, void* Value)
{
	const TCHAR* Cursor = *Text;
	if (!VeskImportText(Type, Cursor, Value, false))
	{
		return false;
	}
	SkipBlanks(Cursor);
	return *Cursor == 0;
}
