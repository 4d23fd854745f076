/*
 * Checks dates and time spans against tables of inputs and expected values, with one loop per
 * table. Both types hold a count of 100-nanosecond ticks, and dates count theirs from 0001-01-01,
 * so most checks compare ticks directly or go through text turned into UTF-8. The parse tables
 * start from an output of 77 ticks, which shows whether a refused text left the output alone. The
 * clock tests read the real system time, except for one that installs a fixed time and has to
 * clear it again before later tests run.
 */
#include "Misc/DateTime.h"
#include "Misc/Timespan.h"
#include "MiscTestSupport.h"

#include <cmath>
#include <ctime>

namespace
{
	// Builds a date from its fields, compares the tick count, then reads each field back, so both
	// directions of the calendar arithmetic are covered. For 1970 there are 719162 days since
	// 0001-01-01, and 719162 * 864000000000 gives 621355968000000000.
	TEST(DateTime, TicksAndCalendarFieldsAgree)
	{
		struct FCase { int32 Y, Mo, D, H, Mi, S, Ms; int64 Ticks; EDayOfWeek Day; int32 DayOfYear; };
		// Day of the year counts from 1 and depends on leap years: 1600 is one, so March 1 is 31 +
		// 29 + 1 = 61, while May 1 of 2023 is 31 + 28 + 31 + 30 + 1 = 121.
		const FCase Cases[] = {
			{1, 1, 1, 0, 0, 0, 0, 0, EDayOfWeek::Monday, 1},
			{1600, 3, 1, 0, 0, 0, 0, 504646848000000000, EDayOfWeek::Wednesday, 61},
			{1970, 1, 1, 0, 0, 0, 0, 621355968000000000, EDayOfWeek::Thursday, 1},
			{2000, 2, 29, 12, 30, 45, 123, 630874242451230000, EDayOfWeek::Tuesday, 60},
			{2023, 5, 1, 12, 30, 0, 0, 638185410000000000, EDayOfWeek::Monday, 121},
			{9999, 12, 31, 23, 59, 59, 999, 3155378975999990000, EDayOfWeek::Friday, 365},
		};
		for (const FCase& C : Cases)
		{
			const FDateTime Date(C.Y, C.Mo, C.D, C.H, C.Mi, C.S, C.Ms);
			// The streamed year names the row that failed, since all rows share these lines.
			EXPECT_EQ(Date.GetTicks(), C.Ticks) << C.Y;
			EXPECT_EQ(Date.GetYear(), C.Y);
			EXPECT_EQ(Date.GetMonth(), C.Mo);
			EXPECT_EQ(Date.GetDay(), C.D);
			EXPECT_EQ(Date.GetHour(), C.H);
			EXPECT_EQ(Date.GetMinute(), C.Mi);
			EXPECT_EQ(Date.GetSecond(), C.S);
			EXPECT_EQ(Date.GetMillisecond(), C.Ms);
			EXPECT_EQ(Date.GetDayOfWeek(), C.Day) << C.Y;
			EXPECT_EQ(Date.GetDayOfYear(), C.DayOfYear) << C.Y;
		}
		// A millisecond is 10000 ticks, so the largest date lies 9999 ticks above the last whole
		// millisecond: 3155378975999990000 + 9999 = 3155378975999999999.
		EXPECT_EQ(FDateTime::MaxValue().GetTicks(), FDateTime(9999, 12, 31, 23, 59, 59, 999).GetTicks() + 9999);
		EXPECT_EQ(FDateTime::MinValue().GetTicks(), 0);
		// Fields out of range give the zero date rather than a wrong one.
		EXPECT_EQ(FDateTime(2023, 2, 29).GetTicks(), 0);
		EXPECT_EQ(FDateTime(2023, 13, 1).GetTicks(), 0);
		EXPECT_TRUE(FDateTime::IsLeapYear(2000));
		// A century year is a leap year only when 400 divides it, so 1900 is not one although 4
		// divides it.
		EXPECT_FALSE(FDateTime::IsLeapYear(1900));
		EXPECT_EQ(FDateTime::DaysInMonth(2024, 2), 29);
	}

