/*
 * Implements a string of TCHAR code units over the array Data, which is either empty or holds the
 * text plus a zero terminator that counts as an element. AppendChars is the central writer:
 * constructors, assignment and appending lead to it, and it keeps the terminator in place. Slicing
 * methods clamp their ranges and return new strings, and trimming, splitting and inserting are
 * built on them. Searches share MatchAt for the comparison. Number conversions go through Printf,
 * and the Lex functions at the end wrap the same conversions for generic callers.
 */
#include "Containers/UnrealString.h"

#include "Containers/StringConv.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

FString::FString(const TCHAR* Str)
{
	if (Str && *Str)
	{
		AppendChars(Str, FCString::Strlen(Str));
	}
}

FString::FString(const ANSICHAR* Str)
{
	if (Str && *Str)
	{
		const int32 Count = static_cast<int32>(std::strlen(Str));
		Data.AddUninitialized(Count + 1);
		// Each byte becomes the code unit of the same value, so the text is read as Latin-1; the
		// UTF8CHAR constructor is the one that decodes UTF-8.
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Data.GetData()[Index] = static_cast<TCHAR>(static_cast<uint8>(Str[Index]));
		}
		Data.GetData()[Count] = 0;
	}
}

FString::FString(const UTF8CHAR* Str)
{
	if (Str && *Str)
	{
		*this = VeskUtf8ToString(reinterpret_cast<const char*>(Str));
	}
}

FString::FString(int32 InCount, const TCHAR* InSrc)
{
	if (InSrc && InCount > 0)
	{
		AppendChars(InSrc, InCount);
	}
}

FString::FString(std::u16string_view View)
{
	AppendChars(View.data(), static_cast<int32>(View.size()));
}

FString& FString::operator=(const TCHAR* Str)
{
	// Str may point into this string's own buffer, for example when a string is assigned its own
	// tail. Resetting first would destroy the source, so it is copied out before anything changes.
	if (Str >= Data.GetData() && Str < Data.GetData() + Data.Num())
	{
		const FString Copy(Str);
		return *this = Copy;
	}
	Data.Reset();
	if (Str && *Str)
	{
		AppendChars(Str, FCString::Strlen(Str));
	}
	return *this;
}

FString& FString::AppendChars(const TCHAR* Str, int32 Count)
{
	if (!Str || Count <= 0)
	{
		return *this;
	}
	// Growing the array can move the buffer and leave a Str that points into it dangling. The copy
	// lives in separate memory, so the nested call takes the plain path below.
	if (Str >= Data.GetData() && Str < Data.GetData() + Data.Num())
	{
		const FString Copy(Count, Str);
		return AppendChars(*Copy, Count);
	}
	const int32 OldLen = Len();
	// The extra element is the terminator. Copying starts at OldLen, so the first new character
	// overwrites the old terminator.
	Data.SetNumUninitialized(OldLen + Count + 1);
	std::memcpy(Data.GetData() + OldLen, Str, sizeof(TCHAR) * static_cast<SIZE_T>(Count));
	Data.GetData()[OldLen + Count] = 0;
	return *this;
}

FString& FString::Append(const TCHAR* Str)
{
	return AppendChars(Str, FCString::Strlen(Str));
}

void FString::AppendInt(int32 Number)
{
	Append(FromInt(Number));
}

// Joins two path parts without doubling the slash: "a" and "b" give "a/b", and so do "a/" and
// "/b". An empty left side gets no slash, while an empty right side still leaves "a/".
FString& FString::operator/=(const TCHAR* Str)
{
	const int32 Length = Len();
	const bool bLeftSlash = Length > 0 && (Data.GetData()[Length - 1] == u'/' || Data.GetData()[Length - 1] == u'\\');
	const bool bRightSlash = Str && (*Str == u'/' || *Str == u'\\');
	if (Length > 0 && !bLeftSlash && !bRightSlash)
	{
		AppendChar(u'/');
	}
	else if (bLeftSlash && bRightSlash)
	{
		++Str;
	}
	return Append(Str);
}

