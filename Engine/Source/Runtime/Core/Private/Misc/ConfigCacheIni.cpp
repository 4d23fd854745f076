/*
 * Keeps parsed ini files in memory and serves typed reads and writes on them. The first access to
 * a file loads it from disk, ParseInto turns its lines into ordered sections and entries, and
 * getters and setters then work on that cached copy. Changes mark the file dirty and reach the
 * disk when Flush serializes it. Section and key names compare without case, values exactly.
 * Public methods take the lock in FImpl, directly or through GetString and SetString; FImpl's own
 * methods expect it to be held.
 */
#include "Misc/ConfigCacheIni.h"
#include "Logging/LogMacros.h"
#include "Misc/CString.h"
#include "Misc/FileHelper.h"
#include "Misc/MiscText.h"
#include "Misc/Paths.h"

#include <charconv>
#include <map>
#include <mutex>
#include <string>
#include <vector>

DEFINE_LOG_CATEGORY_STATIC(LogConfig, Log, All);

namespace
{
	// One key=value line. A section may hold several entries with the same key; in file order they
	// form the array that GetArray returns.
	struct FConfigEntry
	{
		std::u16string Key;
		std::u16string Value;
	};

	struct FConfigSection
	{
		std::u16string Name;
		std::vector<FConfigEntry> Entries;
	};

	struct FConfigFile
	{
		std::vector<FConfigSection> Sections;
		// True while the cached content differs from what was last read or written; Write skips
		// the file when it is false.
		bool bDirty = false;

		FConfigSection* FindSection(std::u16string_view Name)
		{
			for (FConfigSection& Section : Sections)
			{
				if (VeskText::EqualsIgnoreCase(Section.Name, Name))
				{
					return &Section;
				}
			}
			return nullptr;
		}

		// The reference points into the Sections vector, so adding another section may invalidate
		// it. ParseInto copes by replacing its Current pointer whenever it calls this.
		FConfigSection& FindOrAddSection(std::u16string_view Name)
		{
			if (FConfigSection* Found = FindSection(Name))
			{
				return *Found;
			}
			Sections.push_back(FConfigSection{std::u16string(Name), {}});
			return Sections.back();
		}
	};

	std::u16string Trim(std::u16string_view Text)
	{
		size_t Start = 0;
		size_t End = Text.size();
		while (Start < End && VeskText::IsSpace(Text[Start]))
		{
			++Start;
		}
		while (End > Start && VeskText::IsSpace(Text[End - 1]))
		{
			--End;
		}
		return std::u16string(Text.substr(Start, End - Start));
	}

	// A value opening with '"' is read up to its closing quote with escapes;
	// without a closing quote it is kept as written.
	std::u16string ReadValue(const std::u16string& Raw)
	{
		if (Raw.empty() || Raw[0] != '"')
		{
			return Raw;
		}
		std::u16string Out;
		for (size_t i = 1; i < Raw.size(); ++i)
		{
			const TCHAR C = Raw[i];
			if (C == '"')
			{
				return Out;
			}
			// Only the five escapes below are decoded. Before any other character the backslash
			// stays, so "a\qb" in quotes is read with its backslash intact.
			if (C == '\\' && i + 1 < Raw.size())
			{
				const TCHAR Next = Raw[i + 1];
				switch (Next)
				{
				case '"': Out.push_back('"'); ++i; continue;
				case '\\': Out.push_back('\\'); ++i; continue;
				case 'n': Out.push_back('\n'); ++i; continue;
				case 'r': Out.push_back('\r'); ++i; continue;
				case 't': Out.push_back('\t'); ++i; continue;
				default: break;
				}
			}
			Out.push_back(C);
		}
		return Raw;
	}

