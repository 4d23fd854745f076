/*
 * Reads JSON text into the document model. Parse converts the reader's text to UTF-8 and lets
 * nlohmann's SAX parser drive FDomBuilder, which keeps a stack of open containers and attaches
 * each finished value to the one around it. The three Deserialize overloads share Parse and differ
 * in the root kind they accept. A failure leaves its message on the reader and the output argument
 * unchanged; a successful parse clears the old message.
 */
#include "Serialization/JsonSerializer.h"

#include "JsonText.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace
{
	// Builds the document model straight from the parser's events, so no
	// second tree is made and the nesting limit is enforced while reading.
	class FDomBuilder
	{
	public:
		using number_integer_t = nlohmann::json::number_integer_t;
		using number_unsigned_t = nlohmann::json::number_unsigned_t;
		using number_float_t = nlohmann::json::number_float_t;
		using string_t = nlohmann::json::string_t;
		using binary_t = nlohmann::json::binary_t;

		TSharedPtr<FJsonValue> Root;
		std::string Error;

		// A false result from any of these events makes the parser stop at once.
		bool null() { return AddValue(MakeShared<FJsonValueNull>()); }
		bool boolean(bool Value) { return AddValue(MakeShared<FJsonValueBoolean>(Value)); }
		// Integers are kept as doubles, so beyond 2^53 neighbours merge: 9007199254740993 is
		// stored as 9007199254740992.
		bool number_integer(number_integer_t Value) { return AddValue(MakeShared<FJsonValueNumber>(static_cast<double>(Value))); }
		bool number_unsigned(number_unsigned_t Value) { return AddValue(MakeShared<FJsonValueNumber>(static_cast<double>(Value))); }
		bool number_float(number_float_t Value, const string_t&) { return AddValue(MakeShared<FJsonValueNumber>(Value)); }
		bool string(string_t& Value) { return AddValue(MakeShared<FJsonValueString>(VeskJson::Utf8ToString(Value))); }
		bool binary(binary_t&) { return Fail("binary values are not JSON"); }

		// The new object is not linked to its parent yet; that happens in end_object, when it is
		// complete.
		bool start_object(std::size_t)
		{
			if (!CanOpen())
			{
				return false;
			}
			FFrame Frame;
			Frame.Object = MakeShared<FJsonObject>();
			Stack.push_back(MoveTemp(Frame));
			return true;
		}

		bool key(string_t& Value)
		{
			// The key waits in the object's own frame until its value arrives. A nested object has
			// its own frame, so its keys do not overwrite this one.
			Stack.back().Key = VeskJson::Utf8ToString(Value);
			return true;
		}

		bool end_object()
		{
			// The object must be moved out before pop_back destroys its frame, and the pop must
			// precede AddValue so that the parent, not this frame, is on top.
			TSharedPtr<FJsonObject> Object = MoveTemp(Stack.back().Object);
			Stack.pop_back();
			return AddValue(MakeShared<FJsonValueObject>(MoveTemp(Object)));
		}

		bool start_array(std::size_t)
		{
			if (!CanOpen())
			{
				return false;
			}
			FFrame Frame;
			Frame.bArray = true;
			Stack.push_back(MoveTemp(Frame));
			return true;
		}

		bool end_array()
		{
			TArray<TSharedPtr<FJsonValue>> Array = MoveTemp(Stack.back().Array);
			Stack.pop_back();
			return AddValue(MakeShared<FJsonValueArray>(MoveTemp(Array)));
		}

		bool parse_error(std::size_t Position, const std::string&, const nlohmann::detail::exception& Exception)
		{
			return Fail(Exception.what());
		}

	private:
		// One container still being read. bArray decides whether Array or Object is filled; Key
		// matters for objects.
		struct FFrame
		{
			bool bArray = false;
			TSharedPtr<FJsonObject> Object;
			TArray<TSharedPtr<FJsonValue>> Array;
			FString Key;
		};

		bool CanOpen()
		{
			if (Stack.empty() && Root.IsValid())
			{
				return Fail("more than one root value");
			}
			// The stack size is the number of containers already open, so exactly MaxDepth levels
			// are accepted. With a limit of 2, [[1]] would pass and [[[1]]] would fail.
			if (static_cast<int32>(Stack.size()) >= FJsonSerializer::MaxDepth)
			{
				return Fail("nesting too deep");
			}
			return true;
		}

		bool AddValue(TSharedPtr<FJsonValue> Value)
		{
			if (Stack.empty())
			{
				// Only objects and arrays may stand at the top.
				if (Value->Type != EJson::Object && Value->Type != EJson::Array)
				{
					return Fail("the text is not an object or an array");
				}
				Root = MoveTemp(Value);
				return true;
			}
			FFrame& Top = Stack.back();
			if (Top.bArray)
			{
				Top.Array.Add(MoveTemp(Value));
			}
			else
			{
				Top.Object->Values.Add(Top.Key, MoveTemp(Value));
			}
			return true;
		}

		bool Fail(const char* Message)
		{
			// The first message wins, so the original cause is not overwritten by a later one.
			if (Error.empty())
			{
				Error = Message;
			}
			return false;
		}

		std::vector<FFrame> Stack;
	};

	TSharedPtr<FJsonValue> Parse(const TSharedRef<TJsonReader<TCHAR>>& Reader)
	{
		FDomBuilder Builder;
		bool bParsed = false;
		try
		{
			const std::string Utf8 = VeskJson::StringToUtf8(Reader->GetText());
			// The last two arguments make trailing text after the document an error and leave
			// comments unsupported.
			bParsed = nlohmann::json::sax_parse(Utf8, &Builder, nlohmann::json::input_format_t::json, true, false);
		}
		catch (const std::exception& Exception)
		{
			bParsed = false;
			if (Builder.Error.empty())
			{
				Builder.Error = Exception.what();
			}
		}
		// Both tests are needed: for "[1] 2" the root is already set when the trailing 2 makes the
		// parse fail.
		if (!bParsed || !Builder.Root.IsValid())
		{
			Reader->SetErrorMessage(VeskJson::Utf8ToString(Builder.Error.empty() ? std::string("invalid JSON") : Builder.Error));
			return nullptr;
		}
		Reader->SetErrorMessage(FString());
		return Builder.Root;
	}
}