FString operator+(const FString& A, const FString& B)
{
	FString Result;
	Result.Reserve(A.Len() + B.Len());
	Result += A;
	Result += B;
	return Result;
}

// Appends into the expiring left operand and moves it out, so a chain of additions can keep
// growing one buffer instead of copying the text at each step.
FString operator+(FString&& A, const FString& B)
{
	A += B;
	return static_cast<FString&&>(A);
}

FString operator+(const FString& A, const TCHAR* B)
{
	FString Result;
	Result.Reserve(A.Len() + FCString::Strlen(B));
	Result += A;
	Result += B;
	return Result;
}

FString operator+(FString&& A, const TCHAR* B)
{
	A += B;
	return static_cast<FString&&>(A);
}

FString operator+(const TCHAR* A, const FString& B)
{
	FString Result;
	Result.Reserve(FCString::Strlen(A) + B.Len());
	Result += A;
	Result += B;
	return Result;
}

FString operator/(const FString& A, const TCHAR* B)
{
	FString Result(A);
	Result /= B;
	return Result;
}

FString operator/(const FString& A, const FString& B)
{
	return A / *B;
}

bool FString::Equals(const FString& Other, ESearchCase::Type SearchCase) const
{
	const int32 Length = Len();
	if (Length != Other.Len())
	{
		return false;
	}
	const TCHAR* A = **this;
	const TCHAR* B = *Other;
	if (SearchCase == ESearchCase::CaseSensitive)
	{
		// The lengths are already known to be equal, so a raw comparison of that many units is
		// enough, and it does not stop at a zero inside the text.
		return std::memcmp(A, B, sizeof(TCHAR) * static_cast<SIZE_T>(Length)) == 0;
	}
	for (int32 Index = 0; Index < Length; ++Index)
	{
		if (FChar::ToLower(A[Index]) != FChar::ToLower(B[Index]))
		{
			return false;
		}
	}
	return true;
}

int32 FString::Compare(const FString& Other, ESearchCase::Type SearchCase) const
{
	return SearchCase == ESearchCase::CaseSensitive ? FCString::Strcmp(**this, *Other) : FCString::Stricmp(**this, *Other);
}

FString FString::Left(int32 Count) const
{
	return FString(std::min(std::max(Count, 0), Len()), **this);
}

FString FString::LeftChop(int32 Count) const
{
	return FString(std::min(std::max(Len() - Count, 0), Len()), **this);
}

FString FString::Right(int32 Count) const
{
	const int32 Keep = std::min(std::max(Count, 0), Len());
	return FString(Keep, **this + Len() - Keep);
}

FString FString::RightChop(int32 Count) const
{
	const int32 Skip = std::min(std::max(Count, 0), Len());
	return FString(Len() - Skip, **this + Skip);
}

// Computes in 64 bits so that Start plus a very large Count cannot overflow. Count is measured
// from Start before clamping, so a negative Start uses some of it up: Mid(-2, 5) on "abcdef" gives
// First 0 and End 3, hence "abc".
FString FString::Mid(int32 Start, int32 Count) const
{
	const int64 Length = Len();
	const int64 First = std::min<int64>(std::max<int64>(Start, 0), Length);
	const int64 End = std::min<int64>(std::max<int64>(static_cast<int64>(Start) + std::max<int64>(Count, 0), First), Length);
	return FString(static_cast<int32>(End - First), **this + First);
}

void FString::RemoveAt(int32 Index, int32 Count)
{
	if (Count <= 0)
	{
		return;
	}
	if (Index < 0 || Index + Count > Len())
	{
		VeskArray::IndexOutOfBounds(Index + Count - 1, Len());
	}
	Data.RemoveAt(Index, Count);
	// One remaining element is just the terminator, so the array is emptied to keep the rule that
	// an empty string stores nothing.
	if (Data.Num() == 1)
	{
		Data.Reset();
	}
}

void FString::InsertAt(int32 Index, TCHAR Character)
{
	InsertAt(Index, Chr(Character));
}

