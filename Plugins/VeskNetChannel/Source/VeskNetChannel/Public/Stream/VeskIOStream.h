// Writer and reader of message bytes: a head and its parameters packed without tags.
#pragma once

#include "CoreMinimal.h"
#include "Misc/Guid.h"

#include <type_traits>

// Works on a byte array the caller owns; the stream owns nothing. Writing
// appends; reading moves an index forward, so the array may grow or be filled
// after the stream was made. Every read checks the bytes left: a read that does
// not fit takes nothing, leaves its target unchanged and marks the stream.
class VESKNETCHANNEL_API FVeskIOStream
{
public:
	// Counts at or above this are refused before anything is compared with the bytes left.
	static constexpr int32 MaxCount = 1753880896;

	explicit FVeskIOStream(TArray<uint8>& InBuffer);

	void Write(const void* Data, int32 Size);

	// Moves the read position forward (never past the end, never before the
	// start) and returns it; null when no byte is left there.
	uint8* Seek(int32 Offset);

	int32 Tell() const { return ReadPos; }
	int32 Remaining() const;
	bool HasError() const { return bError; }

	// Copies Size bytes out and moves past them; false (and nothing moved) when fewer are left.
	bool Read(void* Out, int32 Size);

	FVeskIOStream& operator<<(const FString& Value);
	FVeskIOStream& operator>>(FString& Value);
	FVeskIOStream& operator<<(const TArray<FGuid>& Value);
	FVeskIOStream& operator>>(TArray<FGuid>& Value);
	FVeskIOStream& operator<<(const FGuid& Value);
	FVeskIOStream& operator>>(FGuid& Value);

	// Fixed-size numbers, enumerations and plain records: their bytes as in memory.
	template <typename T>
		requires(std::is_arithmetic_v<T> || std::is_enum_v<T> || (std::is_trivially_copyable_v<T> && std::is_class_v<T>))
	FVeskIOStream& operator<<(const T& Value)
	{
		Write(&Value, (int32)sizeof(T));
		return *this;
	}

	template <typename T>
		requires(std::is_arithmetic_v<T> || std::is_enum_v<T> || (std::is_trivially_copyable_v<T> && std::is_class_v<T>))
	FVeskIOStream& operator>>(T& Value)
	{
		T Tmp;
		if (Read(&Tmp, (int32)sizeof(T)))
		{
			Value = Tmp;
		}
		return *this;
	}

	// Reads Values in order; after the first that does not fit nothing more
	// is taken, so a cut message never yields values from the wrong place.
	// False when one did not fit (or the stream was marked before).
	template <typename... T>
	bool ReadInOrder(T&... Values)
	{
		((bError ? void() : void(*this >> Values)), ...);
		return !bError;
	}

private:
	// Reads a count and checks it against the guard and against the bytes left
	// for Count * ElementSize bytes; false when the item must be skipped.
	bool ReadCount(int32 ElementSize, int32& OutCount);

	TArray<uint8>& Buffer;
	int32 ReadPos = 0;
	bool bError = false;
};
