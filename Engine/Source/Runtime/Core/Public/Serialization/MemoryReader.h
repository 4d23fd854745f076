// Stand-in for the engine's FMemoryReader: an archive that loads from a byte
// array the caller keeps alive.
#pragma once

#include "Containers/Array.h"
#include "Serialization/Archive.h"

#include <cstring>

class FMemoryReader : public FArchive
{
public:
	explicit FMemoryReader(const TArray<uint8>& InBytes)
		: Bytes(InBytes)
	{
		bArIsLoading = true;
	}

	virtual void Serialize(void* Data, int64 Num) override
	{
		if (Num <= 0)
		{
			return;
		}
		if (Offset + Num > Bytes.Num())
		{
			std::memset(Data, 0, static_cast<size_t>(Num));
			SetError();
			return;
		}
		std::memcpy(Data, Bytes.GetData() + Offset, static_cast<size_t>(Num));
		Offset += Num;
	}
	virtual int64 Tell() override { return Offset; }
	virtual int64 TotalSize() override { return Bytes.Num(); }
	virtual void Seek(int64 InPos) override { Offset = InPos < 0 ? 0 : (InPos > Bytes.Num() ? Bytes.Num() : InPos); }

private:
	const TArray<uint8>& Bytes;
	int64 Offset = 0;
};
