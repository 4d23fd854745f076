// Streaming JSON writer into an FString, in the condensed or the pretty layout.
//
// The text goes into the caller's string when Close() is called, replacing what
// the string held; Close() returns true when exactly one complete root value
// was written. Writing a keyed value outside an object, an unkeyed one inside
// an object, a second root or anything after Close() is a programming error
// (check).
//
// Condensed layout (TCondensedJsonPrintPolicy): no white space at all outside
// strings, e.g. {"a":1,"b":[true,"x"],"c":{}}.
//
// Pretty layout (TPrettyJsonPrintPolicy, the default), every line ended by
// CR LF and indented by one tab per open object or array (plus the writer's
// initial indent level):
//   - the root value starts at the beginning, with nothing before it;
//   - each object member starts on a new line: "key": and then
//       a string, number, boolean or null after one space;
//       an array after one space: "key": [
//       an object on the next line, at the member's indentation: {
//   - an object ends with its } on a new line, also when empty: {CR LF}
//   - array elements: while every element so far is a number, boolean or
//     null, each is written on the line of the [ after one space ([ 1, 2 ]);
//     once any other element (string, object, array) comes, it and every
//     later element start a new line;
//   - an array ends with ] directly after [ when empty ([]), after one space
//     when all its elements stayed on the line of the [, on a new line
//     otherwise;
//   - a comma follows an element or member directly, before the line break.
// Example: {"a":1,"b":[1,2],"c":["x"],"d":{},"e":[]} pretty-prints as
//   {\r\n\t"a": 1,\r\n\t"b": [ 1, 2 ],\r\n\t"c": [\r\n\t\t"x"\r\n\t],
//   \r\n\t"d":\r\n\t{\r\n\t},\r\n\t"e": []\r\n}
// Number and string forms are those of Policies/JsonPrintPolicy.h.
#pragma once

#include "CoreMinimal.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Policies/PrettyJsonPrintPolicy.h"
#include "Serialization/JsonTypes.h"

#include <type_traits>

template <typename T>
concept TJsonWriterInteger = std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
	!std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t> && !std::is_same_v<T, wchar_t>;

template <class CharType = TCHAR, class PrintPolicy = TPrettyJsonPrintPolicy<CharType>>
class TJsonWriter
{
public:
	static TSharedRef<TJsonWriter> Create(FString* const InStream, int32 InitialIndentLevel = 0)
	{
		return MakeShared<TJsonWriter>(InStream, InitialIndentLevel);
	}

	TJsonWriter(FString* const InStream, int32 InitialIndentLevel)
		: Stream(InStream)
		, IndentLevel(InitialIndentLevel)
	{
	}

	virtual ~TJsonWriter() = default;

	bool CanWriteValueWithoutIdentifier() const
	{
		return !bClosed && (PreviousToken == EToken::Identifier || (Stack.Num() > 0 && Stack.Top().Kind == EJson::Array) || (Stack.Num() == 0 && PreviousToken == EToken::None));
	}

	bool CanWriteValueWithIdentifier() const
	{
		return !bClosed && Stack.Num() > 0 && Stack.Top().Kind == EJson::Object && PreviousToken != EToken::Identifier;
	}

	void WriteObjectStart()
	{
		check(CanWriteValueWithoutIdentifier());
		if (PreviousToken == EToken::Identifier)
		{
			NewLine();
		}
		else if (Stack.Num() > 0)
		{
			WriteCommaIfNeeded();
			BreakArrayLine();
			NewLine();
		}
		PrintPolicy::WriteChar(Buffer, CharType('{'));
		++IndentLevel;
		Stack.Push(FScope{EJson::Object});
		PreviousToken = EToken::CurlyOpen;
	}

	void WriteObjectStart(const FString& Identifier)
	{
		WriteIdentifierPrefix(Identifier);
		WriteObjectStart();
	}