	TEST(DateTime, UnixTimestampsAndArithmetic)
	{
		struct FCase { int64 Unix; const char* Text; };
		// Unix seconds are the ticks since 1970 divided by 10000000. For 2023.05.01-12.30.00 that
		// is (638185410000000000 - 621355968000000000) / 10000000 = 1682944200. Negative values
		// must reach back before 1970.
		const FCase Cases[] = {
			{0, "1970.01.01-00.00.00"},
			{-1, "1969.12.31-23.59.59"},
			{1682944200, "2023.05.01-12.30.00"},
			{951827445, "2000.02.29-12.30.45"},
		};
		for (const FCase& C : Cases)
		{
			const FDateTime Date = FDateTime::FromUnixTimestamp(C.Unix);
			EXPECT_EQ(Utf8(Date.ToString()), C.Text);
			EXPECT_EQ(Date.ToUnixTimestamp(), C.Unix);
		}
		// A fraction below the second rounds towards the earlier second.
		EXPECT_EQ((FDateTime::FromUnixTimestamp(-1) + FTimespan::FromMilliseconds(500)).ToUnixTimestamp(), -1);

		// One hour before New Year, so adding two hours has to carry through day, month and year
		// at once.
		const FDateTime Start(2023, 12, 31, 23, 0, 0);
		const FDateTime Later = Start + FTimespan(2, 0, 0);
		EXPECT_EQ(Utf8(Later.ToString()), "2024.01.01-01.00.00");
		EXPECT_EQ((Later - Start).GetTicks(), 2 * ETimespan::TicksPerHour);
		EXPECT_EQ(Later - FTimespan(2, 0, 0), Start);
		EXPECT_TRUE(Start < Later);
		// GetDate drops the time down to midnight and GetTimeOfDay keeps just that part, so the
		// two together make up Later again.
		EXPECT_EQ(Later.GetDate(), FDateTime(2024, 1, 1));
		EXPECT_EQ(Later.GetTimeOfDay(), FTimespan(1, 0, 0));
	}

	TEST(DateTime, FormatCodes)
	{
		// Single-digit minute, second and millisecond values show the zero padding, and hour 13
		// separates the 24-hour codes from the 12-hour ones.
		const FDateTime Date(2000, 2, 29, 13, 5, 9, 7);
		struct FCase { const char16_t* Format; const char* Text; };
		const FCase Cases[] = {
			{u"%Y.%m.%d-%H.%M.%S", "2000.02.29-13.05.09"},
			{u"%a %A %w", "Tue Tuesday 2"},
			{u"%b %B", "Feb February"},
			{u"%y|%e|%j", "00|29|060"},
			{u"%l %I %p %P", "1 01 PM pm"},
			{u"%s ms", "007 ms"},
			{u"100%% %q", "100% q"},
			{u"no codes", "no codes"},
		};
		for (const FCase& C : Cases)
		{
			EXPECT_EQ(Utf8(Date.ToString(C.Format)), C.Text);
		}
		// Hour 0 is written as 12 on a 12-hour clock, not as 0 or 00.
		EXPECT_EQ(Utf8(FDateTime(2023, 1, 1, 0, 30).ToString(TEXT("%l %I %p"))), "12 12 AM");
		// %w counts weekdays from Sunday as 0, and 2023-01-01 was a Sunday.
		EXPECT_EQ(Utf8(FDateTime(2023, 1, 1, 0, 30).ToString(TEXT("%w"))), "0");
		EXPECT_EQ(Utf8(Date.ToString()), "2000.02.29-13.05.09");
		EXPECT_EQ(Utf8(Date.ToIso8601()), "2000-02-29T13:05:09.007Z");
	}

