// Stand-in for the engine's FDateTime: ticks of 100 ns since 0001-01-01 00:00,
// proleptic Gregorian calendar, no time zone attached.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Misc/Timespan.h"

enum class EDayOfWeek
{
	Monday = 0,
	Tuesday,
	Wednesday,
	Thursday,
	Friday,
	Saturday,
	Sunday
};

struct FDateTime
{
	constexpr FDateTime() : Ticks(0) {}
	constexpr explicit FDateTime(int64 InTicks) : Ticks(InTicks) {}
	// Fields out of range give the zero date (see Validate).
	FDateTime(int32 Year, int32 Month, int32 Day, int32 Hour = 0, int32 Minute = 0, int32 Second = 0, int32 Millisecond = 0);

	FDateTime operator+(const FTimespan& Other) const { return FDateTime(Ticks + Other.GetTicks()); }
	FDateTime operator-(const FTimespan& Other) const { return FDateTime(Ticks - Other.GetTicks()); }
	FTimespan operator-(const FDateTime& Other) const { return FTimespan(Ticks - Other.Ticks); }
	FDateTime& operator+=(const FTimespan& Other) { Ticks += Other.GetTicks(); return *this; }
	FDateTime& operator-=(const FTimespan& Other) { Ticks -= Other.GetTicks(); return *this; }

	bool operator==(const FDateTime& Other) const { return Ticks == Other.Ticks; }
	bool operator!=(const FDateTime& Other) const { return Ticks != Other.Ticks; }
	bool operator<(const FDateTime& Other) const { return Ticks < Other.Ticks; }
	bool operator<=(const FDateTime& Other) const { return Ticks <= Other.Ticks; }
	bool operator>(const FDateTime& Other) const { return Ticks > Other.Ticks; }
	bool operator>=(const FDateTime& Other) const { return Ticks >= Other.Ticks; }

	int64 GetTicks() const { return Ticks; }
	FDateTime GetDate() const { return FDateTime(Ticks - Ticks % ETimespan::TicksPerDay); }
	void GetDate(int32& OutYear, int32& OutMonth, int32& OutDay) const;
	int32 GetYear() const;
	int32 GetMonth() const;
	int32 GetDay() const;
	// 1..366
	int32 GetDayOfYear() const;
	EDayOfWeek GetDayOfWeek() const { return EDayOfWeek((Ticks / ETimespan::TicksPerDay) % 7); }
	int32 GetHour() const { return int32((Ticks / ETimespan::TicksPerHour) % 24); }
	// 1..12
	int32 GetHour12() const;
	int32 GetMinute() const { return int32((Ticks / ETimespan::TicksPerMinute) % 60); }
	int32 GetSecond() const { return int32((Ticks / ETimespan::TicksPerSecond) % 60); }
	int32 GetMillisecond() const { return int32((Ticks / ETimespan::TicksPerMillisecond) % 1000); }
	FTimespan GetTimeOfDay() const { return FTimespan(Ticks % ETimespan::TicksPerDay); }
	bool IsMorning() const { return GetHour() < 12; }

	// "%Y.%m.%d-%H.%M.%S", the engine's default text form.
	FString ToString() const;
	// %a %A weekday short/full, %w weekday number (Sunday = 0), %y %Y year in 2/4
	// digits, %d day (2 digits), %e day, %l 12-hour, %I 12-hour (2 digits),
	// %H hour (2 digits), %p AM/PM, %P am/pm, %M minute, %S second, %s millisecond
	// (3 digits), %m month (2 digits), %b %B month short/full, %j day of year
	// (3 digits), %%: a '%'. Any other character after '%' is copied as it is.
	FString ToString(const TCHAR* Format) const;
	// "YYYY-MM-DDTHH:MM:SS.sssZ"
	FString ToIso8601() const;
	// Seconds since 1970-01-01 00:00, rounded towards the earlier second.
	int64 ToUnixTimestamp() const;

	static bool IsLeapYear(int32 Year);
	static int32 DaysInMonth(int32 Year, int32 Month);
	static bool Validate(int32 Year, int32 Month, int32 Day, int32 Hour, int32 Minute, int32 Second, int32 Millisecond);

	// The wall clock of this machine, in local time and in UTC.
	static FDateTime Now();
	static FDateTime UtcNow();
	// Makes UtcNow answer Fixed until cleared (nullptr restores the wall
	// clock), so tests of time-stamped messages are repeatable. The caller
	// keeps ownership and must clear it before the value dies.
	static void SetUtcNowForTesting(const FDateTime* Fixed);
	static FDateTime Today() { return Now().GetDate(); }
	static FDateTime FromUnixTimestamp(int64 UnixTime);

	static constexpr FDateTime MinValue() { return FDateTime(0); }
	static constexpr FDateTime MaxValue() { return FDateTime(3652059 * ETimespan::TicksPerDay - 1); }

	// Year, month, day, hour, minute, second and an optional millisecond, the
	// numbers separated by any of '-', '.', ':', ' ' (so both "2023.05.01-12.30.00"
	// and "2023-05-01 12:30:00" parse). OutDateTime is untouched on failure.
	static bool Parse(const FString& DateTimeString, FDateTime& OutDateTime);
	// YYYY-MM-DD, optionally followed by THH:MM[:SS[.fraction]] and Z or an offset
	// +hh[:mm] / -hh[:mm]; the result is UTC. OutDateTime is untouched on failure.
	static bool ParseIso8601(const TCHAR* DateTimeString, FDateTime& OutDateTime);

	friend uint32 GetTypeHash(const FDateTime& Date) { return uint32(Date.Ticks) ^ uint32(uint64(Date.Ticks) >> 32) * 0x9E3779B1u; }

private:
	int64 Ticks;
};