	void WriteObjectEnd()
	{
		check(!bClosed && Stack.Num() > 0 && Stack.Top().Kind == EJson::Object && PreviousToken != EToken::Identifier);
		--IndentLevel;
		NewLine();
		PrintPolicy::WriteChar(Buffer, CharType('}'));
		Stack.Pop();
		PreviousToken = EToken::CurlyClose;
	}

	void WriteArrayStart()
	{
		check(CanWriteValueWithoutIdentifier());
		if (PreviousToken == EToken::Identifier)
		{
			PrintPolicy::WriteSpace(Buffer);
		}
		else if (Stack.Num() > 0)
		{
			WriteCommaIfNeeded();
			BreakArrayLine();
			NewLine();
		}
		PrintPolicy::WriteChar(Buffer, CharType('['));
		++IndentLevel;
		Stack.Push(FScope{EJson::Array});
		PreviousToken = EToken::SquareOpen;
	}

	void WriteArrayStart(const FString& Identifier)
	{
		WriteIdentifierPrefix(Identifier);
		WriteArrayStart();
	}

	void WriteArrayEnd()
	{
		check(!bClosed && Stack.Num() > 0 && Stack.Top().Kind == EJson::Array);
		--IndentLevel;
		if (PreviousToken != EToken::SquareOpen)
		{
			if (Stack.Top().bOneLine)
			{
				PrintPolicy::WriteSpace(Buffer);
			}
			else
			{
				NewLine();
			}
		}
		PrintPolicy::WriteChar(Buffer, CharType(']'));
		Stack.Pop();
		PreviousToken = EToken::SquareClose;
	}

	// Starts a member of the open object; the next unkeyed write is its value.
	void WriteIdentifierPrefix(const FString& Identifier)
	{
		check(CanWriteValueWithIdentifier());
		WriteCommaIfNeeded();
		NewLine();
		PrintPolicy::WriteString(Buffer, Identifier);
		PrintPolicy::WriteChar(Buffer, CharType(':'));
		PreviousToken = EToken::Identifier;
	}

	// Unkeyed values: array elements, the value after WriteIdentifierPrefix,
	// or the root.
	void WriteValue(bool Value)
	{
		BeginValue(EToken::Boolean);
		WriteLiteral(Value ? TEXT("true") : TEXT("false"));
		PreviousToken = EToken::Boolean;
	}
	void WriteValue(float Value)
	{
		BeginValue(EToken::Number);
		PrintPolicy::WriteFloat(Buffer, Value);
		PreviousToken = EToken::Number;
	}
	void WriteValue(double Value)
	{
		BeginValue(EToken::Number);
		PrintPolicy::WriteDouble(Buffer, Value);
		PreviousToken = EToken::Number;
	}
	template <TJsonWriterInteger T>
	void WriteValue(T Value)
	{
		BeginValue(EToken::Number);
		if constexpr (std::is_signed_v<T>)
		{
			PrintPolicy::WriteSigned(Buffer, static_cast<int64>(Value));
		}
		else
		{
			PrintPolicy::WriteUnsigned(Buffer, static_cast<uint64>(Value));
		}
		PreviousToken = EToken::Number;
	}
	void WriteValue(const FString& Value)
	{
		BeginValue(EToken::String);
		PrintPolicy::WriteString(Buffer, Value);
		PreviousToken = EToken::String;
	}
	void WriteValue(const TCHAR* Value) { WriteValue(FString(Value)); }
	void WriteNull()
	{
		BeginValue(EToken::Null);
		WriteLiteral(TEXT("null"));
		PreviousToken = EToken::Null;
	}
	// Writes the text as it is, as a number; it must be valid JSON.
	void WriteRawJSONValue(const FString& Value)
	{
		BeginValue(EToken::Number);
		PrintPolicy::WriteRaw(Buffer, Value);
		PreviousToken = EToken::Number;
	}