	TEST(DateTime, ParseAcceptsTheEngineForms)
	{
		struct FCase { const char* Text; bool bOk; int64 Ticks; };
		// Both separator styles are accepted and all six fields are required. The optional seventh
		// field is a whole number of milliseconds, not a decimal fraction, so ".5" means 5 ms and
		// not 500.
		const FCase Cases[] = {
			{"2023.05.01-12.30.00", true, FDateTime(2023, 5, 1, 12, 30, 0).GetTicks()},
			{"2023-05-01 12:30:00", true, FDateTime(2023, 5, 1, 12, 30, 0).GetTicks()},
			{"2023-05-01 12:30:00.250", true, FDateTime(2023, 5, 1, 12, 30, 0, 250).GetTicks()},
			{"2023.05.01-12.30.00.5", true, FDateTime(2023, 5, 1, 12, 30, 0, 5).GetTicks()},
			{"0001.01.01-00.00.00", true, 0},
			{"2023.05.01", false, 0},                  // the date alone is not enough
			{"2023.05.01-12.30", false, 0},
			{"2023.05.01-12.30.00.100.7", false, 0},
			{"2023.02.29-00.00.00", false, 0},         // no such day
			{"2023.05.01-24.00.00", false, 0},
			{"2023.05.01-12.60.00", false, 0},
			{"2023.00.01-12.30.00", false, 0},
			{"10000.01.01-00.00.00", false, 0},
			{"a.b.c-d.e.f", false, 0},
			{"", false, 0},
		};
		for (const FCase& C : Cases)
		{
			FDateTime Parsed(77);
			EXPECT_EQ(FDateTime::Parse(Wide(C.Text), Parsed), C.bOk) << C.Text;
			// On refusal the row's own Ticks value is ignored and the output must still be 77.
			EXPECT_EQ(Parsed.GetTicks(), C.bOk ? C.Ticks : 77) << C.Text;
		}
	}

	TEST(DateTime, ParseIso8601ConvertsOffsetsToUtc)
	{
		struct FCase { const char16_t* Text; bool bOk; FDateTime Expected; };
		// The offset is subtracted to reach UTC: 12:30:15+02:00 becomes 10:30:15, and 23:30:00-01
		// becomes 00:30:00 on the next day. The offset may be written as +hh:mm, +hhmm or +hh. A
		// space in place of the T is refused here, although Parse accepts one.
		const FCase Cases[] = {
			{u"2023-05-01", true, FDateTime(2023, 5, 1)},
			{u"2023-05-01T12:30", true, FDateTime(2023, 5, 1, 12, 30)},
			{u"2023-05-01T12:30:15Z", true, FDateTime(2023, 5, 1, 12, 30, 15)},
			{u"2023-05-01T12:30:15.125Z", true, FDateTime(2023, 5, 1, 12, 30, 15, 125)},
			{u"2023-05-01T12:30:15+02:00", true, FDateTime(2023, 5, 1, 10, 30, 15)},
			{u"2023-05-01T00:30:00-0130", true, FDateTime(2023, 5, 1, 2, 0, 0)},
			{u"2023-05-01T23:30:00-01", true, FDateTime(2023, 5, 2, 0, 30, 0)},
			{u"2023-05-01T12:30:15X", false, FDateTime()},
			{u"2023-5-01", false, FDateTime()},
			{u"2023-05-01T25:00:00Z", false, FDateTime()},
			{u"2023-05-01 12:30:00", false, FDateTime()},
			{u"", false, FDateTime()},
		};
		for (const FCase& C : Cases)
		{
			FDateTime Parsed(77);
			EXPECT_EQ(FDateTime::ParseIso8601(C.Text, Parsed), C.bOk) << Utf8(FString(C.Text));
			// The empty dates in the refused rows are fillers, as the expected value is then the
			// 77 ticks set above.
			EXPECT_EQ(Parsed, C.bOk ? C.Expected : FDateTime(77)) << Utf8(FString(C.Text));
		}
		FDateTime RoundTrip;
		const FDateTime Sample(1999, 12, 31, 23, 59, 58, 999);
		// A failed parse ends the test here, because comparing RoundTrip would then say nothing.
		// The 999 ms show that the fraction survives the text form.
		ASSERT_TRUE(FDateTime::ParseIso8601(*Sample.ToIso8601(), RoundTrip));
		EXPECT_EQ(RoundTrip, Sample);
	}

