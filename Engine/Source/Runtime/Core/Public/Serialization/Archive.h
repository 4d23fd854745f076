// Stand-in for the engine's FArchive, as far as callers read bytes from one:
// a position in a sequence of bytes that Serialize moves on.
#pragma once

#include "CoreTypes.h"

class FArchive
{
public:
	virtual ~FArchive() = default;

	// Loading: copies the next Num bytes into Data. Reading past the end
	// copies nothing, zero-fills Data and sets the error flag.
	virtual void Serialize(void* Data, int64 Num) = 0;
	virtual int64 Tell() = 0;
	virtual int64 TotalSize() = 0;
	virtual void Seek(int64 InPos) = 0;
	virtual bool Close() { return !bArIsError; }

	bool AtEnd() { return Tell() >= TotalSize(); }
	bool IsLoading() const { return bArIsLoading; }
	bool IsError() const { return bArIsError; }
	void SetError() { bArIsError = true; }

protected:
	bool bArIsLoading = false;
	bool bArIsError = false;
};
