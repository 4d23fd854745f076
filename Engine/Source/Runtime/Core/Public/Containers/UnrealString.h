// Stand-in for the engine's FString: a string of UTF-16 code units (TCHAR)
// whose == ignores ASCII case, with the engine's printf rules.
#pragma once

#include "Containers/Array.h"
#include "HAL/Platform.h"
#include "Misc/AssertionMacros.h"
#include "Misc/CString.h"
#include "Templates/TypeHash.h"
#include <string_view>
#include <type_traits>

namespace ESearchCase
{
	enum Type
	{
		CaseSensitive,
		IgnoreCase,
	};
}

namespace ESearchDir
{
	enum Type
	{
		FromStart,
		FromEnd,
	};
}

namespace VeskFormat
{
	// One printf argument, reduced to what the formatter can use safely.
	struct FArg
	{
		enum EKind : uint8
		{
			None,
			Signed,
			Unsigned,
			Double,
			WideString,
			AnsiString,
			Pointer,
			Char,
		};
		EKind Kind = None;
		uint8 Size = 0; // byte width of integer arguments after promotion
		union
		{
			int64 I;
			uint64 U;
			double D;
			const TCHAR* W;
			const char* A;
			const void* P;
		};
		FArg() : I(0) {}
	};

	template <typename T>
	inline constexpr bool TAlwaysFalse = false;

	template <typename T>
	FArg MakeArg(T Value)
	{
		using U = std::remove_cv_t<T>;
		FArg Arg;
		if constexpr (std::is_same_v<U, char16_t> || std::is_same_v<U, wchar_t> || std::is_same_v<U, char32_t>)
		{
			Arg.Kind = FArg::Char;
			Arg.Size = 4;
			Arg.U = static_cast<uint64>(Value);
		}
		else if constexpr (std::is_same_v<U, bool>)
		{
			Arg.Kind = FArg::Signed;
			Arg.Size = 4;
			Arg.I = Value ? 1 : 0;
		}
		else if constexpr (std::is_enum_v<U>)
		{
			return MakeArg(static_cast<std::underlying_type_t<U>>(Value));
		}
		else if constexpr (std::is_integral_v<U>)
		{
			Arg.Size = sizeof(U) < 4 ? 4 : static_cast<uint8>(sizeof(U));
			if constexpr (std::is_signed_v<U>)
			{
				Arg.Kind = FArg::Signed;
				Arg.I = static_cast<int64>(Value);
			}
			else
			{
				Arg.Kind = FArg::Unsigned;
				Arg.U = static_cast<uint64>(Value);
			}
		}
		else if constexpr (std::is_floating_point_v<U>)
		{
			Arg.Kind = FArg::Double;
			Arg.D = static_cast<double>(Value);
		}
		else if constexpr (std::is_same_v<U, const TCHAR*> || std::is_same_v<U, TCHAR*>)
		{
			Arg.Kind = FArg::WideString;
			Arg.W = Value;
		}
		else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>)
		{
			Arg.Kind = FArg::AnsiString;
			Arg.A = Value;
		}
		else if constexpr (std::is_pointer_v<U> || std::is_null_pointer_v<U>)
		{
			Arg.Kind = FArg::Pointer;
			Arg.P = static_cast<const void*>(Value);
		}
		else
		{
			static_assert(TAlwaysFalse<T>, "FString::Printf takes numbers, characters and pointers only: pass *Str for an FString, *Name.ToString() for an FName");
		}
		return Arg;
	}
}

class FString
{
public:
	using ElementType = TCHAR;

	FString() = default;
	FString(const FString&) = default;
	FString(FString&&) noexcept = default;
	FString& operator=(const FString&) = default;
	FString& operator=(FString&&) noexcept = default;

	FString(const TCHAR* Str);
	// Each byte of an ANSI string becomes one code unit.
	FString(const ANSICHAR* Str);
	// UTF-8 text, such as a u8"" literal.
	FString(const UTF8CHAR* Str);
	FString(int32 InCount, const TCHAR* InSrc);
	explicit FString(std::u16string_view View);
	FString& operator=(const TCHAR* Str);

	// ---- raw access ----
	const TCHAR* operator*() const { return Data.Num() ? Data.GetData() : TEXT(""); }
	// Code units including the terminating zero when not empty (empty: no elements).
	TArray<TCHAR>& GetCharArray() { return Data; }
	const TArray<TCHAR>& GetCharArray() const { return Data; }
	int32 Len() const { return Data.Num() ? Data.Num() - 1 : 0; }
	bool IsEmpty() const { return Data.Num() <= 1; }
	bool IsValidIndex(int32 Index) const { return Index >= 0 && Index < Len(); }
	TCHAR& operator[](int32 Index)
	{
		CheckIndex(Index);
		return Data.GetData()[Index];
	}
	const TCHAR& operator[](int32 Index) const
	{
		CheckIndex(Index);
		return Data.GetData()[Index];
	}
	void Empty(int32 Slack = 0) { Data.Empty(Slack ? Slack + 1 : 0); }
	void Reset(int32 NewReservedSize = 0) { Data.Reset(NewReservedSize ? NewReservedSize + 1 : 0); }
	void Reserve(int32 CharacterCount) { Data.Reserve(CharacterCount + 1); }