	TEST(DateTime, NowFollowsTheSystemClock)
	{
		// The two time calls bracket the reads. They give whole seconds, and so does
		// ToUnixTimestamp, so equality at either end is allowed.
		const int64 Before = std::time(nullptr);
		const FDateTime Utc = FDateTime::UtcNow();
		const FDateTime Local = FDateTime::Now();
		const int64 After = std::time(nullptr);
		EXPECT_GE(Utc.ToUnixTimestamp(), Before);
		EXPECT_LE(Utc.ToUnixTimestamp(), After);
		std::tm Parts{};
		// The C library gives the zone offset for the same moment, in seconds east of UTC, as an
		// independent value to compare with.
		const time_t Now = time_t(Before);
		localtime_r(&Now, &Parts);
		const int64 Offset = (Local - Utc).GetTicks() / ETimespan::TicksPerSecond;
		// Utc and Local come from two separate clock reads and the division drops fractions, so
		// the offset may differ slightly from the exact one.
		EXPECT_NEAR(double(Offset), double(Parts.tm_gmtoff), 2.0);
		EXPECT_EQ(FDateTime::Today(), FDateTime::Now().GetDate());
	}

	TEST(DateTime, UtcNowAnswersAFixedTimeUntilCleared)
	{
		const FDateTime Fixed(2024, 2, 29, 23, 59, 58);
		// The date is passed by address, and Fixed stays in scope until the override is cleared.
		FDateTime::SetUtcNowForTesting(&Fixed);
		EXPECT_EQ(FDateTime::UtcNow(), Fixed);
		FDateTime::SetUtcNowForTesting(nullptr);
		// The fixed date lies in 2024, so a later year shows that the system clock answers again.
		EXPECT_GT(FDateTime::UtcNow().GetYear(), 2024);
	}

	TEST(Timespan, ComponentsTotalsAndRounding)
	{
		// The last argument is in nanoseconds, so 500000000 is half a second. The total is 86400 +
		// 7200 + 180 + 4 + 0.5 = 93784.5 seconds.
		const FTimespan Span(1, 2, 3, 4, 500000000);
		EXPECT_EQ(Span.GetDays(), 1);
		EXPECT_EQ(Span.GetHours(), 2);
		EXPECT_EQ(Span.GetMinutes(), 3);
		EXPECT_EQ(Span.GetSeconds(), 4);
		EXPECT_EQ(Span.GetFractionMilli(), 500);
		EXPECT_DOUBLE_EQ(Span.GetTotalSeconds(), 93784.5);
		EXPECT_DOUBLE_EQ(FTimespan(0, 1, 5).GetTotalMilliseconds(), 65000.0);
		// Negative spans carry the sign in every component.
		const FTimespan Negative = -FTimespan(0, 1, 5);
		EXPECT_EQ(Negative.GetMinutes(), -1);
		EXPECT_EQ(Negative.GetSeconds(), -5);
		EXPECT_EQ(Negative.GetDuration(), FTimespan(0, 1, 5));

		EXPECT_EQ(FTimespan::FromSeconds(65.25).GetTicks(), 652500000);
		// With 10000 ticks to a millisecond, 0.00004 ms is 0.4 of a tick and rounds to 0, while
		// 0.00005 ms is half a tick and rounds up to 1.
		EXPECT_EQ(FTimespan::FromMilliseconds(0.00004).GetTicks(), 0);
		EXPECT_EQ(FTimespan::FromMilliseconds(0.00005).GetTicks(), 1);
		EXPECT_EQ(FTimespan::FromMinutes(1.5), FTimespan(0, 1, 30));
		EXPECT_EQ(FTimespan::FromHours(36), FTimespan(1, 12, 0, 0));
		EXPECT_EQ(FTimespan::FromDays(0.5), FTimespan(12, 0, 0));
		EXPECT_EQ(FTimespan(0, 0, 10) * 1.5, FTimespan(0, 0, 15));
		// Values beyond the 64-bit tick range stop at the nearest limit instead of wrapping, and a
		// value that is not a number gives zero.
		EXPECT_EQ(FTimespan::FromSeconds(1e300), FTimespan::MaxValue());
		EXPECT_EQ(FTimespan::FromDays(-1e300), FTimespan::MinValue());
		EXPECT_EQ(FTimespan::FromSeconds(std::nan("")), FTimespan::Zero());
		// The smallest 64-bit value has no positive counterpart, so its duration is held at the
		// maximum.
		EXPECT_EQ(FTimespan::MinValue().GetDuration(), FTimespan::MaxValue());

		TMap<FTimespan, int32> Table;
		Table.Add(FTimespan(0, 1, 5), 1);
		// The same 65 seconds built another way must hash and compare as the same key, so this
		// replaces the value 1 instead of adding an entry.
		Table.Add(FTimespan::FromSeconds(65), 2);
		EXPECT_EQ(Table.Num(), 1);
		EXPECT_EQ(*Table.Find(FTimespan(0, 1, 5)), 2);
	}

