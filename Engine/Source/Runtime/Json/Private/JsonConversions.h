// Number conversions behind the value kinds. They work on UTF-16 code units
// with an explicit length, need no locale, and never read past the length.
#pragma once

#include "CoreMinimal.h"

#include <string>

namespace VeskJson
{
	// The whole text is one JSON-style number (sign, digits, fraction,
	// exponent); false for anything else or for a value out of double range.
	bool ParseWholeNumber(const TCHAR* Text, int32 Len, double& OutNumber);

	// Leading decimal integer after optional blanks and sign, 0 when there is
	// none, saturated to [Min, Max].
	int64 LeadingSignedInteger(const TCHAR* Text, int32 Len, int64 Min, int64 Max);
	// The same for unsigned targets: a negative number gives 0.
	uint64 LeadingUnsignedInteger(const TCHAR* Text, int32 Len, uint64 Max);

	// A double rounded half away from zero into [Min, Max]; false when the
	// double (before rounding) is out of range or not a number.
	bool RoundToSigned(double Value, int64 Min, int64 Max, int64& OutNumber);
	bool RoundToUnsigned(double Value, uint64 Max, uint64& OutNumber);

	// Whole-text integer of a NumberString ("-12", "12"); false when it has a
	// fraction or an exponent, or overflows.
	bool ParseExactSigned(const TCHAR* Text, int32 Len, int64& OutNumber);
	bool ParseExactUnsigned(const TCHAR* Text, int32 Len, uint64& OutNumber);
}
