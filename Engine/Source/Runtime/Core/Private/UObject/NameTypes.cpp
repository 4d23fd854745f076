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

		static std::u16string Fold(const TCHAR* Name)
		{
			std::u16string Folded;
			for (const TCHAR* P = Name; *P; ++P)
			{
				Folded.push_back(FChar::ToLower(*P));
			}
			return Folded;
		}

		int32 Find(const std::u16string& Folded)
		{
			std::shared_lock Lock(Mutex);
			const auto It = ByFolded.find(Folded);
			return It == ByFolded.end() ? INDEX_NONE : It->second;
		}

		int32 FindOrAdd(const TCHAR* Name)
		{
			if (!Name || !*Name)
			{
				return 0;
			}
			const std::u16string Folded = Fold(Name);
			const int32 Found = Find(Folded);
			if (Found != INDEX_NONE)
			{
				return Found;
			}
			std::unique_lock Lock(Mutex);
			const auto [It, bAdded] = ByFolded.emplace(Folded, static_cast<int32>(Spellings.size()));
			if (bAdded)
			{
				Spellings.emplace_back(Name);
			}
			return It->second;
		}

		FString Spelling(int32 Index)
		{
			std::shared_lock Lock(Mutex);
			return Spellings[static_cast<SIZE_T>(Index)];
		}
	};

	FNameTable& Table()
	{
		static FNameTable Instance;
		return Instance;
	}
}

FName::FName(const TCHAR* Name) : Index(Table().FindOrAdd(Name))
{
}

FName::FName(const ANSICHAR* Name) : FName(*FString(Name))
{
}

FString FName::ToString() const
{
	return Table().Spelling(Index);
}

bool FName::operator==(const TCHAR* Other) const
{
	if (!Other || !*Other)
	{
		return IsNone();
	}
	return Table().Find(FNameTable::Fold(Other)) == Index;
}

int32 FName::Compare(const FName& Other) const
{
	if (Index == Other.Index)
	{
		return 0;
	}
	return FCString::Stricmp(*ToString(), *Other.ToString());
}