	TEST(Timespan, TextFormAndParse)
	{
		struct FFormat { FTimespan Span; const char* Text; };
		// The sign is written even for zero, and the day part appears only when there are days.
		// 5000000 nanoseconds are 5 ms, hence ".005".
		const FFormat Formats[] = {
			{FTimespan::FromSeconds(65.25), "+00:01:05.250"},
			{FTimespan(), "+00:00:00.000"},
			{FTimespan(1, 2, 3, 4, 5000000), "+1.02:03:04.005"},
			{-FTimespan(0, 0, 1), "-00:00:01.000"},
		};
		for (const FFormat& F : Formats)
		{
			EXPECT_EQ(Utf8(F.Span.ToString()), F.Text);
			FTimespan Back;
			EXPECT_TRUE(FTimespan::Parse(Wide(F.Text), Back)) << F.Text;
			// Three decimals lose nothing here because each span is a whole number of
			// milliseconds.
			EXPECT_EQ(Back, F.Span) << F.Text;
		}
		// 456789000 nanoseconds are 456 whole milliseconds for %f and 456789 microseconds for %u.
		// %D pads the days to eight digits.
		EXPECT_EQ(Utf8(FTimespan(0, 1, 2, 3, 456789000).ToString(TEXT("%h-%m-%s %f %u %D %%"))), "01-02-03 456 456789 00000000 %");

		struct FCase { const char* Text; bool bOk; int64 Ticks; };
		// The fraction is decimal and may have up to seven digits, which is exactly one tick:
		// ".1234567" adds 1234567 ticks. Hours stop at 23, so a full day has to be written in the
		// day part, as in "2.00:00:01". A leading sign is optional.
		const FCase Cases[] = {
			{"00:01:05", true, 65 * ETimespan::TicksPerSecond},
			{"00:01:05.500", true, 655 * ETimespan::TicksPerSecond / 10},
			{"00:01:05.1234567", true, 65 * ETimespan::TicksPerSecond + 1234567},
			{"23:59:59", true, 86399 * ETimespan::TicksPerSecond},
			{"2.00:00:01", true, 2 * ETimespan::TicksPerDay + ETimespan::TicksPerSecond},
			{"-00:00:02", true, -2 * ETimespan::TicksPerSecond},
			{"24:00:00", false, 0},
			{"00:60:00", false, 0},
			{"00:00:60", false, 0},
			{"00:01", false, 0},
			{"00:01:05.", false, 0},
			{"00:01:05.12345678", false, 0},
			{"00:01:05:00", false, 0},
			{"0a:01:05", false, 0},
			{" 00:01:05", false, 0},
			{"", false, 0},
		};
		for (const FCase& C : Cases)
		{
			FTimespan Parsed(77);
			EXPECT_EQ(FTimespan::Parse(Wide(C.Text), Parsed), C.bOk) << C.Text;
			EXPECT_EQ(Parsed.GetTicks(), C.bOk ? C.Ticks : 77) << C.Text;
		}
	}
}
