/*
 * Builds FText values from strings, names and numbers, writing numbers with a comma between groups
 * of three digits.
 */
#include "Internationalization/Text.h"

#include <cmath>

FText FText::FromString(const FString& String)
{
	FText Text;
	Text.String = String;
	return Text;
}

FText FText::FromString(FString&& String)
{
	FText Text;
	Text.String = static_cast<FString&&>(String);
	return Text;
}

FText FText::FromName(const FName& Name)
{
	return FromString(Name.ToString());
}

const FText& FText::GetEmpty()
{
	static const FText Empty;
	return Empty;
}

bool FText::IsEmptyOrWhitespace() const
{
	return String.TrimStartAndEnd().IsEmpty();
}

namespace
{
	FString GroupDigits(const FString& Digits)
	{
		FString Result;
		const int32 Length = Digits.Len();
		for (int32 Index = 0; Index < Length; ++Index)
		{
			// A comma goes where the digits left are a multiple of three: 1234567 gets one with 6
			// and with 3 left, giving 1,234,567.
			if (Index > 0 && (Length - Index) % 3 == 0)
			{
				Result.AppendChar(u',');
			}
			Result.AppendChar(Digits[Index]);
		}
		return Result;
	}
}

FText FText::AsNumber(int64 Value)
{
	// Negating as unsigned gives the lowest int64 its magnitude, which a signed negation could not
	// hold.
	const uint64 Magnitude = Value < 0 ? 0 - static_cast<uint64>(Value) : static_cast<uint64>(Value);
	FString Digits = FString::Printf(TEXT("%llu"), Magnitude);
	return FromString((Value < 0 ? FString(TEXT("-")) : FString()) + GroupDigits(Digits));
}

FText FText::AsNumber(int32 Value)
{
	return AsNumber(static_cast<int64>(Value));
}

FText FText::AsNumber(double Value)
{
	if (!std::isfinite(Value))
	{
		return FromString(FString::Printf(TEXT("%f"), Value));
	}
	// The sign is kept out of the digit grouping. 1234.5 becomes 1234.500, is split at the dot,
	// loses its trailing zeros and ends as 1,234.5.
	FString Fixed = FString::Printf(TEXT("%.3f"), std::fabs(Value));
	FString Whole;
	FString Fraction;
	Fixed.Split(TEXT("."), &Whole, &Fraction);
	while (Fraction.EndsWith(TEXT("0")))
	{
		Fraction = Fraction.LeftChop(1);
	}
	FString Result = GroupDigits(Whole);
	if (!Fraction.IsEmpty())
	{
		Result += TEXT(".");
		Result += Fraction;
	}
	// -0.0001 rounds to 0, which must not show a minus sign.
	const bool bNegative = Value < 0 && Result != TEXT("0");
	return FromString(bNegative ? TEXT("-") + Result : Result);
}
