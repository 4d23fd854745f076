// Locale-free number reading and writing for the net configuration file.
#pragma once

#include "CoreMinimal.h"

namespace VeskConfigText
{
	// Like the C library's wide-string integer conversion in base 10: leading
	// blanks, an optional sign, digits up to the first other character;
	// saturates at the int32 limits. bOutDigits tells whether any digit was read.
	int32 ToInt(const FString& Text, bool& bOutDigits);

	// Like the wide-string floating-point conversion for decimal text: blanks,
	// sign, digits, optional fraction and exponent; 0 when nothing reads.
	double ToDouble(const FString& Text, bool& bOutDigits);

	// "%f": six decimals, '.' as separator whatever the process locale.
	FString FromFloat(float Value);

	// Splits at CR LF, LF or CR; a terminator at the very end adds no line.
	TArray<FString> SplitLines(const FString& Text);
}