	// Counterpart of ReadValue. Most values go out bare, backslashes included, because ReadValue
	// decodes escapes only after an opening quote: C:\new needs no quoting to survive a round
	// trip.
	std::u16string WriteValue(const std::u16string& Value)
	{
		// Unquoted, outer spaces would be trimmed on reading, a leading quote would be taken for
		// an opening one, and a line break would split the entry into two lines.
		bool bQuote = !Value.empty() && (VeskText::IsSpace(Value.front()) || VeskText::IsSpace(Value.back()) || Value.front() == '"');
		for (TCHAR C : Value)
		{
			if (C == '\n' || C == '\r')
			{
				bQuote = true;
			}
		}
		if (!bQuote)
		{
			return Value;
		}
		std::u16string Out = u"\"";
		for (TCHAR C : Value)
		{
			switch (C)
			{
			case '"': Out += u"\\\""; break;
			case '\\': Out += u"\\\\"; break;
			case '\n': Out += u"\\n"; break;
			case '\r': Out += u"\\r"; break;
			case '\t': Out += u"\\t"; break;
			default: Out.push_back(C); break;
			}
		}
		Out.push_back('"');
		return Out;
	}

	// Applies the text line by line to File, adding to what is already there. Comments and blank
	// lines are not stored, so a file that is later written back no longer has them. A section
	// header seen twice continues the first section.
	void ParseInto(const std::u16string& Text, FConfigFile& File)
	{
		FConfigSection* Current = nullptr;
		size_t Start = 0;
		// The <= lets Start equal the text size, where substr still yields an empty line; Start
		// then moves past the size and the loop ends. The "\r\n" pair gives an extra empty line,
		// which is skipped.
		while (Start <= Text.size())
		{
			size_t End = Text.find_first_of(u"\r\n", Start);
			if (End == std::u16string::npos)
			{
				End = Text.size();
			}
			const std::u16string Line = Trim(std::u16string_view(Text).substr(Start, End - Start));
			Start = End + 1;
			if (Line.empty() || Line[0] == ';' || Line[0] == '#')
			{
				continue;
			}
			if (Line.front() == '[' && Line.back() == ']' && Line.size() >= 2)
			{
				Current = &File.FindOrAddSection(Trim(std::u16string_view(Line).substr(1, Line.size() - 2)));
				continue;
			}
			const size_t Equals = Line.find(u'=');
			// Entries ahead of the first section header have nowhere to go and are dropped, as are
			// lines without '='.
			if (!Current || Equals == std::u16string::npos)
			{
				continue;
			}
			std::u16string Key = Trim(std::u16string_view(Line).substr(0, Equals));
			const std::u16string Value = ReadValue(Trim(std::u16string_view(Line).substr(Equals + 1)));
			TCHAR Op = 0;
			// A leading operator says how the line changes the entries gathered so far. Given
			// Path=A, the line +Path=A adds nothing, .Path=A adds a second A, -Path=A removes all
			// entries equal to A, and !Path= removes Path whatever its values.
			if (!Key.empty() && (Key[0] == '+' || Key[0] == '-' || Key[0] == '.' || Key[0] == '!'))
			{
				Op = Key[0];
				Key = Trim(std::u16string_view(Key).substr(1));
			}
			if (Key.empty())
			{
				continue;
			}
			std::vector<FConfigEntry>& Entries = Current->Entries;
			auto SameKey = [&](const FConfigEntry& Entry) { return VeskText::EqualsIgnoreCase(Entry.Key, Key); };
			switch (Op)
			{
			case '+':
			{
				bool bPresent = false;
				for (const FConfigEntry& Entry : Entries)
				{
					// The value comparison is case-sensitive, so +Path=a is still added next to
					// Path=A.
					bPresent = bPresent || (SameKey(Entry) && Entry.Value == Value);
				}
				if (!bPresent)
				{
					Entries.push_back({Key, Value});
				}
				break;
			}
			case '-':
				std::erase_if(Entries, [&](const FConfigEntry& Entry) { return SameKey(Entry) && Entry.Value == Value; });
				break;
			case '!':
				std::erase_if(Entries, SameKey);
				break;
			// Plain keys and '.' append even if the key exists. Repeated plain lines thus build an
			// array, and a single-value lookup returns the first of them.
			default:
				Entries.push_back({Key, Value});
				break;
			}
		}
	}