	// ---- appending ----
	FString& AppendChars(const TCHAR* Str, int32 Count);
	FString& Append(const TCHAR* Str, int32 Count) { return AppendChars(Str, Count); }
	FString& Append(const FString& Str) { return AppendChars(*Str, Str.Len()); }
	FString& Append(const TCHAR* Str);
	FString& AppendChar(TCHAR Char) { return AppendChars(&Char, 1); }
	void AppendInt(int32 Number);
	FString& operator+=(const FString& Str) { return Append(Str); }
	FString& operator+=(const TCHAR* Str) { return Append(Str); }
	// Characters only: S += 5 would silently append U+0005, so it does not compile.
	template <typename CharType>
		requires(std::is_same_v<CharType, TCHAR> || std::is_same_v<CharType, ANSICHAR>)
	FString& operator+=(CharType Char)
	{
		if constexpr (std::is_same_v<CharType, ANSICHAR>)
		{
			return AppendChar(static_cast<TCHAR>(static_cast<uint8>(Char)));
		}
		else
		{
			return AppendChar(Char);
		}
	}
	// Path join: one '/' between the parts.
	FString& operator/=(const TCHAR* Str);
	FString& operator/=(const FString& Str) { return *this /= *Str; }

	friend FString operator+(const FString& A, const FString& B);
	friend FString operator+(FString&& A, const FString& B);
	friend FString operator+(const FString& A, const TCHAR* B);
	friend FString operator+(FString&& A, const TCHAR* B);
	friend FString operator+(const TCHAR* A, const FString& B);
	friend FString operator/(const FString& A, const TCHAR* B);
	friend FString operator/(const FString& A, const FString& B);

	// ---- comparison (== and < ignore ASCII case, as in the engine) ----
	// Whole lengths are compared, so embedded zeros do not end the comparison.
	friend bool operator==(const FString& A, const FString& B) { return A.Equals(B, ESearchCase::IgnoreCase); }
	friend bool operator==(const FString& A, const TCHAR* B) { return FCString::Stricmp(*A, B ? B : TEXT("")) == 0 && FCString::Strlen(B) == A.Len(); }
	friend bool operator<(const FString& A, const FString& B) { return FCString::Stricmp(*A, *B) < 0; }
	friend bool operator<(const FString& A, const TCHAR* B) { return FCString::Stricmp(*A, B ? B : TEXT("")) < 0; }
	friend bool operator>(const FString& A, const FString& B) { return B < A; }
	bool Equals(const FString& Other, ESearchCase::Type SearchCase = ESearchCase::CaseSensitive) const;
	int32 Compare(const FString& Other, ESearchCase::Type SearchCase = ESearchCase::CaseSensitive) const;

	// ---- pieces ----
	FString Left(int32 Count) const;
	FString LeftChop(int32 Count) const;
	FString Right(int32 Count) const;
	FString RightChop(int32 Count) const;
	FString Mid(int32 Start, int32 Count = MAX_int32) const;
	void RemoveAt(int32 Index, int32 Count = 1);
	void InsertAt(int32 Index, TCHAR Character);
	void InsertAt(int32 Index, const FString& Characters);
	bool RemoveFromStart(const FString& Prefix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase);
	bool RemoveFromEnd(const FString& Suffix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase);

