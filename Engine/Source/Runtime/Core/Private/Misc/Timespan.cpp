/*
 * Builds, prints and parses time spans held as one signed 64-bit count of ticks. The From
 * functions and scaling go through RoundToTicks, which keeps results within the int64 range. Parse
 * accepts an optional sign and days, then hours, minutes and seconds with an optional fraction,
 * and ToString writes its fields through a pattern of letters.
 */
#include "Misc/Timespan.h"
#include "Misc/MiscText.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace
{
	int64 RoundToTicks(double Value)
	{
		// Halves round upward, not away from zero: 2.5 becomes 3 and -2.5 becomes -2. Infinities
		// pass through floor and end in the clamps below.
		const double Rounded = std::floor(Value + 0.5);
		if (std::isnan(Rounded))
		{
			// NaN fails both range comparisons, and converting it to int64 would be undefined, so
			// it is caught first.
			return 0;
		}
		// 2^63 is the first double past the int64 range.
		if (Rounded >= 9223372036854775808.0)
		{
			return ETimespan::MaxTicks;
		}
		if (Rounded <= -9223372036854775808.0)
		{
			return ETimespan::MinTicks;
		}
		return int64(Rounded);
	}

	// Digits only, at least one; false on anything else.
	bool ReadNumber(const std::u16string& Text, int64& Out)
	{
		// Nine digits stay below 10^9, so neither the sum here nor the products in Parse can
		// overflow.
		if (Text.empty() || Text.size() > 9)
		{
			return false;
		}
		int64 Value = 0;
		for (TCHAR C : Text)
		{
			if (!VeskText::IsDigit(C))
			{
				return false;
			}
			Value = Value * 10 + (C - '0');
		}
		Out = Value;
		return true;
	}
}

void FTimespan::Assign(int32 Days, int32 Hours, int32 Minutes, int32 Seconds, int32 FractionNano)
{
	// Widening to int64 before multiplying keeps large day counts from overflowing int32. 1 day, 2
	// hours, 3 minutes and 4 seconds make 93784 seconds; fields may also be negative or beyond
	// their usual range.
	const int64 TotalTicks = ETimespan::TicksPerSecond * (60 * (60 * (24 * int64(Days) + int64(Hours)) + int64(Minutes)) + int64(Seconds));
	// The integer division drops anything smaller than a tick, toward zero.
	Ticks = TotalTicks + int64(FractionNano) / ETimespan::NanosecondsPerTick;
}

FTimespan FTimespan::operator*(double Scalar) const
{
	return FTimespan(RoundToTicks(double(Ticks) * Scalar));
}

FTimespan FTimespan::FromDays(double Days) { return FTimespan(RoundToTicks(Days * double(ETimespan::TicksPerDay))); }
FTimespan FTimespan::FromHours(double Hours) { return FTimespan(RoundToTicks(Hours * double(ETimespan::TicksPerHour))); }
FTimespan FTimespan::FromMinutes(double Minutes) { return FTimespan(RoundToTicks(Minutes * double(ETimespan::TicksPerMinute))); }
FTimespan FTimespan::FromSeconds(double Seconds) { return FTimespan(RoundToTicks(Seconds * double(ETimespan::TicksPerSecond))); }
FTimespan FTimespan::FromMilliseconds(double Milliseconds) { return FTimespan(RoundToTicks(Milliseconds * double(ETimespan::TicksPerMillisecond))); }

FString FTimespan::ToString() const
{
	return GetDays() == 0 ? ToString(TEXT("%N%h:%m:%s.%f")) : ToString(TEXT("%N%d.%h:%m:%s.%f"));
}

