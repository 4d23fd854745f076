// Source of JSON text for FJsonSerializer::Deserialize.
//
// The reader holds the whole text; FJsonSerializer parses it in one pass. The
// text must be exactly one object or array (JSON white space around it is
// fine); anything else, trailing text included, fails to deserialize.
#pragma once

#include "CoreMinimal.h"

template <class CharType = TCHAR>
class TJsonReader
{
public:
	explicit TJsonReader(FString InText) : Text(MoveTemp(InText)) {}
	virtual ~TJsonReader() = default;

	const FString& GetText() const { return Text; }

	// Why the last deserialization failed; empty after a success.
	const FString& GetErrorMessage() const { return ErrorMessage; }
	void SetErrorMessage(const FString& InMessage) { ErrorMessage = InMessage; }

private:
	FString Text;
	FString ErrorMessage;
};

template <class CharType = TCHAR>
class TJsonReaderFactory
{
public:
	static TSharedRef<TJsonReader<CharType>> Create(const FString& JsonString)
	{
		return MakeShared<TJsonReader<CharType>>(JsonString);
	}
	static TSharedRef<TJsonReader<CharType>> Create(FString&& JsonString)
	{
		return MakeShared<TJsonReader<CharType>>(MoveTemp(JsonString));
	}
};