	// Keyed values: members of the open object.
	void WriteValue(const FString& Identifier, bool Value) { WriteIdentifierPrefix(Identifier); WriteValue(Value); }
	void WriteValue(const FString& Identifier, float Value) { WriteIdentifierPrefix(Identifier); WriteValue(Value); }
	void WriteValue(const FString& Identifier, double Value) { WriteIdentifierPrefix(Identifier); WriteValue(Value); }
	template <TJsonWriterInteger T>
	void WriteValue(const FString& Identifier, T Value)
	{
		WriteIdentifierPrefix(Identifier);
		WriteValue(Value);
	}
	void WriteValue(const FString& Identifier, const FString& Value) { WriteIdentifierPrefix(Identifier); WriteValue(Value); }
	void WriteValue(const FString& Identifier, const TCHAR* Value) { WriteIdentifierPrefix(Identifier); WriteValue(Value); }
	void WriteNull(const FString& Identifier) { WriteIdentifierPrefix(Identifier); WriteNull(); }
	void WriteRawJSONValue(const FString& Identifier, const FString& Value) { WriteIdentifierPrefix(Identifier); WriteRawJSONValue(Value); }

	// Hands the text to the caller's string (replacing its content). True when
	// one complete root value was written.
	bool Close()
	{
		check(!bClosed);
		bClosed = true;
		if (Stream != nullptr)
		{
			*Stream = FString(std::u16string_view(Buffer));
		}
		return Stack.Num() == 0 && PreviousToken != EToken::None && PreviousToken != EToken::Identifier;
	}

private:
	enum class EToken
	{
		None,
		CurlyOpen,
		CurlyClose,
		SquareOpen,
		SquareClose,
		Identifier,
		String,
		Number,
		Boolean,
		Null
	};

	struct FScope
	{
		EJson Kind;
		// Arrays: every element so far stayed on the line of the [.
		bool bOneLine = true;
	};

	static bool IsShortValue(EToken Token) { return Token == EToken::Number || Token == EToken::Boolean || Token == EToken::Null; }

	void BreakArrayLine()
	{
		if (Stack.Num() > 0 && Stack.Top().Kind == EJson::Array)
		{
			Stack.Top().bOneLine = false;
		}
	}

	void NewLine()
	{
		PrintPolicy::WriteLineTerminator(Buffer);
		PrintPolicy::WriteTabs(Buffer, IndentLevel);
	}

	void WriteCommaIfNeeded()
	{
		if (PreviousToken != EToken::CurlyOpen && PreviousToken != EToken::SquareOpen && PreviousToken != EToken::Identifier && PreviousToken != EToken::None)
		{
			PrintPolicy::WriteChar(Buffer, CharType(','));
		}
	}

	void WriteLiteral(const TCHAR* Text)
	{
		for (; *Text != 0; ++Text)
		{
			PrintPolicy::WriteChar(Buffer, static_cast<CharType>(*Text));
		}
	}

	// Separator before an unkeyed scalar.
	void BeginValue(EToken Token)
	{
		check(CanWriteValueWithoutIdentifier());
		if (PreviousToken == EToken::Identifier)
		{
			PrintPolicy::WriteSpace(Buffer);
		}
		else if (Stack.Num() > 0)
		{
			WriteCommaIfNeeded();
			if (IsShortValue(Token) && Stack.Top().bOneLine)
			{
				PrintPolicy::WriteSpace(Buffer);
			}
			else
			{
				BreakArrayLine();
				NewLine();
			}
		}
	}

	FString* Stream;
	FJsonPrintBuffer Buffer;
	TArray<FScope> Stack;
	EToken PreviousToken = EToken::None;
	int32 IndentLevel;
	bool bClosed = false;
};

template <class CharType = TCHAR, class PrintPolicy = TPrettyJsonPrintPolicy<CharType>>
class TJsonWriterFactory
{
public:
	static TSharedRef<TJsonWriter<CharType, PrintPolicy>> Create(FString* const Stream, int32 InitialIndentLevel = 0)
	{
		return TJsonWriter<CharType, PrintPolicy>::Create(Stream, InitialIndentLevel);
	}
};