FString FTimespan::ToString(const TCHAR* Format) const
{
	// The digits come from Span, while the sign comes from this object's own Ticks and is written
	// only by 'n' (minus or nothing) and 'N' (minus or plus).
	const FTimespan Span = GetDuration();
	return VeskText::ExpandPattern(Format, [&](TCHAR Letter, std::string& Out) {
		using VeskText::AppendInt;
		switch (Letter)
		{
		case 'n': Out += Ticks < 0 ? "-" : ""; return true;
		case 'N': Out += Ticks < 0 ? '-' : '+'; return true;
		case 'd': AppendInt(Out, "%d", Span.GetDays()); return true;
		case 'D': AppendInt(Out, "%08d", Span.GetDays()); return true;
		case 'h': AppendInt(Out, "%02d", Span.GetHours()); return true;
		case 'm': AppendInt(Out, "%02d", Span.GetMinutes()); return true;
		case 's': AppendInt(Out, "%02d", Span.GetSeconds()); return true;
		case 'f': AppendInt(Out, "%03d", Span.GetFractionMilli()); return true;
		case 'u': AppendInt(Out, "%06d", Span.GetFractionMicro()); return true;
		default: return false;
		}
	});
}

bool FTimespan::Parse(const FString& TimespanString, FTimespan& OutTimespan)
{
	std::u16string Text = VeskText::ToStd(TimespanString);
	bool bNegative = false;
	if (!Text.empty() && (Text[0] == '-' || Text[0] == '+'))
	{
		bNegative = Text[0] == '-';
		Text.erase(0, 1);
	}

	// Exactly two ':' split days+hours, minutes and seconds+fraction.
	const size_t Colon1 = Text.find(u':');
	// A missing first colon carries npos over, so the one test below covers zero, one and more
	// than two colons.
	const size_t Colon2 = Colon1 == std::u16string::npos ? Colon1 : Text.find(u':', Colon1 + 1);
	if (Colon2 == std::u16string::npos || Text.find(u':', Colon2 + 1) != std::u16string::npos)
	{
		return false;
	}
	std::u16string HourPart = Text.substr(0, Colon1);
	const std::u16string MinutePart = Text.substr(Colon1 + 1, Colon2 - Colon1 - 1);
	std::u16string SecondPart = Text.substr(Colon2 + 1);

	int64 Days = 0, Hours, Minutes, Seconds, FractionTicks = 0;
	const size_t DayDot = HourPart.find(u'.');
	if (DayDot != std::u16string::npos)
	{
		if (!ReadNumber(HourPart.substr(0, DayDot), Days))
		{
			return false;
		}
		HourPart = HourPart.substr(DayDot + 1);
	}
	const size_t FractionDot = SecondPart.find(u'.');
	if (FractionDot != std::u16string::npos)
	{
		std::u16string Fraction = SecondPart.substr(FractionDot + 1);
		if (Fraction.empty() || Fraction.size() > 7)
		{
			return false;
		}
		// Pads on the right to seven digits, so the text is read as whole ticks: ".25" becomes
		// 2500000 and ".0000001" becomes 1.
		Fraction.append(7 - Fraction.size(), u'0');
		if (!ReadNumber(Fraction, FractionTicks))
		{
			return false;
		}
		SecondPart = SecondPart.substr(0, FractionDot);
	}
	if (!ReadNumber(HourPart, Hours) || !ReadNumber(MinutePart, Minutes) || !ReadNumber(SecondPart, Seconds))
	{
		return false;
	}
	// The day limit sits one below the full quotient, leaving room for the hours, minutes, seconds
	// and fraction of a last day. Total therefore stays within int64, and so does its negation.
	if (Hours > 23 || Minutes > 59 || Seconds > 59 || Days > ETimespan::MaxTicks / ETimespan::TicksPerDay - 1)
	{
		return false;
	}
	const int64 Total = Days * ETimespan::TicksPerDay + Hours * ETimespan::TicksPerHour + Minutes * ETimespan::TicksPerMinute
		+ Seconds * ETimespan::TicksPerSecond + FractionTicks;
	// The output is written only here, so a failed parse leaves the caller's value alone. For
	// "-1.02:03:04.5" the total is one day plus 7384.5 seconds, then negated.
	OutTimespan = FTimespan(bNegative ? -Total : Total);
	return true;
}