bool FJsonSerializer::Deserialize(const TSharedRef<TJsonReader<TCHAR>>& Reader, TSharedPtr<FJsonObject>& OutObject)
{
	const TSharedPtr<FJsonValue> Root = Parse(Reader);
	const TSharedPtr<FJsonObject>* Object = nullptr;
	if (!Root.IsValid() || !Root->TryGetObject(Object))
	{
		// Parse has cleared the message if a root exists, so a wrong kind needs its own; otherwise
		// the parser's message is kept.
		if (Root.IsValid())
		{
			Reader->SetErrorMessage(TEXT("The top level is not an object."));
		}
		return false;
	}
	// Object points into Root. Copying the shared pointer keeps the object alive after Root is
	// released on return.
	OutObject = *Object;
	return true;
}

bool FJsonSerializer::Deserialize(const TSharedRef<TJsonReader<TCHAR>>& Reader, TArray<TSharedPtr<FJsonValue>>& OutArray)
{
	const TSharedPtr<FJsonValue> Root = Parse(Reader);
	const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
	if (!Root.IsValid() || !Root->TryGetArray(Array))
	{
		if (Root.IsValid())
		{
			Reader->SetErrorMessage(TEXT("The top level is not an array."));
		}
		return false;
	}
	// Copies the element pointers; the elements themselves are shared, while the root value around
	// them is released.
	OutArray = *Array;
	return true;
}

bool FJsonSerializer::Deserialize(const TSharedRef<TJsonReader<TCHAR>>& Reader, TSharedPtr<FJsonValue>& OutValue)
{
	TSharedPtr<FJsonValue> Root = Parse(Reader);
	if (!Root.IsValid())
	{
		return false;
	}
	OutValue = MoveTemp(Root);
	return true;
}