// The result is built from separate pieces before it is assigned, so Characters may be this same
// string. An Index equal to the length is valid and appends.
void FString::InsertAt(int32 Index, const FString& Characters)
{
	if (Index < 0 || Index > Len())
	{
		VeskArray::IndexOutOfBounds(Index, Len());
	}
	if (Characters.IsEmpty())
	{
		return;
	}
	*this = Left(Index) + Characters + RightChop(Index);
}

bool FString::RemoveFromStart(const FString& Prefix, ESearchCase::Type SearchCase)
{
	if (Prefix.IsEmpty() || !StartsWith(Prefix, SearchCase))
	{
		return false;
	}
	RemoveAt(0, Prefix.Len());
	return true;
}

bool FString::RemoveFromEnd(const FString& Suffix, ESearchCase::Type SearchCase)
{
	if (Suffix.IsEmpty() || !EndsWith(Suffix, SearchCase))
	{
		return false;
	}
	RemoveAt(Len() - Suffix.Len(), Suffix.Len());
	return true;
}

namespace
{
	// Compares NeedleLen units at Haystack. Callers first check that this many units remain in the
	// string, so a match cannot run over its end.
	bool MatchAt(const TCHAR* Haystack, const TCHAR* Needle, int32 NeedleLen, ESearchCase::Type SearchCase)
	{
		return SearchCase == ESearchCase::CaseSensitive ? FCString::Strncmp(Haystack, Needle, static_cast<SIZE_T>(NeedleLen)) == 0
														: FCString::Strnicmp(Haystack, Needle, static_cast<SIZE_T>(NeedleLen)) == 0;
	}
}

