/*
 * Turns strings, GUIDs and GUID arrays into bytes and back. Writes append to the end of Buffer,
 * while reads advance ReadPos, so the two do not disturb each other. Strings and arrays start with
 * an int32 count, which ReadCount checks against the bytes left before anything is allocated. A
 * read that runs short sets bError and leaves the target value as it was.
 */
#include "Stream/VeskIOStream.h"

#include "Manage/VeskPeerLog.h"
#include "VeskNetChannel.h"

#include <cstring>

FVeskIOStream::FVeskIOStream(TArray<uint8>& InBuffer)
	: Buffer(InBuffer)
{
}

void FVeskIOStream::Write(const void* Data, int32 Size)
{
	if (Data == nullptr || Size <= 0)
	{
		return;
	}
	const int32 Old = Buffer.Num();
	Buffer.AddUninitialized(Size);
	std::memcpy(Buffer.GetData() + Old, Data, (size_t)Size);
}

int32 FVeskIOStream::Remaining() const
{
	return ReadPos < Buffer.Num() ? Buffer.Num() - ReadPos : 0;
}

// Moves relative to ReadPos, in 64 bits so that the sum cannot overflow, and clamps to the buffer:
// from 4 in a buffer of 10, an offset of 20 gives 10 and -9 gives 0. The end is a valid position
// but returns null.
uint8* FVeskIOStream::Seek(int32 Offset)
{
	const int64 Target = (int64)ReadPos + Offset;
	ReadPos = (int32)(Target < 0 ? 0 : (Target > Buffer.Num() ? Buffer.Num() : Target));
	return ReadPos < Buffer.Num() ? Buffer.GetData() + ReadPos : nullptr;
}

bool FVeskIOStream::Read(void* Out, int32 Size)
{
	if (Size < 0 || Remaining() < Size)
	{
		bError = true;
		return false;
	}
	if (Size > 0)
	{
		std::memcpy(Out, Buffer.GetData() + ReadPos, (size_t)Size);
		ReadPos += Size;
	}
	return true;
}

// False has two meanings: a count that is too large or cut short sets bError, while zero or a
// negative one does not. OutCount is written only on success.
bool FVeskIOStream::ReadCount(int32 ElementSize, int32& OutCount)
{
	int32 Count = 0;
	if (!Read(&Count, sizeof(Count)))
	{
		return false;
	}
	if (Count >= MaxCount)
	{
		VESK_PEER_LOG(EVeskPeerLine::GuardCount, 0, Error, TEXT("%s"), TEXT("Value = 1753880896"));
		bError = true;
		return false;
	}
	if (Count <= 0)
	{
		return false;
	}
	// Five elements of 16 bytes need 80, so 79 left is refused.
	if ((int64)Count * ElementSize > Remaining())
	{
		VESK_PEER_LOG(EVeskPeerLine::ShortRead, 0, Error, TEXT("Count %d needs more bytes than the %d left."), Count, Remaining());
		bError = true;
		return false;
	}
	OutCount = Count;
	return true;
}

FVeskIOStream& FVeskIOStream::operator<<(const FString& Value)
{
	// The count includes the terminator: "ab" is written as 3 and three code units, an empty
	// string as 0 alone.
	const int32 Count = Value.IsEmpty() ? 0 : Value.Len() + 1;
	Write(&Count, sizeof(Count));
	if (Count > 0)
	{
		// The characters and their terminator, as UTF-16LE code units.
		Write(*Value, (Count - 1) * (int32)sizeof(TCHAR));
		const TCHAR Zero = 0;
		Write(&Zero, sizeof(Zero));
	}
	return *this;
}

FVeskIOStream& FVeskIOStream::operator>>(FString& Value)
{
	int32 Count = 0;
	// A count of 0 also ends here, so Value keeps what it held before.
	if (!ReadCount(sizeof(TCHAR), Count))
	{
		return *this;
	}
	TArray<TCHAR> Chars;
	Chars.AddUninitialized(Count);
	Read(Chars.GetData(), Count * (int32)sizeof(TCHAR));
	// A sender that left out the terminator still gives its characters.
	int32 Len = Count;
	// ReadCount lets only counts of 1 or more through, so a last element exists.
	if (Chars[Len - 1] == 0)
	{
		--Len;
	}
	Value = FString(Len, Chars.GetData());
	return *this;
}

FVeskIOStream& FVeskIOStream::operator<<(const TArray<FGuid>& Value)
{
	const int32 Count = Value.Num();
	Write(&Count, sizeof(Count));
	for (const FGuid& Guid : Value)
	{
		*this << Guid;
	}
	return *this;
}

FVeskIOStream& FVeskIOStream::operator>>(TArray<FGuid>& Value)
{
	int32 Count = 0;
	if (!ReadCount(16, Count))
	{
		return *this;
	}
	Value.Reset();
	for (int32 i = 0; i < Count; ++i)
	{
		FGuid Guid;
		*this >> Guid;
		Value.Add(Guid);
	}
	return *this;
}

FVeskIOStream& FVeskIOStream::operator<<(const FGuid& Value)
{
	const uint32 Parts[4] = {Value.A, Value.B, Value.C, Value.D};
	Write(Parts, sizeof(Parts));
	return *this;
}

FVeskIOStream& FVeskIOStream::operator>>(FGuid& Value)
{
	uint32 Parts[4];
	if (Read(Parts, sizeof(Parts)))
	{
		Value = FGuid(Parts[0], Parts[1], Parts[2], Parts[3]);
	}
	return *this;
}