	// Writes entries as plain Key=Value lines without operators. As ParseInto appends plain lines,
	// duplicates and their order survive a reload.
	std::u16string Serialize(const FConfigFile& File)
	{
		std::u16string Out;
		for (size_t i = 0; i < File.Sections.size(); ++i)
		{
			const FConfigSection& Section = File.Sections[i];
			if (i > 0)
			{
				Out += u"\n";
			}
			Out += u"[" + Section.Name + u"]\n";
			for (const FConfigEntry& Entry : Section.Entries)
			{
				Out += Entry.Key + u"=" + WriteValue(Entry.Value) + u"\n";
			}
		}
		return Out;
	}

	template <typename T>
	std::u16string NumberText(T Value)
	{
		// std::to_chars ignores the locale, so the decimal separator is always a point, and it
		// gives the shortest text that reads back to the same number: 0.1f becomes 0.1, not
		// 0.100000001. The buffer exceeds the longest such text for the number types used here.
		char Buffer[64];
		const auto Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value);
		return std::u16string(Buffer, Result.ptr);
	}
}

struct FConfigCacheIni::FImpl
{
	// Guards Files and everything reached through it. Pointers returned by Find and FindValue may
	// be used only while it is held.
	std::recursive_mutex Mutex;
	// Keyed by normalized path. Map nodes do not move, so a pointer to one file stays valid when
	// another is loaded.
	std::map<std::u16string, FConfigFile> Files;

	// The result serves both as map key and as the path for reading and writing, so lookups must
	// go through here to find the same entry.
	static std::u16string KeyOf(const FString& Filename)
	{
		FString Path = Filename;
		FPaths::NormalizeFilename(Path);
		return VeskText::ToStd(Path);
	}

	static bool ReadFile(const std::u16string& Path, FConfigFile& Out)
	{
		FString Text;
		if (!FFileHelper::LoadFileToString(Text, Path.c_str()))
		{
			return false;
		}
		// Out is reset only after the load succeeded; on failure it is left as it was. The fresh
		// object also starts with bDirty false.
		Out = FConfigFile();
		ParseInto(VeskText::ToStd(Text), Out);
		return true;
	}

	// The cached file, read from disk on first use; with bCreate a file that
	// does not exist yet starts empty.
	FConfigFile* Find(const FString& Filename, bool bCreate)
	{
		const std::u16string Key = KeyOf(Filename);
		auto It = Files.find(Key);
		if (It != Files.end())
		{
			return &It->second;
		}
		FConfigFile Loaded;
		// Without bCreate a failed read leaves no entry behind, so the next lookup tries the disk
		// again and finds a file that has appeared since.
		if (!ReadFile(Key, Loaded) && !bCreate)
		{
			return nullptr;
		}
		return &Files.emplace(Key, std::move(Loaded)).first->second;
	}

	// Returns the first entry with the key, or null if the file, section or key is missing. The
	// pointer is into the entry list and does not survive a change to that section.
	const std::u16string* FindValue(const TCHAR* Section, const TCHAR* Key, const FString& Filename)
	{
		FConfigFile* File = Find(Filename, false);
		FConfigSection* Found = File ? File->FindSection(Section ? Section : u"") : nullptr;
		if (!Found || !Key)
		{
			return nullptr;
		}
		for (const FConfigEntry& Entry : Found->Entries)
		{
			if (VeskText::EqualsIgnoreCase(Entry.Key, Key))
			{
				return &Entry.Value;
			}
		}
		return nullptr;
	}

