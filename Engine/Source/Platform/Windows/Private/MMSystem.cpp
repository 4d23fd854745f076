/*
 * Carries out MCI command strings for sound files: a command is split into words, the first picks
 * the verb and the second names the file to open or the alias to act on. Opening loads and parses
 * the whole file into a table keyed by lowercased alias, where the other verbs look it up. One
 * mutex guards that table and is not held while a sound plays, so a stop or close from another
 * thread can get in and end a blocking play.
 */
#include "Windows/MMSystem.h"
#include "Windows/VeskAudioDevice.h"

#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

#include <map>
#include <mutex>

namespace
{
	struct FOpenSound
	{
		FString Path;
		FVeskWaveData Wave;
		// True from the moment Play claims the sound until its device call returns. A second play
		// of the alias is refused meanwhile, and stop and close read it to decide whether the
		// device has to be stopped.
		bool bPlaying = false;
	};

	std::mutex GMciMutex;
	// Open devices by alias, compared without case as MCI does.
	std::map<FString, FOpenSound> GOpen;

	// One word of a command string. A quoted word is an element (a file
	// name), never a keyword.
	struct FWord
	{
		FString Text;
		bool bQuoted = false;
	};

	bool IsBlank(TCHAR C)
	{
		return C == TEXT(' ') || C == TEXT('\t');
	}

	// Words are split at blanks. A word that starts with a double quote runs
	// to the next double quote, blanks included, and loses both quotes; it
	// must end there. A quote inside an unquoted word is an ordinary character.
	MCIERROR SplitWords(const FString& Command, TArray<FWord>& Words)
	{
		int32 i = 0;
		const int32 Len = Command.Len();
		while (i < Len)
		{
			if (IsBlank(Command[i]))
			{
				++i;
				continue;
			}
			FWord Word;
			if (Command[i] == TEXT('"'))
			{
				// The search starts just after the opening quote. For the word "a b" at i = 0 the
				// closing quote is found at 4, and Mid(1, 3) yields a b. An empty pair of quotes
				// still adds a word, with empty text.
				const int32 Close = Command.Find(TEXT("\""), ESearchCase::CaseSensitive, ESearchDir::FromStart, i + 1);
				if (Close == INDEX_NONE)
				{
					return MCIERR_NO_CLOSING_QUOTE;
				}
				if (Close + 1 < Len && !IsBlank(Command[Close + 1]))
				{
					return MCIERR_EXTRA_CHARACTERS;
				}
				Word.Text = Command.Mid(i + 1, Close - i - 1);
				Word.bQuoted = true;
				i = Close + 1;
			}
			else
			{
				const int32 Start = i;
				while (i < Len && !IsBlank(Command[i]))
				{
					++i;
				}
				Word.Text = Command.Mid(Start, i - Start);
			}
			Words.Add(MoveTemp(Word));
		}
		return 0;
	}

	bool IsKeyword(const FWord& Word, const TCHAR* Keyword)
	{
		return !Word.bQuoted && Word.Text.Equals(Keyword, ESearchCase::IgnoreCase);
	}

	MCIERROR Open(const TArray<FWord>& Words)
	{
		// open <file> [alias <name>]; the file may be quoted.
		if (Words.Num() < 2 || Words[1].Text.IsEmpty() || IsKeyword(Words[1], TEXT("alias")))
		{
			return MCIERR_MISSING_DEVICE_NAME;
		}
		// Without an alias clause the file name itself, lowercased, is the alias later commands
		// have to use.
		FString Alias = Words[1].Text;
		if (Words.Num() >= 3)
		{
			if (!IsKeyword(Words[2], TEXT("alias")))
			{
				return MCIERR_UNRECOGNIZED_KEYWORD;
			}
			if (Words.Num() < 4)
			{
				return MCIERR_MISSING_STRING_ARGUMENT;
			}
			if (Words.Num() > 4)
			{
				return MCIERR_UNRECOGNIZED_KEYWORD;
			}
			if (Words[3].Text.IsEmpty())
			{
				return MCIERR_MISSING_STRING_ARGUMENT;
			}
			Alias = Words[3].Text;
		}
		Alias.ToLowerInline();
		const FString Path = Words[1].Text;
		if (!FPaths::FileExists(Path))
		{
			return MCIERR_FILE_NOT_FOUND;
		}
		TArray<uint8> Bytes;
		FOpenSound Sound;
		Sound.Path = Path;
		if (!FFileHelper::LoadFileToArray(Bytes, *Path))
		{
			return MCIERR_FILE_READ;
		}
		if (!FVeskWaveData::Parse(Bytes, Sound.Wave))
		{
			return MCIERR_INVALID_FILE;
		}
		// Locked only after the file is read and parsed, so slow disk work does not hold up other
		// commands. The duplicate check and the insertion share this one locked section, so two
		// opens cannot both claim an alias.
		std::lock_guard<std::mutex> Lock(GMciMutex);
		if (GOpen.count(Alias))
		{
			return MCIERR_DUPLICATE_ALIAS;
		}
		GOpen.emplace(Alias, MoveTemp(Sound));
		return 0;
	}

