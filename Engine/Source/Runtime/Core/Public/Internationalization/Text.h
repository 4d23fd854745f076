// Stand-in for the engine's FText: display text. There is no localization
// here; the LOCTEXT macros yield their source text.
#pragma once

#include "Containers/UnrealString.h"
#include "HAL/Platform.h"
#include "UObject/NameTypes.h"

class FText
{
public:
	FText() = default;

	static FText FromString(const FString& String);
	static FText FromString(FString&& String);
	static FText FromName(const FName& Name);
	static const FText& GetEmpty();
	// Grouped with ',' and at most three fractional digits, as the engine's default culture shows numbers.
	static FText AsNumber(int32 Value);
	static FText AsNumber(int64 Value);
	static FText AsNumber(double Value);
	static FText AsNumber(float Value) { return AsNumber(static_cast<double>(Value)); }

	const FString& ToString() const { return String; }
	bool IsEmpty() const { return String.IsEmpty(); }
	bool IsEmptyOrWhitespace() const;
	bool EqualTo(const FText& Other) const { return String.Equals(Other.String, ESearchCase::CaseSensitive); }
	// The text followed by Piece, made in place: a text shown as it grows a
	// piece at a time costs only the new characters, not a copy of the whole.
	FText& Append(const FString& Piece)
	{
		String += Piece;
		return *this;
	}

private:
	FString String;
};

#define NSLOCTEXT(InNamespace, InKey, InTextLiteral) FText::FromString(FString(TEXT(InTextLiteral)))
#define LOCTEXT(InKey, InTextLiteral) FText::FromString(FString(TEXT(InTextLiteral)))