	// Replaces all values of a key in one pass. With A=1, B=2, A=3 and new values 5 and 6 for A,
	// the first A yields A=5, A=6, then B=2 is kept and A=3 is dropped. An empty list therefore
	// removes the key.
	void SetValues(const TCHAR* Section, const TCHAR* Key, const std::vector<std::u16string>& Values, const FString& Filename)
	{
		if (!Section || !Key)
		{
			return;
		}
		FConfigFile* File = Find(Filename, true);
		FConfigSection& Target = File->FindOrAddSection(Section);
		// The new values take the place of the first old one, so the file keeps
		// its order.
		std::vector<FConfigEntry> Result;
		std::vector<FConfigEntry> Old;
		bool bPlaced = false;
		for (FConfigEntry& Entry : Target.Entries)
		{
			if (!VeskText::EqualsIgnoreCase(Entry.Key, Key))
			{
				// Moving leaves a hollow entry in Target.Entries, which is fine because the whole
				// list is replaced by Result below.
				Result.push_back(std::move(Entry));
				continue;
			}
			Old.push_back(Entry);
			if (!bPlaced)
			{
				for (const std::u16string& Value : Values)
				{
					// Keeps the key's spelling from the existing entry instead of the caller's,
					// since the two may differ in case.
					Result.push_back({Old.front().Key, Value});
				}
				bPlaced = true;
			}
		}
		if (!bPlaced)
		{
			for (const std::u16string& Value : Values)
			{
				Result.push_back({Key, Value});
			}
		}
		// Compares old and new values in order, so setting what is already stored does not mark
		// the file dirty and causes no rewrite on Flush.
		bool bChanged = Old.size() != Values.size();
		for (size_t i = 0; !bChanged && i < Old.size(); ++i)
		{
			bChanged = Old[i].Value != Values[i];
		}
		Target.Entries = std::move(Result);
		File->bDirty = File->bDirty || bChanged;
	}

	// Success includes having nothing to write. After a failed save bDirty stays set, so a later
	// Flush tries again.
	bool Write(const std::u16string& Path, FConfigFile& File)
	{
		if (!File.bDirty)
		{
			return true;
		}
		if (!FFileHelper::SaveStringToFile(VeskText::ToFString(Serialize(File)), Path.c_str()))
		{
			UE_LOG(LogConfig, Warning, TEXT("Could not write config file %s"), Path.c_str());
			return false;
		}
		File.bDirty = false;
		return true;
	}
};

FConfigCacheIni::FConfigCacheIni() : Impl(std::make_unique<FImpl>()) {}
// Defined here, where FImpl is a complete type, because destroying the Impl pointer needs its full
// definition.
FConfigCacheIni::~FConfigCacheIni() = default;

bool FConfigCacheIni::GetString(const TCHAR* Section, const TCHAR* Key, FString& Value, const FString& Filename)
{
	std::lock_guard<std::recursive_mutex> Lock(Impl->Mutex);
	const std::u16string* Found = Impl->FindValue(Section, Key, Filename);
	if (!Found)
	{
		return false;
	}
	// Value is assigned only on success. Callers can preset a default and ignore the result, and
	// the typed getters below keep the same contract.
	Value = VeskText::ToFString(*Found);
	return true;
}

bool FConfigCacheIni::GetInt(const TCHAR* Section, const TCHAR* Key, int32& Value, const FString& Filename)
{
	FString Text;
	if (!GetString(Section, Key, Text, Filename))
	{
		return false;
	}
	// The result tells that the key exists, not that its text is a number; whatever Atoi makes of
	// the text is returned. The other numeric getters and GetBool work alike.
	Value = FCString::Atoi(*Text);
	return true;
}

bool FConfigCacheIni::GetInt64(const TCHAR* Section, const TCHAR* Key, int64& Value, const FString& Filename)
{
	FString Text;
	if (!GetString(Section, Key, Text, Filename))
	{
		return false;
	}
	Value = FCString::Atoi64(*Text);
	return true;
}

bool FConfigCacheIni::GetFloat(const TCHAR* Section, const TCHAR* Key, float& Value, const FString& Filename)
{
	FString Text;
	if (!GetString(Section, Key, Text, Filename))
	{
		return false;
	}
	Value = FCString::Atof(*Text);
	return true;
}

bool FConfigCacheIni::GetDouble(const TCHAR* Section, const TCHAR* Key, double& Value, const FString& Filename)
{
	FString Text;
	if (!GetString(Section, Key, Text, Filename))
	{
		return false;
	}
	Value = FCString::Atod(*Text);
	return true;
}

