// Stand-in for the engine's FTimespan: a signed duration in ticks of 100 ns.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

namespace ETimespan
{
	inline constexpr int64 NanosecondsPerTick = 100;
	inline constexpr int64 TicksPerMicrosecond = 10;
	inline constexpr int64 TicksPerMillisecond = 10000;
	inline constexpr int64 TicksPerSecond = 10000000;
	inline constexpr int64 TicksPerMinute = 600000000;
	inline constexpr int64 TicksPerHour = 36000000000;
	inline constexpr int64 TicksPerDay = 864000000000;
	inline constexpr int64 TicksPerWeek = 6048000000000;
	inline constexpr int64 MaxTicks = 9223372036854775807;
	inline constexpr int64 MinTicks = -9223372036854775807 - 1;
}

struct FTimespan
{
	constexpr FTimespan() : Ticks(0) {}
	constexpr explicit FTimespan(int64 InTicks) : Ticks(InTicks) {}
	FTimespan(int32 Hours, int32 Minutes, int32 Seconds) { Assign(0, Hours, Minutes, Seconds, 0); }
	FTimespan(int32 Days, int32 Hours, int32 Minutes, int32 Seconds) { Assign(Days, Hours, Minutes, Seconds, 0); }
	FTimespan(int32 Days, int32 Hours, int32 Minutes, int32 Seconds, int32 FractionNano) { Assign(Days, Hours, Minutes, Seconds, FractionNano); }

	FTimespan operator+(const FTimespan& Other) const { return FTimespan(Ticks + Other.Ticks); }
	FTimespan operator-(const FTimespan& Other) const { return FTimespan(Ticks - Other.Ticks); }
	FTimespan operator-() const { return FTimespan(-Ticks); }
	FTimespan operator*(double Scalar) const;
	FTimespan& operator+=(const FTimespan& Other) { Ticks += Other.Ticks; return *this; }
	FTimespan& operator-=(const FTimespan& Other) { Ticks -= Other.Ticks; return *this; }

	bool operator==(const FTimespan& Other) const { return Ticks == Other.Ticks; }
	bool operator!=(const FTimespan& Other) const { return Ticks != Other.Ticks; }
	bool operator<(const FTimespan& Other) const { return Ticks < Other.Ticks; }
	bool operator<=(const FTimespan& Other) const { return Ticks <= Other.Ticks; }
	bool operator>(const FTimespan& Other) const { return Ticks > Other.Ticks; }
	bool operator>=(const FTimespan& Other) const { return Ticks >= Other.Ticks; }

	// Components carry the sign of the whole span; hours are 0..23 in size.
	int32 GetDays() const { return int32(Ticks / ETimespan::TicksPerDay); }
	int32 GetHours() const { return int32((Ticks / ETimespan::TicksPerHour) % 24); }
	int32 GetMinutes() const { return int32((Ticks / ETimespan::TicksPerMinute) % 60); }
	int32 GetSeconds() const { return int32((Ticks / ETimespan::TicksPerSecond) % 60); }
	int32 GetFractionMilli() const { return int32((Ticks % ETimespan::TicksPerSecond) / ETimespan::TicksPerMillisecond); }
	int32 GetFractionMicro() const { return int32((Ticks % ETimespan::TicksPerSecond) / ETimespan::TicksPerMicrosecond); }
	int64 GetTicks() const { return Ticks; }
	FTimespan GetDuration() const { return FTimespan(Ticks >= 0 ? Ticks : Ticks == ETimespan::MinTicks ? ETimespan::MaxTicks : -Ticks); }

	double GetTotalSeconds() const { return double(Ticks) / ETimespan::TicksPerSecond; }
	double GetTotalMilliseconds() const { return double(Ticks) / ETimespan::TicksPerMillisecond; }

	// "+hh:mm:ss.fff", with "d." after the sign when the span is a day or more.
	FString ToString() const;
	// %n sign ('-' only), %N sign ('+' or '-'), %d days, %D days in 8 digits,
	// %h %m %s two-digit hours, minutes, seconds, %f milliseconds (3 digits),
	// %u microseconds (6), %%: a '%'.
	FString ToString(const TCHAR* Format) const;

	// [+|-][d.]hh:mm:ss[.fraction]: hours at most 23, minutes and seconds at most
	// 59, the fraction up to 7 digits. OutTimespan is untouched on failure.
	static bool Parse(const FString& TimespanString, FTimespan& OutTimespan);

	// Rounded to the nearest tick, clamped to MinValue..MaxValue (NaN gives zero).
	static FTimespan FromDays(double Days);
	static FTimespan FromHours(double Hours);
	static FTimespan FromMinutes(double Minutes);
	static FTimespan FromSeconds(double Seconds);
	static FTimespan FromMilliseconds(double Milliseconds);

	static constexpr FTimespan Zero() { return FTimespan(0); }
	static constexpr FTimespan MaxValue() { return FTimespan(ETimespan::MaxTicks); }
	static constexpr FTimespan MinValue() { return FTimespan(ETimespan::MinTicks); }

	friend uint32 GetTypeHash(const FTimespan& Span) { return uint32(Span.Ticks) ^ uint32(uint64(Span.Ticks) >> 32) * 0x9E3779B1u; }

private:
	void Assign(int32 Days, int32 Hours, int32 Minutes, int32 Seconds, int32 FractionNano);

	int64 Ticks;
};

inline FTimespan operator*(double Scalar, const FTimespan& Span) { return Span * Scalar; }
