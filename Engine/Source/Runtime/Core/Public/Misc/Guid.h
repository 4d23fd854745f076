// Stand-in for the engine's FGuid: a 128-bit identifier kept as four 32-bit words.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

// Text forms of a GUID (the words A, B, C, D are shown in that order).
enum class EGuidFormats
{
	// 00000000000000000000000000000000
	Digits,
	// 00000000000000000000000000000000 in lower case
	DigitsLower,
	// 00000000-0000-0000-0000-000000000000
	DigitsWithHyphens,
	// 00000000-0000-0000-0000-000000000000 in lower case
	DigitsWithHyphensLower,
	// {00000000-0000-0000-0000-000000000000}
	DigitsWithHyphensInBraces,
	// (00000000-0000-0000-0000-000000000000)
	DigitsWithHyphensInParentheses,
	// {0x00000000,0x0000,0x0000,{0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00}}
	HexValuesInBraces,
	// 00000000-00000000-00000000-00000000
	UniqueObjectGuid,
};

// Where NewGuid takes its 16 random bytes from. The default draws from
// OpenSSL's generator; tests install a deterministic one.
class IGuidRandomSource
{
public:
	virtual ~IGuidRandomSource() = default;
	virtual void Fill(uint8* OutBytes, int32 NumBytes) = 0;
};

// A repeatable source for tests: a 64-bit counter mixed into bytes, so two
// sources with the same seed produce the same GUIDs in the same order.
class FDeterministicGuidSource : public IGuidRandomSource
{
public:
	explicit FDeterministicGuidSource(uint64 InSeed = 1) : State(InSeed) {}
	virtual void Fill(uint8* OutBytes, int32 NumBytes) override;

private:
	uint64 State;
};

struct FGuid
{
	uint32 A = 0;
	uint32 B = 0;
	uint32 C = 0;
	uint32 D = 0;

	constexpr FGuid() = default;
	constexpr FGuid(uint32 InA, uint32 InB, uint32 InC, uint32 InD) : A(InA), B(InB), C(InC), D(InD) {}

	// A zero GUID means "none".
	bool IsValid() const { return (A | B | C | D) != 0; }
	void Invalidate() { A = B = C = D = 0; }

	FString ToString() const { return ToString(EGuidFormats::Digits); }
	FString ToString(EGuidFormats Format) const;

	// Accepts every form ToString produces (told apart by length and punctuation),
	// hex digits in either case. Anything else is refused and OutGuid becomes zero.
	static bool Parse(const FString& GuidString, FGuid& OutGuid);
	// Accepts only the given form.
	static bool ParseExact(const FString& GuidString, EGuidFormats Format, FGuid& OutGuid);

	static FGuid NewGuid();

	// Installs the random source of NewGuid; nullptr restores the default. The
	// caller keeps ownership and must restore the default before the source dies.
	static void SetRandomSourceForTesting(IGuidRandomSource* Source);

	uint32& operator[](int32 Index);
	const uint32& operator[](int32 Index) const;

	friend bool operator==(const FGuid& X, const FGuid& Y) { return X.A == Y.A && X.B == Y.B && X.C == Y.C && X.D == Y.D; }
	friend bool operator!=(const FGuid& X, const FGuid& Y) { return !(X == Y); }
	friend bool operator<(const FGuid& X, const FGuid& Y)
	{
		return X.A != Y.A ? X.A < Y.A : X.B != Y.B ? X.B < Y.B : X.C != Y.C ? X.C < Y.C : X.D < Y.D;
	}

	friend uint32 GetTypeHash(const FGuid& Guid);
};

// The words sit in memory as A, B, C, D, each little endian on this platform:
// callers copy the struct as the 16 bytes of the wire form.
static_assert(sizeof(FGuid) == 16, "FGuid is sent as 16 raw bytes");
