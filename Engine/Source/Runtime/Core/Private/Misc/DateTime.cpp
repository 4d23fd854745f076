/*
 * Converts between tick counts and calendar dates, and formats and parses them. Ticks count from
 * 0001-01-01; DaysFromCivil and CivilFromDays work in days from 1970-01-01, and DaysToUnixEpoch
 * bridges the two. The constructor and both parsers check fields through Validate before any
 * arithmetic. An FDateTime carries no time zone: Now holds local wall-clock time, while UtcNow and
 * ParseIso8601 yield UTC.
 */
#include "Misc/DateTime.h"
#include "Misc/MiscText.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace
{
	// Days from 0001-01-01 to 1970-01-01.
	constexpr int64 DaysToUnixEpoch = 719162;

	// Days since 1970-01-01 of a proleptic Gregorian date (after H. Hinnant).
	int64 DaysFromCivil(int64 Y, int64 M, int64 D)
	{
		// January and February count as months of the previous year. The year then starts in
		// March, which puts the leap day at its very end.
		Y -= M <= 2;
		// Division truncates toward zero, so negative years are shifted first to land in the era
		// below.
		const int64 Era = (Y >= 0 ? Y : Y - 399) / 400;
		const int64 Yoe = Y - Era * 400;
		// Days since 1 March. The 153/5 term follows the pattern of 31- and 30-day months: 1 March
		// gives 0, 1 April (153 + 2) / 5 = 31.
		const int64 Doy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
		const int64 Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
		// An era of 400 years has 146097 days. For 1970-01-01 the era is 4 and Doe is 135080, so 4
		// * 146097 + 135080 - 719468 = 0.
		return Era * 146097 + Doe - 719468;
	}

	// Inverse of DaysFromCivil, using the same years that begin in March.
	void CivilFromDays(int64 Z, int32& OutY, int32& OutM, int32& OutD)
	{
		Z += 719468;
		const int64 Era = (Z >= 0 ? Z : Z - 146096) / 146097;
		const int64 Doe = Z - Era * 146097;
		// Takes out the leap days gathered so far, so that dividing by 365 gives the year within
		// the era, 0 to 399.
		const int64 Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
		const int64 Y = Yoe + Era * 400;
		const int64 Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
		const int64 Mp = (5 * Doy + 2) / 153;
		const int64 D = Doy - (153 * Mp + 2) / 5 + 1;
		// Mp counts from March: 0 to 9 are March to December, 10 and 11 are January and February,
		// which belong to the next calendar year and get it back below.
		const int64 M = Mp < 10 ? Mp + 3 : Mp - 9;
		OutY = int32(Y + (M <= 2));
		OutM = int32(M);
		OutD = int32(D);
	}

	const char* const DayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
	const char* const MonthNames[] = {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"};

	// Leading digits as the C library's atoi would read them, locale-free;
	// false when no digit is there at all.
	bool ReadLeadingInt(const std::u16string& Token, int32& Out)
	{
		size_t i = 0;
		bool bNegative = false;
		if (i < Token.size() && (Token[i] == '-' || Token[i] == '+'))
		{
			bNegative = Token[i] == '-';
			++i;
		}
		int64 Value = 0;
		const size_t First = i;
		while (i < Token.size() && VeskText::IsDigit(Token[i]))
		{
			// Stops adding digits once the value reaches 100000000, so it never exceeds 999999999
			// and fits int32. Further digits are consumed but ignored.
			if (Value < 100000000)
			{
				Value = Value * 10 + (Token[i] - '0');
			}
			++i;
		}
		if (i == First)
		{
			return false;
		}
		Out = int32(bNegative ? -Value : Value);
		return true;
	}

	FDateTime FromTimeSpec(const timespec& Spec, bool bLocal)
	{
		int64 Seconds = Spec.tv_sec;
		if (bLocal)
		{
			std::tm Local{};
			const time_t Time = Spec.tv_sec;
			localtime_r(&Time, &Local);
			// Adding the zone's offset, daylight saving included, turns the UTC count into local
			// wall-clock time, which is then treated like any other timestamp.
			Seconds += Local.tm_gmtoff;
		}
		return FDateTime::FromUnixTimestamp(Seconds) + FTimespan(int64(Spec.tv_nsec) / ETimespan::NanosecondsPerTick);
	}
}

FDateTime::FDateTime(int32 Year, int32 Month, int32 Day, int32 Hour, int32 Minute, int32 Second, int32 Millisecond)
	: Ticks(0)
{
	// Invalid fields leave Ticks at 0, which equals 0001-01-01 00:00. Callers that must tell the
	// two apart should call Validate first, as the parsers do.
	if (!Validate(Year, Month, Day, Hour, Minute, Second, Millisecond))
	{
		return;
	}
	const int64 Days = DaysFromCivil(Year, Month, Day) + DaysToUnixEpoch;
	Ticks = Days * ETimespan::TicksPerDay + Hour * ETimespan::TicksPerHour + Minute * ETimespan::TicksPerMinute
		+ Second * ETimespan::TicksPerSecond + Millisecond * ETimespan::TicksPerMillisecond;
}

void FDateTime::GetDate(int32& OutYear, int32& OutMonth, int32& OutDay) const
{
	CivilFromDays(Ticks / ETimespan::TicksPerDay - DaysToUnixEpoch, OutYear, OutMonth, OutDay);
}

int32 FDateTime::GetYear() const { int32 Y, M, D; GetDate(Y, M, D); return Y; }
int32 FDateTime::GetMonth() const { int32 Y, M, D; GetDate(Y, M, D); return M; }
int32 FDateTime::GetDay() const { int32 Y, M, D; GetDate(Y, M, D); return D; }

int32 FDateTime::GetDayOfYear() const
{
	int32 Y, M, D;
	GetDate(Y, M, D);
	// Both dates lie in the same year, so the difference counts from 0 and one is added: 1
	// February gives 31 + 1 = 32.
	return int32(DaysFromCivil(Y, M, D) - DaysFromCivil(Y, 1, 1)) + 1;
}

int32 FDateTime::GetHour12() const
{
	// Midnight and noon both give 0 here and are shown as 12; 13 becomes 1.
	const int32 Hour = GetHour() % 12;
	return Hour == 0 ? 12 : Hour;
}

bool FDateTime::IsLeapYear(int32 Year)
{
	// Century years are leap only if divisible by 400: 2000 is, 1900 is not.
	return (Year % 4 == 0) && ((Year % 100 != 0) || (Year % 400 == 0));
}

int32 FDateTime::DaysInMonth(int32 Year, int32 Month)
{
	static const int32 Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
	if (Month < 1 || Month > 12)
	{
		return 0;
	}
	return (Month == 2 && IsLeapYear(Year)) ? 29 : Days[Month - 1];
}

// Accepts years 1 to 9999 and seconds up to 59, so a leap second written as 60 is rejected. The
// day check comes after the month check and relies on DaysInMonth for February.
bool FDateTime::Validate(int32 Year, int32 Month, int32 Day, int32 Hour, int32 Minute, int32 Second, int32 Millisecond)
{
	return Year >= 1 && Year <= 9999 && Month >= 1 && Month <= 12 && Day >= 1 && Day <= DaysInMonth(Year, Month)
		&& Hour >= 0 && Hour <= 23 && Minute >= 0 && Minute <= 59 && Second >= 0 && Second <= 59
		&& Millisecond >= 0 && Millisecond <= 999;
}

FString FDateTime::ToString() const
{
	return ToString(TEXT("%Y.%m.%d-%H.%M.%S"));
}

FString FDateTime::ToString(const TCHAR* Format) const
{
	int32 Year, Month, Day;
	GetDate(Year, Month, Day);
	const int32 DayIndex = int32(GetDayOfWeek());
	return VeskText::ExpandPattern(Format, [&](TCHAR Letter, std::string& Out) {
		using VeskText::AppendInt;
		switch (Letter)
		{
		case 'a': Out.append(DayNames[DayIndex], 3); return true;
		case 'A': Out += DayNames[DayIndex]; return true;
		// DayIndex counts from Monday as 0, but %w counts from Sunday as 0: Sunday is (6 + 1) % 7
		// = 0.
		case 'w': AppendInt(Out, "%d", (DayIndex + 1) % 7); return true;
		case 'y': AppendInt(Out, "%02d", Year % 100); return true;
		case 'Y': AppendInt(Out, "%04d", Year); return true;
		case 'd': AppendInt(Out, "%02d", Day); return true;
		case 'e': AppendInt(Out, "%d", Day); return true;
		case 'l': AppendInt(Out, "%d", GetHour12()); return true;
		case 'I': AppendInt(Out, "%02d", GetHour12()); return true;
		case 'H': AppendInt(Out, "%02d", GetHour()); return true;
		case 'p': Out += IsMorning() ? "AM" : "PM"; return true;
		case 'P': Out += IsMorning() ? "am" : "pm"; return true;
		case 'M': AppendInt(Out, "%02d", GetMinute()); return true;
		case 'S': AppendInt(Out, "%02d", GetSecond()); return true;
		case 's': AppendInt(Out, "%03d", GetMillisecond()); return true;
		case 'm': AppendInt(Out, "%02d", Month); return true;
		case 'b': Out.append(MonthNames[Month - 1], 3); return true;
		case 'B': Out += MonthNames[Month - 1]; return true;
		case 'j': AppendInt(Out, "%03d", GetDayOfYear()); return true;
		default: return false;
		}
	});
}

FString FDateTime::ToIso8601() const
{
	// The Z is literal text and no conversion takes place, so the result is right only for a value
	// that holds UTC.
	return ToString(TEXT("%Y-%m-%dT%H:%M:%S.%sZ"));
}

int64 FDateTime::ToUnixTimestamp() const
{
	const int64 Delta = Ticks - DaysToUnixEpoch * ETimespan::TicksPerDay;
	// Rounds down rather than toward zero, so half a second before the epoch gives -1, not 0.
	// Exactly one second before it also gives -1.
	return Delta >= 0 ? Delta / ETimespan::TicksPerSecond : -((-Delta + ETimespan::TicksPerSecond - 1) / ETimespan::TicksPerSecond);
}

FDateTime FDateTime::FromUnixTimestamp(int64 UnixTime)
{
	return FDateTime(DaysToUnixEpoch * ETimespan::TicksPerDay + UnixTime * ETimespan::TicksPerSecond);
}

FDateTime FDateTime::Now()
{
	timespec Spec{};
	clock_gettime(CLOCK_REALTIME, &Spec);
	return FromTimeSpec(Spec, true);
}

namespace
{
	// Holds just the pointer, not a copy. The pointed-to time must stay alive until another
	// pointer or null is set, and changing it changes what UtcNow returns.
	std::atomic<const FDateTime*> GFixedUtcNow{nullptr};
}

void FDateTime::SetUtcNowForTesting(const FDateTime* Fixed)
{
	GFixedUtcNow.store(Fixed);
}

FDateTime FDateTime::UtcNow()
{
	if (const FDateTime* Fixed = GFixedUtcNow.load())
	{
		return *Fixed;
	}
	timespec Spec{};
	clock_gettime(CLOCK_REALTIME, &Spec);
	return FromTimeSpec(Spec, false);
}

// Splits at '-', '.', ':' and spaces into year, month, day, hour, minute, second and optional
// milliseconds, so 2024.03.05-10.20.30 gives six tokens. Runs of separators count as one.
// OutDateTime is written only on success.
bool FDateTime::Parse(const FString& DateTimeString, FDateTime& OutDateTime)
{
	std::vector<std::u16string> Tokens;
	std::u16string Current;
	for (TCHAR C : VeskText::ToStd(DateTimeString))
	{
		if (C == '-' || C == '.' || C == ':' || C == ' ')
		{
			if (!Current.empty())
			{
				Tokens.push_back(Current);
				Current.clear();
			}
		}
		else
		{
			Current.push_back(C);
		}
	}
	if (!Current.empty())
	{
		Tokens.push_back(Current);
	}
	if (Tokens.size() < 6 || Tokens.size() > 7)
	{
		return false;
	}
	int32 Fields[7] = {0, 0, 0, 0, 0, 0, 0};
	for (size_t i = 0; i < Tokens.size(); ++i)
	{
		// Reads leading digits only, so a token such as 30Z still counts as 30.
		if (!ReadLeadingInt(Tokens[i], Fields[i]))
		{
			return false;
		}
	}
	if (!Validate(Fields[0], Fields[1], Fields[2], Fields[3], Fields[4], Fields[5], Fields[6]))
	{
		return false;
	}
	OutDateTime = FDateTime(Fields[0], Fields[1], Fields[2], Fields[3], Fields[4], Fields[5], Fields[6]);
	return true;
}

bool FDateTime::ParseIso8601(const TCHAR* DateTimeString, FDateTime& OutDateTime)
{
	const std::u16string Text(DateTimeString ? DateTimeString : u"");
	size_t Pos = 0;
	// Reads exactly Count digits and moves Pos only if all are there.
	auto Digits = [&](int Count, int32& Out) -> bool
	{
		if (Pos + size_t(Count) > Text.size())
		{
			return false;
		}
		int32 Value = 0;
		for (int i = 0; i < Count; ++i)
		{
			const TCHAR C = Text[Pos + size_t(i)];
			if (!VeskText::IsDigit(C))
			{
				return false;
			}
			Value = Value * 10 + (C - '0');
		}
		Pos += size_t(Count);
		Out = Value;
		return true;
	};
	auto Take = [&](TCHAR C) -> bool
	{
		if (Pos < Text.size() && Text[Pos] == C)
		{
			++Pos;
			return true;
		}
		return false;
	};

	int32 Year, Month, Day, Hour = 0, Minute = 0, Second = 0;
	int64 FractionTicks = 0;
	if (!Digits(4, Year) || !Take('-') || !Digits(2, Month) || !Take('-') || !Digits(2, Day))
	{
		return false;
	}
	int64 OffsetTicks = 0;
	// A date alone is accepted and means midnight UTC.
	if (Take('T'))
	{
		if (!Digits(2, Hour) || !Take(':') || !Digits(2, Minute))
		{
			return false;
		}
		if (Take(':'))
		{
			if (!Digits(2, Second))
			{
				return false;
			}
			if (Take('.'))
			{
				// The first fraction digit is worth a tenth of a second and each further one a
				// tenth of that: .25 adds 2 tenths and 5 hundredths. Digits finer than a tick add
				// 0, as Scale has reached 0 by then.
				int64 Scale = ETimespan::TicksPerSecond / 10;
				const size_t First = Pos;
				while (Pos < Text.size() && VeskText::IsDigit(Text[Pos]))
				{
					FractionTicks += (Text[Pos] - '0') * Scale;
					Scale /= 10;
					++Pos;
				}
				if (Pos == First)
				{
					return false;
				}
			}
		}
		// Z needs no work, since the offset is already 0. A time without any zone is treated the
		// same way.
		if (Take('Z'))
		{
		}
		else if (Pos < Text.size() && (Text[Pos] == '+' || Text[Pos] == '-'))
		{
			const bool bNegative = Text[Pos] == '-';
			++Pos;
			int32 OffsetHours, OffsetMinutes = 0;
			if (!Digits(2, OffsetHours))
			{
				return false;
			}
			// Minutes may follow with a colon, without one, or be left out: +05:30, +0530 and +05
			// are all accepted.
			if (Take(':') ? !Digits(2, OffsetMinutes) : (Pos < Text.size() && !Digits(2, OffsetMinutes)))
			{
				return false;
			}
			if (OffsetHours > 23 || OffsetMinutes > 59)
			{
				return false;
			}
			// Subtracted from the parsed time below, so 12:00+02:00 becomes 10:00 UTC. It may move
			// the result to another day.
			OffsetTicks = OffsetHours * ETimespan::TicksPerHour + OffsetMinutes * ETimespan::TicksPerMinute;
			if (bNegative)
			{
				OffsetTicks = -OffsetTicks;
			}
		}
	}
	// Text left over after the last recognized part makes the whole string invalid.
	if (Pos != Text.size() || !Validate(Year, Month, Day, Hour, Minute, Second, 0))
	{
		return false;
	}
	// Local time = UTC + offset.
	OutDateTime = FDateTime(Year, Month, Day, Hour, Minute, Second) + FTimespan(FractionTicks - OffsetTicks);
	return true;
}