int32 FString::Find(const TCHAR* SubStr, ESearchCase::Type SearchCase, ESearchDir::Type SearchDir, int32 StartPosition) const
{
	const int32 SubLen = FCString::Strlen(SubStr);
	const int32 Length = Len();
	if (SubLen == 0 || SubLen > Length)
	{
		return INDEX_NONE;
	}
	const TCHAR* Chars = **this;
	if (SearchDir == ESearchDir::FromStart)
	{
		const int32 First = StartPosition == INDEX_NONE ? 0 : std::max(StartPosition, 0);
		for (int32 Index = First; Index + SubLen <= Length; ++Index)
		{
			if (MatchAt(Chars + Index, SubStr, SubLen, SearchCase))
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}
	// Searching backwards, StartPosition is the limit a match must end at or before, not where it
	// starts. In "a.b.c" a search for "." with StartPosition 3 begins at index 2 and finds index
	// 1, so passing the last result back in yields the previous match.
	const int32 EndLimit = (StartPosition == INDEX_NONE || StartPosition > Length) ? Length : StartPosition;
	for (int32 Index = EndLimit - SubLen; Index >= 0; --Index)
	{
		if (MatchAt(Chars + Index, SubStr, SubLen, SearchCase))
		{
			return Index;
		}
	}
	return INDEX_NONE;
}

bool FString::FindChar(TCHAR Char, int32& OutIndex) const
{
	const int32 Length = Len();
	for (int32 Index = 0; Index < Length; ++Index)
	{
		if (Data.GetData()[Index] == Char)
		{
			OutIndex = Index;
			return true;
		}
	}
	OutIndex = INDEX_NONE;
	return false;
}

bool FString::FindLastChar(TCHAR Char, int32& OutIndex) const
{
	for (int32 Index = Len() - 1; Index >= 0; --Index)
	{
		if (Data.GetData()[Index] == Char)
		{
			OutIndex = Index;
			return true;
		}
	}
	OutIndex = INDEX_NONE;
	return false;
}

bool FString::StartsWith(const TCHAR* Prefix, ESearchCase::Type SearchCase) const
{
	const int32 PrefixLen = FCString::Strlen(Prefix);
	// An empty prefix does not match here, and EndsWith treats an empty suffix the same way.
	return PrefixLen > 0 && PrefixLen <= Len() && MatchAt(**this, Prefix, PrefixLen, SearchCase);
}

bool FString::EndsWith(const TCHAR* Suffix, ESearchCase::Type SearchCase) const
{
	const int32 SuffixLen = FCString::Strlen(Suffix);
	return SuffixLen > 0 && SuffixLen <= Len() && MatchAt(**this + Len() - SuffixLen, Suffix, SuffixLen, SearchCase);
}

bool FString::Split(const FString& InS, FString* LeftS, FString* RightS, ESearchCase::Type SearchCase, ESearchDir::Type SearchDir) const
{
	const int32 Index = Find(InS, SearchCase, SearchDir);
	if (Index == INDEX_NONE)
	{
		return false;
	}
	// Both parts are built before either output is written, so LeftS or RightS may point to this
	// string. When nothing is found, the outputs are left untouched.
	FString LeftPart = Left(Index);
	FString RightPart = Mid(Index + InS.Len());
	if (LeftS)
	{
		*LeftS = static_cast<FString&&>(LeftPart);
	}
	if (RightS)
	{
		*RightS = static_cast<FString&&>(RightPart);
	}
	return true;
}

// Cuts at each delimiter, compared case-sensitively, and returns the number of pieces. "a,,b"
// split at "," gives "a", "" and "b", or just "a" and "b" when empty pieces are culled. Without
// culling even an empty string yields one empty piece. An empty delimiter cannot split, so the
// whole string becomes the single piece.
int32 FString::ParseIntoArray(TArray<FString>& OutArray, const TCHAR* Delim, bool bCullEmpty) const
{
	OutArray.Reset();
	const int32 DelimLen = FCString::Strlen(Delim);
	const TCHAR* Chars = **this;
	const int32 Length = Len();
	if (DelimLen == 0)
	{
		if (!bCullEmpty || Length > 0)
		{
			OutArray.Add(*this);
		}
		return OutArray.Num();
	}
	int32 PieceStart = 0;
	for (int32 Index = 0; Index + DelimLen <= Length;)
	{
		if (FCString::Strncmp(Chars + Index, Delim, static_cast<SIZE_T>(DelimLen)) == 0)
		{
			if (!bCullEmpty || Index > PieceStart)
			{
				OutArray.Emplace(Index - PieceStart, Chars + PieceStart);
			}
			Index += DelimLen;
			PieceStart = Index;
		}
		else
		{
			++Index;
		}
	}
	if (!bCullEmpty || Length > PieceStart)
	{
		OutArray.Emplace(Length - PieceStart, Chars + PieceStart);
	}
	return OutArray.Num();
}

int32 FString::ParseIntoArrayLines(TArray<FString>& OutArray, bool bCullEmpty) const
{
	OutArray.Reset();
	const TCHAR* Chars = **this;
	const int32 Length = Len();
	int32 PieceStart = 0;
	for (int32 Index = 0; Index < Length; ++Index)
	{
		if (Chars[Index] == u'\r' || Chars[Index] == u'\n')
		{
			if (!bCullEmpty || Index > PieceStart)
			{
				OutArray.Emplace(Index - PieceStart, Chars + PieceStart);
			}
			// A carriage return followed by a line feed is one line break; without this skip,
			// "a\r\nb" would gain an empty line in the middle.
			if (Chars[Index] == u'\r' && Index + 1 < Length && Chars[Index + 1] == u'\n')
			{
				++Index;
			}
			PieceStart = Index + 1;
		}
	}
	// Unlike ParseIntoArray, this adds no empty piece at the end even when culling is off, so
	// "a\n" yields one line.
	if (Length > PieceStart)
	{
		OutArray.Emplace(Length - PieceStart, Chars + PieceStart);
	}
	return OutArray.Num();
}

FString FString::Replace(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase) const
{
	FString Result(*this);
	Result.ReplaceInline(From, To, SearchCase);
	return Result;
}

// Builds the result separately and returns the number of replacements. The scan continues after
// each match in the original text, so inserted text is not searched again: replacing "aa" with "a"
// in "aaa" gives "aa" and a count of 1. With no match the string is left as it was.
int32 FString::ReplaceInline(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase)
{
	const int32 FromLen = FCString::Strlen(From);
	if (FromLen == 0 || IsEmpty())
	{
		return 0;
	}
	const FString ToCopy(To); // To may point into this string
	FString Result;
	int32 Count = 0;
	int32 PieceStart = 0;
	const TCHAR* Chars = **this;
	const int32 Length = Len();
	for (int32 Index = 0; Index + FromLen <= Length;)
	{
		if (MatchAt(Chars + Index, From, FromLen, SearchCase))
		{
			Result.AppendChars(Chars + PieceStart, Index - PieceStart);
			Result += ToCopy;
			Index += FromLen;
			PieceStart = Index;
			++Count;
		}
		else
		{
			++Index;
		}
	}
	if (Count > 0)
	{
		Result.AppendChars(Chars + PieceStart, Length - PieceStart);
		*this = static_cast<FString&&>(Result);
	}
	return Count;
}

FString FString::TrimStart() const
{
	int32 Index = 0;
	while (Index < Len() && FChar::IsWhitespace(Data.GetData()[Index]))
	{
		++Index;
	}
	return RightChop(Index);
}

FString FString::TrimEnd() const
{
	int32 End = Len();
	while (End > 0 && FChar::IsWhitespace(Data.GetData()[End - 1]))
	{
		--End;
	}
	return Left(End);
}

FString FString::TrimStartAndEnd() const
{
	return TrimStart().TrimEnd();
}

void FString::TrimStartAndEndInline()
{
	*this = TrimStartAndEnd();
}

// Strips at most one quote from each end, and each end on its own, so a quote on one side only is
// removed too. The test End > Start keeps a string that is a single quote from being counted
// twice; it becomes empty.
FString FString::TrimQuotes(bool* bQuotesRemoved) const
{
	int32 Start = 0;
	int32 End = Len();
	if (End > 0 && Data.GetData()[0] == u'"')
	{
		++Start;
	}
	if (End > Start && Data.GetData()[End - 1] == u'"')
	{
		--End;
	}
	if (bQuotesRemoved)
	{
		*bQuotesRemoved = Start != 0 || End != Len();
	}
	return Mid(Start, End - Start);
}

FString FString::ToUpper() const
{
	FString Result(*this);
	Result.ToUpperInline();
	return Result;
}

FString FString::ToLower() const
{
	FString Result(*this);
	Result.ToLowerInline();
	return Result;
}

void FString::ToUpperInline()
{
	for (int32 Index = 0; Index < Len(); ++Index)
	{
		Data.GetData()[Index] = FChar::ToUpper(Data.GetData()[Index]);
	}
}

void FString::ToLowerInline()
{
	for (int32 Index = 0; Index < Len(); ++Index)
	{
		Data.GetData()[Index] = FChar::ToLower(Data.GetData()[Index]);
	}
}

FString FString::Reverse() const
{
	FString Result(*this);
	Result.ReverseString();
	return Result;
}

void FString::ReverseString()
{
	// Code units are reversed one by one, as the engine does.
	std::reverse(Data.GetData(), Data.GetData() + Len());
}

FString FString::FromInt(int32 Num)
{
	return Printf(TEXT("%d"), Num);
}

// Prints six decimals and trims trailing zeros, but keeps at least InMinFractionalDigits. With a
// minimum of 1, 2.0 becomes "2.0"; with 0, the point goes as well and leaves "2". Infinity and NaN
// have no decimals to trim and return early.
FString FString::SanitizeFloat(double InFloat, int32 InMinFractionalDigits)
{
	if (!std::isfinite(InFloat))
	{
		return Printf(TEXT("%f"), InFloat);
	}
	// A negative zero reads as zero.
	FString Result = Printf(TEXT("%f"), InFloat == 0.0 ? 0.0 : InFloat);
	const int32 Dot = Result.Find(TEXT("."), ESearchCase::CaseSensitive);
	if (Dot == INDEX_NONE)
	{
		return Result;
	}
	int32 End = Result.Len();
	const int32 MinEnd = Dot + 1 + std::max(InMinFractionalDigits, 0);
	while (End > MinEnd && Result[End - 1] == u'0')
	{
		--End;
	}
	if (InMinFractionalDigits <= 0 && End == Dot + 1)
	{
		End = Dot;
	}
	Result = Result.Left(End);
	// A minimum above six needs zeros that %f did not print: 1.5 with a minimum of 8 has 8
	// characters, MinEnd is 10, and two zeros are added.
	if (InMinFractionalDigits > 0 && Result.Len() < MinEnd)
	{
		Result += ChrN(MinEnd - Result.Len(), u'0');
	}
	return Result;
}

FString FString::Chr(TCHAR Ch)
{
	return FString(1, &Ch);
}

FString FString::ChrN(int32 NumCharacters, TCHAR Char)
{
	FString Result;
	if (NumCharacters > 0)
	{
		Result.Data.SetNumUninitialized(NumCharacters + 1);
		std::fill(Result.Data.GetData(), Result.Data.GetData() + NumCharacters, Char);
		Result.Data.GetData()[NumCharacters] = 0;
	}
	return Result;
}

uint32 GetTypeHash(const FString& S)
{
	// FNV-1a over lower-cased code units: equal ignoring case means equal hash.
	uint32 Hash = 2166136261u;
	const TCHAR* Chars = *S;
	for (int32 Index = 0; Index < S.Len(); ++Index)
	{
		const TCHAR C = FChar::ToLower(Chars[Index]);
		// Both bytes of the unit are mixed in, low byte first, so characters that differ only in
		// their high byte still change the hash. The multiplication wraps modulo 2^32, as FNV-1a
		// expects.
		Hash = (Hash ^ static_cast<uint32>(C & 0xFF)) * 16777619u;
		Hash = (Hash ^ static_cast<uint32>(C >> 8)) * 16777619u;
	}
	return Hash;
}

// ---------------------------------------------------------------- Lex

FString LexToString(int32 Value) { return FString::Printf(TEXT("%d"), Value); }
// The formatter skips the "ll" and takes the width from the packed argument.
FString LexToString(int64 Value) { return FString::Printf(TEXT("%lld"), Value); }
FString LexToString(uint32 Value) { return FString::Printf(TEXT("%u"), Value); }
FString LexToString(uint64 Value) { return FString::Printf(TEXT("%llu"), Value); }
// Plain %f as the engine prints; SanitizeFloat is the short form.
FString LexToString(float Value) { return FString::Printf(TEXT("%f"), Value); }
FString LexToString(double Value) { return FString::Printf(TEXT("%f"), Value); }
FString LexToString(bool Value) { return Value ? FString(TEXT("true")) : FString(TEXT("false")); }

void LexFromString(int32& OutValue, const TCHAR* Buffer) { OutValue = FCString::Atoi(Buffer); }
void LexFromString(int64& OutValue, const TCHAR* Buffer) { OutValue = FCString::Atoi64(Buffer); }
void LexFromString(uint32& OutValue, const TCHAR* Buffer)
{
	// Parses in 64 bits and then clamps, so "5000000000" becomes 4294967295 instead of wrapping to
	// a small number.
	OutValue = static_cast<uint32>(std::min<uint64>(FCString::Strtoui64(Buffer, nullptr, 10), MAX_uint32));
}
void LexFromString(uint64& OutValue, const TCHAR* Buffer) { OutValue = FCString::Strtoui64(Buffer, nullptr, 10); }
void LexFromString(float& OutValue, const TCHAR* Buffer) { OutValue = FCString::Atof(Buffer); }
void LexFromString(double& OutValue, const TCHAR* Buffer) { OutValue = FCString::Atod(Buffer); }
void LexFromString(bool& OutValue, const TCHAR* Buffer) { OutValue = FCString::ToBool(Buffer); }
// Buffer may point into OutValue, because the assignment copies such a source first.
void LexFromString(FString& OutValue, const TCHAR* Buffer) { OutValue = Buffer; }