bool FConfigCacheIni::GetBool(const TCHAR* Section, const TCHAR* Key, bool& Value, const FString& Filename)
{
	FString Text;
	if (!GetString(Section, Key, Text, Filename))
	{
		return false;
	}
	Value = FCString::ToBool(*Text);
	return true;
}

// Collects the values of all entries with the key in file order and returns their count. OutArray
// is emptied first, so a missing file, section or key gives 0 and an empty array.
int32 FConfigCacheIni::GetArray(const TCHAR* Section, const TCHAR* Key, TArray<FString>& OutArray, const FString& Filename)
{
	std::lock_guard<std::recursive_mutex> Lock(Impl->Mutex);
	OutArray.Empty();
	FConfigFile* File = Impl->Find(Filename, false);
	FConfigSection* Found = File ? File->FindSection(Section ? Section : u"") : nullptr;
	if (Found && Key)
	{
		for (const FConfigEntry& Entry : Found->Entries)
		{
			if (VeskText::EqualsIgnoreCase(Entry.Key, Key))
			{
				OutArray.Add(VeskText::ToFString(Entry.Value));
			}
		}
	}
	return OutArray.Num();
}

bool FConfigCacheIni::GetSection(const TCHAR* Section, TArray<FString>& Result, const FString& Filename)
{
	std::lock_guard<std::recursive_mutex> Lock(Impl->Mutex);
	Result.Empty();
	FConfigFile* File = Impl->Find(Filename, false);
	FConfigSection* Found = File ? File->FindSection(Section ? Section : u"") : nullptr;
	if (!Found)
	{
		return false;
	}
	for (const FConfigEntry& Entry : Found->Entries)
	{
		// Values appear decoded, without the quotes and escapes that Serialize would write, so one
		// with a line break spans two lines here.
		Result.Add(VeskText::ToFString(Entry.Key + u"=" + Entry.Value));
	}
	return true;
}

// Collapses the key to a single entry: any further values it had as an array are removed. A null
// Value is stored as an empty string, while a null Section or Key changes nothing.
void FConfigCacheIni::SetString(const TCHAR* Section, const TCHAR* Key, const TCHAR* Value, const FString& Filename)
{
	std::lock_guard<std::recursive_mutex> Lock(Impl->Mutex);
	Impl->SetValues(Section, Key, {std::u16string(Value ? Value : u"")}, Filename);
}

void FConfigCacheIni::SetInt(const TCHAR* Section, const TCHAR* Key, int32 Value, const FString& Filename)
{
	SetString(Section, Key, NumberText(Value).c_str(), Filename);
}

void FConfigCacheIni::SetInt64(const TCHAR* Section, const TCHAR* Key, int64 Value, const FString& Filename)
{
	SetString(Section, Key, NumberText(Value).c_str(), Filename);
}

void FConfigCacheIni::SetFloat(const TCHAR* Section, const TCHAR* Key, float Value, const FString& Filename)
{
	SetString(Section, Key, NumberText(Value).c_str(), Filename);
}

void FConfigCacheIni::SetDouble(const TCHAR* Section, const TCHAR* Key, double Value, const FString& Filename)
{
	SetString(Section, Key, NumberText(Value).c_str(), Filename);
}

void FConfigCacheIni::SetBool(const TCHAR* Section, const TCHAR* Key, bool Value, const FString& Filename)
{
	SetString(Section, Key, Value ? TEXT("True") : TEXT("False"), Filename);
}

void FConfigCacheIni::SetArray(const TCHAR* Section, const TCHAR* Key, const TArray<FString>& Values, const FString& Filename)
{
	std::vector<std::u16string> Texts;
	for (const FString& Value : Values)
	{
		Texts.push_back(VeskText::ToStd(Value));
	}
	// The texts are converted before locking, so the lock covers just the update.
	std::lock_guard<std::recursive_mutex> Lock(Impl->Mutex);
	Impl->SetValues(Section, Key, Texts, Filename);
}

