// Helpers shared by the Json tests: exact (case-sensitive) text comparison
// with readable failure output, and parsing shortcuts.
#pragma once

#include "CoreMinimal.h"
#include "Json.h"
#include "Logging/LogCapture.h"

#include <gtest/gtest.h>
#include <string>

namespace JsonTest
{
	// UTF-8 with CR, LF and TAB made visible, for failure messages.
	inline std::string Visible(const FString& Text)
	{
		std::string Utf8 = VeskStringToUtf8(Text);
		std::string Out;
		for (const char C : Utf8)
		{
			switch (C)
			{
			case '\r': Out += "\\r"; break;
			case '\n': Out += "\\n"; break;
			case '\t': Out += "\\t"; break;
			default: Out += C; break;
			}
		}
		return Out;
	}

	inline ::testing::AssertionResult SameText(const FString& Actual, const FString& Expected)
	{
		// Both lengths must match before the contents are compared, so a text that is only a
		// prefix of the other fails.
		if (Actual.Len() == Expected.Len() && Actual.Equals(Expected, ESearchCase::CaseSensitive))
		{
			return ::testing::AssertionSuccess();
		}
		return ::testing::AssertionFailure() << "actual:   [" << Visible(Actual) << "]\nexpected: [" << Visible(Expected) << "]";
	}

	inline TSharedPtr<FJsonObject> ParseObject(const FString& Text)
	{
		TSharedPtr<FJsonObject> Object;
		if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Object))
		{
			// Null stands for any failed read, whatever Deserialize may have left in Object, so
			// callers check the pointer before they use it.
			return nullptr;
		}
		return Object;
	}

	inline TSharedPtr<FJsonValue> ParseValue(const FString& Text)
	{
		TSharedPtr<FJsonValue> Value;
		if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Value))
		{
			return nullptr;
		}
		return Value;
	}

	inline FString Condensed(const TSharedPtr<FJsonValue>& Value)
	{
		FString Out;
		// The empty name means the value is the whole document. Serialize also closes the writer
		// here, and only Close hands the text to Out. The result is dropped, so a failed write
		// shows up as a text mismatch in the caller.
		FJsonSerializer::Serialize(Value, FString(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out));
		return Out;
	}

	inline FString Pretty(const TSharedPtr<FJsonValue>& Value)
	{
		FString Out;
		// The factory's default policy is the indented layout, with CR LF line ends and tabs.
		FJsonSerializer::Serialize(Value, FString(), TJsonWriterFactory<>::Create(&Out));
		return Out;
	}
}