	// ---- searching ----
	// FromStart: first match at or after StartPosition. FromEnd: last match
	// ending at or before StartPosition. An empty SubStr is never found.
	int32 Find(const TCHAR* SubStr, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase, ESearchDir::Type SearchDir = ESearchDir::FromStart, int32 StartPosition = INDEX_NONE) const;
	int32 Find(const FString& SubStr, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase, ESearchDir::Type SearchDir = ESearchDir::FromStart, int32 StartPosition = INDEX_NONE) const
	{
		return Find(*SubStr, SearchCase, SearchDir, StartPosition);
	}
	bool Contains(const TCHAR* SubStr, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase, ESearchDir::Type SearchDir = ESearchDir::FromStart) const
	{
		return Find(SubStr, SearchCase, SearchDir) != INDEX_NONE;
	}
	bool Contains(const FString& SubStr, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase, ESearchDir::Type SearchDir = ESearchDir::FromStart) const
	{
		return Find(*SubStr, SearchCase, SearchDir) != INDEX_NONE;
	}
	bool FindChar(TCHAR Char, int32& OutIndex) const;
	bool FindLastChar(TCHAR Char, int32& OutIndex) const;
	bool StartsWith(const TCHAR* Prefix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const;
	bool StartsWith(const FString& Prefix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const { return StartsWith(*Prefix, SearchCase); }
	bool EndsWith(const TCHAR* Suffix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const;
	bool EndsWith(const FString& Suffix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const { return EndsWith(*Suffix, SearchCase); }

	// Splits around InS; false (outputs untouched) when InS does not occur.
	// The outputs may be this string itself.
	bool Split(const FString& InS, FString* LeftS, FString* RightS, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase, ESearchDir::Type SearchDir = ESearchDir::FromStart) const;
	// Clears OutArray, then adds the pieces between delimiters (case-sensitive match).
	int32 ParseIntoArray(TArray<FString>& OutArray, const TCHAR* Delim, bool bCullEmpty = true) const;
	// Splits at \n, \r\n and \r.
	int32 ParseIntoArrayLines(TArray<FString>& OutArray, bool bCullEmpty = true) const;

	// ---- transforms ----
	FString Replace(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const;
	int32 ReplaceInline(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase);
	FString TrimStart() const;
	FString TrimEnd() const;
	FString TrimStartAndEnd() const;
	void TrimStartAndEndInline();
	// Drops one leading and one trailing '"'.
	FString TrimQuotes(bool* bQuotesRemoved = nullptr) const;
	FString ToUpper() const;
	FString ToLower() const;
	void ToUpperInline();
	void ToLowerInline();
	FString Reverse() const;
	void ReverseString();
	bool IsNumeric() const { return !IsEmpty() && FCString::IsNumeric(**this); }
	// "true", "yes", "on" (any case) or a non-zero number.
	bool ToBool() const { return FCString::ToBool(**this); }

	// ---- construction helpers ----
	static FString FromInt(int32 Num);
	// Shortest round-trip-free "%f" form without trailing zeros, keeping MinFractionalDigits.
	static FString SanitizeFloat(double InFloat, int32 InMinFractionalDigits = 1);
	static FString Chr(TCHAR Ch);
	static FString ChrN(int32 NumCharacters, TCHAR Char);

	template <typename RangeType>
	static FString Join(const RangeType& Range, const TCHAR* Separator)
	{
		FString Result;
		bool bFirst = true;
		for (const auto& Element : Range)
		{
			if (!bFirst)
			{
				Result += Separator;
			}
			Result += Element;
			bFirst = false;
		}
		return Result;
	}

	// printf with the engine's rules: %s takes a const TCHAR*, %c a TCHAR.
	// Arguments of a kind the conversion does not expect are printed as well
	// as they can be, never read as another type.
	template <typename... ArgTypes>
	static FString Printf(const TCHAR* Format, ArgTypes... Args)
	{
		if constexpr (sizeof...(ArgTypes) == 0)
		{
			return PrintfImpl(Format, nullptr, 0);
		}
		else
		{
			const VeskFormat::FArg Packed[] = {VeskFormat::MakeArg(Args)...};
			return PrintfImpl(Format, Packed, static_cast<int32>(sizeof...(ArgTypes)));
		}
	}
	static FString PrintfImpl(const TCHAR* Format, const VeskFormat::FArg* Args, int32 NumArgs);

	friend uint32 GetTypeHash(const FString& S);

private:
	TArray<TCHAR> Data;

	void CheckIndex(int32 Index) const
	{
		if (VESK_UNLIKELY(Index < 0 || Index >= Len()))
		{
			VeskArray::IndexOutOfBounds(Index, Len());
		}
	}
};

// Case-insensitive, to agree with ==.
uint32 GetTypeHash(const FString& S);

FString LexToString(int32 Value);
FString LexToString(int64 Value);
FString LexToString(uint32 Value);
FString LexToString(uint64 Value);
FString LexToString(float Value);
FString LexToString(double Value);
FString LexToString(bool Value);
inline FString LexToString(const FString& Value) { return Value; }
inline FString LexToString(const TCHAR* Value) { return FString(Value); }

// Locale-free; leading blanks and trailing text are ignored like Atoi/Atof.
void LexFromString(int32& OutValue, const TCHAR* Buffer);
void LexFromString(int64& OutValue, const TCHAR* Buffer);
void LexFromString(uint32& OutValue, const TCHAR* Buffer);
void LexFromString(uint64& OutValue, const TCHAR* Buffer);
void LexFromString(float& OutValue, const TCHAR* Buffer);
void LexFromString(double& OutValue, const TCHAR* Buffer);
// "true"/"yes"/"on" or a non-zero number.
void LexFromString(bool& OutValue, const TCHAR* Buffer);
void LexFromString(FString& OutValue, const TCHAR* Buffer);