bool FConfigCacheIni::RemoveKey(const TCHAR* Section, const TCHAR* Key, const FString& Filename)
{
	std::lock_guard<std::recursive_mutex> Lock(Impl->Mutex);
	FConfigFile* File = Impl->Find(Filename, false);
	FConfigSection* Found = File ? File->FindSection(Section ? Section : u"") : nullptr;
	if (!Found || !Key)
	{
		return false;
	}
	// Removes all entries with the key, not just the first, so an array goes as a whole.
	const size_t Removed = std::erase_if(Found->Entries, [&](const FConfigEntry& Entry) { return VeskText::EqualsIgnoreCase(Entry.Key, Key); });
	File->bDirty = File->bDirty || Removed > 0;
	return Removed > 0;
}

void FConfigCacheIni::EmptySection(const TCHAR* Section, const FString& Filename)
{
	std::lock_guard<std::recursive_mutex> Lock(Impl->Mutex);
	FConfigFile* File = Impl->Find(Filename, false);
	FConfigSection* Found = File ? File->FindSection(Section ? Section : u"") : nullptr;
	if (Found && !Found->Entries.empty())
	{
		// The section itself stays, so DoesSectionExist still reports it and its header is still
		// written.
		Found->Entries.clear();
		File->bDirty = true;
	}
}

bool FConfigCacheIni::DoesSectionExist(const TCHAR* Section, const FString& Filename)
{
	std::lock_guard<std::recursive_mutex> Lock(Impl->Mutex);
	FConfigFile* File = Impl->Find(Filename, false);
	return File && File->FindSection(Section ? Section : u"") != nullptr;
}

// Reads from disk even when the file is cached, and replaces the cached copy, dropping changes not
// yet flushed. If the read fails, the cached copy stays as it is.
bool FConfigCacheIni::LoadFile(const FString& Filename)
{
	std::lock_guard<std::recursive_mutex> Lock(Impl->Mutex);
	const std::u16string Key = FImpl::KeyOf(Filename);
	FConfigFile Loaded;
	if (!FImpl::ReadFile(Key, Loaded))
	{
		return false;
	}
	Impl->Files[Key] = std::move(Loaded);
	return true;
}

// Discards the cached copy without writing it, along with unsaved changes. The next access loads
// the file from disk again; call Flush first to keep the changes.
void FConfigCacheIni::UnloadFile(const FString& Filename)
{
	std::lock_guard<std::recursive_mutex> Lock(Impl->Mutex);
	Impl->Files.erase(FImpl::KeyOf(Filename));
}

bool FConfigCacheIni::Flush(bool bRemoveFromCache, const FString& Filename)
{
	std::lock_guard<std::recursive_mutex> Lock(Impl->Mutex);
	bool bOk = true;
	// An empty filename means all cached files.
	if (Filename.IsEmpty())
	{
		for (auto It = Impl->Files.begin(); It != Impl->Files.end();)
		{
			const bool bWritten = Impl->Write(It->first, It->second);
			// Write runs before the results are combined, so one failure does not stop the
			// remaining files from being written.
			bOk = bOk && bWritten;
			// A file that could not be written stays cached even when removal was asked for, as
			// its changes exist nowhere else. erase returns the next iterator, so the loop
			// advances either way.
			It = (bRemoveFromCache && bWritten) ? Impl->Files.erase(It) : std::next(It);
		}
		return bOk;
	}
	const std::u16string Key = FImpl::KeyOf(Filename);
	auto It = Impl->Files.find(Key);
	// A file that is not cached has no pending changes, so this counts as success.
	if (It == Impl->Files.end())
	{
		return true;
	}
	bOk = Impl->Write(Key, It->second);
	if (bRemoveFromCache && bOk)
	{
		Impl->Files.erase(It);
	}
	return bOk;
}

namespace
{
	FConfigCacheIni GConfigInstance;
}

FConfigCacheIni* GConfig = &GConfigInstance;
