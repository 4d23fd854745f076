// Reads a JSON text in one pass, straight into the caller's fields: no
// document is built and numbers are read in place, for blend-shape replies of
// the usual shape. It reads only what it knows for certain the JSON document
// reading would take the same way (no escapes or surrogates in texts, no
// member given twice, nesting within the document's limit); at anything else
// it stops with false and the caller leaves the text to the document reading.
#pragma once

#include "CoreMinimal.h"

class FVeskJsonScanner
{
public:
	FVeskJsonScanner(const TCHAR* InText, int32 InLen) : P(InText), End(InText + InLen) {}

	// Set once something was met that the scanner does not take.
	bool HasFailed() const { return bFailed; }
	// True when only blanks are left.
	bool AtEnd();

	// The opening mark C ('{' or '['), counting the depth.
	bool Open(TCHAR C);
	// After an opening mark: true (and the closing mark C read) when the container is empty.
	bool Close(TCHAR C);
	// After an element: true when another follows, false at the closing mark C.
	bool Next(TCHAR C);

	// Text without escapes or surrogates, as the document would hold it.
	bool ReadString(FString& Out);
	// A member's name and its colon.
	bool ReadKey(FString& Out);
	// A JSON number, converted as the document's parser converts it: integers
	// that fit 64 bits through the integer, everything else to the nearest double.
	bool ReadNumber(double& Out);
	// An array of texts, appended to Out.
	bool ReadStrings(TArray<FString>& Out);
	// An array of numbers, each appended to Out as ElementType.
	template <typename ElementType>
	bool ReadNumbers(TArray<ElementType>& Out)
	{
		if (!Open(u'['))
		{
			return false;
		}
		for (bool bMore = !Close(u']'); bMore; bMore = Next(u']'))
		{
			double Value = 0.0;
			if (!ReadNumber(Value))
			{
				return false;
			}
			Out.Add(ElementType(Value));
		}
		return !bFailed;
	}
	// Steps over a value of any kind whose content does not matter.
	bool Skip();

	// Whether member name Key is Name, compared as the document compares
	// names (ASCII case ignored). Bit marks Name in Seen: a member given twice
	// fails the scan, since the document would keep only the later one.
	bool Is(const FString& Key, const TCHAR* Name, uint32 Bit, uint32& Seen);

private:
	void SkipSpace();
	bool Peek(TCHAR C);

	const TCHAR* P;
	const TCHAR* End;
	bool bFailed = false;
	int32 Depth = 0;
};
