// Stand-in for the engine's colours: FColor (8-bit sRGB) and FLinearColor
// (float linear), with the named constants the system uses.
#pragma once

#include "HAL/Platform.h"

// Two plain value types hold a colour as four channels, one in floats and one in bytes, and
// nothing here converts between them. Values are compared exactly, channel by channel, alpha
// included. The named constants are declared inside each struct but defined after it, because a
// type is still incomplete within its own body.
struct FLinearColor
{
	float R = 0, G = 0, B = 0, A = 0;

	// Leaves every channel at 0, alpha included, so it equals Transparent; the constructor below
	// gives alpha 1 when none is passed.
	constexpr FLinearColor() = default;
	constexpr FLinearColor(float InR, float InG, float InB, float InA = 1.f) : R(InR), G(InG), B(InB), A(InA) {}
	constexpr bool operator==(const FLinearColor& C) const { return R == C.R && G == C.G && B == C.B && A == C.A; }
	constexpr bool operator!=(const FLinearColor& C) const { return !(*this == C); }

	static const FLinearColor White;
	static const FLinearColor Black;
	static const FLinearColor Transparent;
	static const FLinearColor Red;
	static const FLinearColor Green;
	static const FLinearColor Blue;
	static const FLinearColor Yellow;
	static const FLinearColor Gray;
};

// inline lets each .cpp that includes this header share one definition instead of clashing at link
// time.
inline constexpr FLinearColor FLinearColor::White{1.f, 1.f, 1.f, 1.f};
inline constexpr FLinearColor FLinearColor::Black{0.f, 0.f, 0.f, 1.f};
inline constexpr FLinearColor FLinearColor::Transparent{0.f, 0.f, 0.f, 0.f};
inline constexpr FLinearColor FLinearColor::Red{1.f, 0.f, 0.f, 1.f};
inline constexpr FLinearColor FLinearColor::Green{0.f, 1.f, 0.f, 1.f};
inline constexpr FLinearColor FLinearColor::Blue{0.f, 0.f, 1.f, 1.f};
inline constexpr FLinearColor FLinearColor::Yellow{1.f, 1.f, 0.f, 1.f};
inline constexpr FLinearColor FLinearColor::Gray{0.5f, 0.5f, 0.5f, 1.f};

struct FColor
{
	// Bytes lie in memory as B, G, R, A, while the constructor takes R, G, B, A. Code that reads
	// the raw bytes depends on this order.
	uint8 B = 0, G = 0, R = 0, A = 0;

	constexpr FColor() = default;
	constexpr FColor(uint8 InR, uint8 InG, uint8 InB, uint8 InA = 255) : B(InB), G(InG), R(InR), A(InA) {}
	constexpr bool operator==(const FColor& C) const { return R == C.R && G == C.G && B == C.B && A == C.A; }
	constexpr bool operator!=(const FColor& C) const { return !(*this == C); }

	static const FColor White;
	static const FColor Black;
	static const FColor Red;
	static const FColor Green;
	static const FColor Blue;
	static const FColor Yellow;
	static const FColor Cyan;
};

// Alpha is left out in these constants, so each gets 255.
inline constexpr FColor FColor::White{255, 255, 255};
inline constexpr FColor FColor::Black{0, 0, 0};
inline constexpr FColor FColor::Red{255, 0, 0};
inline constexpr FColor FColor::Green{0, 255, 0};
inline constexpr FColor FColor::Blue{0, 0, 255};
inline constexpr FColor FColor::Yellow{255, 255, 0};
inline constexpr FColor FColor::Cyan{0, 255, 255};