	MCIERROR Play(const FString& Alias, const TArray<FWord>& Words)
	{
		FString Path;
		FVeskWaveData Wave;
		{
			std::lock_guard<std::mutex> Lock(GMciMutex);
			auto Found = GOpen.find(Alias);
			if (Found == GOpen.end())
			{
				return MCIERR_INVALID_DEVICE_NAME;
			}
			// Playing without waiting is never asked for; only the blocking form is there.
			if (Words.Num() != 3 || !IsKeyword(Words[2], TEXT("wait")))
			{
				return Words.Num() == 2 ? MCIERR_UNSUPPORTED_FUNCTION : MCIERR_UNRECOGNIZED_KEYWORD;
			}
			if (Found->second.bPlaying)
			{
				return MCIERR_DEVICE_LOCKED;
			}
			Found->second.bPlaying = true;
			// Copied out because a close may erase the entry while the sound is still playing.
			Path = Found->second.Path;
			Wave = Found->second.Wave;
		}
		const bool bPlayed = FVeskAudioDevice::Play(Path, Wave);
		{
			std::lock_guard<std::mutex> Lock(GMciMutex);
			// Looked up afresh: a close during playback may have removed the entry, and the
			// earlier iterator would then be invalid.
			auto Found = GOpen.find(Alias);
			if (Found != GOpen.end())
			{
				Found->second.bPlaying = false;
			}
		}
		return bPlayed ? 0 : MCIERR_HARDWARE;
	}
}

MCIERROR mciSendStringW(LPCWSTR lpstrCommand, LPWSTR lpstrReturnString, UINT uReturnLength, HWND hwndCallback)
{
	if (lpstrCommand == nullptr)
	{
		return MCIERR_MISSING_COMMAND_STRING;
	}
	TArray<FWord> Words;
	if (const MCIERROR SplitError = SplitWords(FString(lpstrCommand), Words))
	{
		return SplitError;
	}
	if (Words.Num() == 0)
	{
		return MCIERR_MISSING_COMMAND_STRING;
	}
	// A quoted first word gives an empty verb, which matches no command and ends as
	// MCIERR_UNRECOGNIZED_COMMAND.
	const FString Verb = Words[0].bQuoted ? FString() : Words[0].Text.ToLower();
	if (Verb == TEXT("open"))
	{
		return Open(Words);
	}
	if (Verb != TEXT("play") && Verb != TEXT("stop") && Verb != TEXT("close") && Verb != TEXT("resume"))
	{
		return MCIERR_UNRECOGNIZED_COMMAND;
	}
	if (Words.Num() < 2)
	{
		return MCIERR_MISSING_DEVICE_NAME;
	}
	const FString Alias = Words[1].Text.ToLower();
	if (Verb == TEXT("play"))
	{
		return Play(Alias, Words);
	}
	if (Words.Num() > 2)
	{
		return MCIERR_UNRECOGNIZED_KEYWORD;
	}
	bool bPlaying = false;
	{
		std::lock_guard<std::mutex> Lock(GMciMutex);
		auto Found = GOpen.find(Alias);
		if (Found == GOpen.end())
		{
			return MCIERR_INVALID_DEVICE_NAME;
		}
		// Read before the erase below destroys the entry.
		bPlaying = Found->second.bPlaying;
		if (Verb == TEXT("close"))
		{
			GOpen.erase(Found);
		}
	}
	// Called with the table unlocked, and only when this alias was playing, because the device's
	// Stop takes no sound to single out. A resume does nothing beyond checking that the alias is
	// open.
	if ((Verb == TEXT("stop") || Verb == TEXT("close")) && bPlaying)
	{
		FVeskAudioDevice::Stop();
	}
	return 0;
}
