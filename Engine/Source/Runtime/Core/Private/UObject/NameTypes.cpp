#include "UObject/NameTypes.h"

#include <deque>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace
{
	// Names are never freed; lookups take a shared lock, new names an exclusive one.
	struct FNameTable
	{
		std::shared_mutex Mutex;
		std::deque<FString> Spellings;
		std::unordered_map<std::u16string, int32> ByFolded;

		FNameTable()
		{
			Spellings.emplace_back(TEXT("None"));
			ByFolded.emplace(u"none", 0);
		}

		static std::u16string Fold(const TCHAR* Name, int32 Len)
		{
			std::u16string Folded;
			Folded.reserve(static_cast<size_t>(Len));
			for (int32 i = 0; i < Len; ++i)
			{
				Folded.push_back(FChar::ToLower(Name[i]));
			}
			return Folded;
		}

		int32 Find(const std::u16string& Folded)
		{
			std::shared_lock Lock(Mutex);
			const auto It = ByFolded.find(Folded);
			return It == ByFolded.end() ? INDEX_NONE : It->second;
		}

		int32 FindOrAdd(const TCHAR* Name, int32 Len)
		{
			if (!Name || Len <= 0)
			{
				return 0;
			}
			const std::u16string Folded = Fold(Name, Len);
			const int32 Found = Find(Folded);
			if (Found != INDEX_NONE)
			{
				return Found;
			}
			std::unique_lock Lock(Mutex);
			const auto [It, bAdded] = ByFolded.emplace(Folded, static_cast<int32>(Spellings.size()));
			if (bAdded)
			{
				Spellings.emplace_back(Len, Name);
			}
			return It->second;
		}

		FString Spelling(int32 Index)
		{
			std::shared_lock Lock(Mutex);
			return Spellings[static_cast<SIZE_T>(Index)];
		}

		int32 Num()
		{
			std::shared_lock Lock(Mutex);
			return static_cast<int32>(Spellings.size());
		}
	};

	// Largest number kept apart from its base: nine digits always fit.
	constexpr int32 MaxDigits = 9;

	// The base's length and the internal number of Name (0: kept whole).
	// Only "_" and a number without leading zeros, after a base that is not
	// empty, is split off, so the name reads back as it was given.
	int32 SplitNumber(const TCHAR* Name, int32 Len, int32& OutNumber)
	{
		OutNumber = 0;
		int32 Digits = 0;
		while (Digits < Len && FChar::IsDigit(Name[Len - 1 - Digits]))
		{
			++Digits;
		}
		const int32 BaseLen = Len - Digits - 1;
		if (Digits == 0 || Digits > MaxDigits || BaseLen < 1 || Name[BaseLen] != u'_' || (Digits > 1 && Name[BaseLen + 1] == u'0'))
		{
			return Len;
		}
		int32 Value = 0;
		for (int32 i = BaseLen + 1; i < Len; ++i)
		{
			Value = Value * 10 + (Name[i] - u'0');
		}
		OutNumber = Value + 1;
		return BaseLen;
	}

	FNameTable& Table()
	{
		static FNameTable Instance;
		return Instance;
	}
}

FName::FName(const TCHAR* Name)
{
	const int32 Len = Name ? FCString::Strlen(Name) : 0;
	const int32 BaseLen = SplitNumber(Name, Len, Number);
	Index = Table().FindOrAdd(Name, BaseLen);
}

FName::FName(const TCHAR* Base, int32 InNumber)
{
	const int32 Len = Base ? FCString::Strlen(Base) : 0;
	if (InNumber <= 0 || Len == 0 || InNumber - 1 > 999999999)
	{
		// Only a base that is not empty with a number of nine digits at most
		// is held apart; anything else is read from its whole text.
		*this = InNumber <= 0 ? FName(Base) : FName(*FString::Printf(TEXT("%s_%d"), Base ? Base : TEXT(""), InNumber - 1));
		return;
	}
	Index = Table().FindOrAdd(Base, Len);
	Number = InNumber;
}

int32 FName::GetNumNames()
{
	return Table().Num();
}

FName::FName(const ANSICHAR* Name) : FName(*FString(Name))
{
}

FString FName::ToString() const
{
	FString Text = Table().Spelling(Index);
	if (Number > 0)
	{
		Text.AppendChar(u'_');
		Text.AppendInt(Number - 1);
	}
	return Text;
}

bool FName::operator==(const TCHAR* Other) const
{
	if (!Other || !*Other)
	{
		return IsNone();
	}
	int32 OtherNumber = 0;
	const int32 BaseLen = SplitNumber(Other, FCString::Strlen(Other), OtherNumber);
	return OtherNumber == Number && Table().Find(FNameTable::Fold(Other, BaseLen)) == Index;
}

int32 FName::Compare(const FName& Other) const
{
	if (*this == Other)
	{
		return 0;
	}
	return FCString::Stricmp(*ToString(), *Other.ToString());
}
