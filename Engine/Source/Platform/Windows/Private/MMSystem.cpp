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
		bool bPlaying = false;
	};

	std::mutex GMciMutex;
	// Open devices by alias, compared without case as MCI does.
	std::map<FString, FOpenSound> GOpen;

	TArray<FString> SplitWords(const FString& Command)
	{
		TArray<FString> Words;
		FString Word;
		for (int32 i = 0; i < Command.Len(); ++i)
		{
			const TCHAR C = Command[i];
			if (C == TEXT(' ') || C == TEXT('\t'))
			{
				if (!Word.IsEmpty())
				{
					Words.Add(Word);
					Word.Empty();
				}
			}
			else
			{
				Word.AppendChar(C);
			}
		}
		if (!Word.IsEmpty())
		{
			Words.Add(Word);
		}
		return Words;
	}

	MCIERROR Open(const TArray<FString>& Words)
	{
		// open <file> [alias <name>]
		if (Words.Num() < 2 || Words[1].Equals(TEXT("alias"), ESearchCase::IgnoreCase))
		{
			return MCIERR_MISSING_DEVICE_NAME;
		}
		FString Alias = Words[1];
		if (Words.Num() >= 3)
		{
			if (!Words[2].Equals(TEXT("alias"), ESearchCase::IgnoreCase))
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
			Alias = Words[3];
		}
		Alias.ToLowerInline();
		const FString Path = Words[1];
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
		std::lock_guard<std::mutex> Lock(GMciMutex);
		if (GOpen.count(Alias))
		{
			return MCIERR_DUPLICATE_ALIAS;
		}
		GOpen.emplace(Alias, MoveTemp(Sound));
		return 0;
	}

	MCIERROR Play(const FString& Alias, const TArray<FString>& Words)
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
			if (Words.Num() != 3 || !Words[2].Equals(TEXT("wait"), ESearchCase::IgnoreCase))
			{
				return Words.Num() == 2 ? MCIERR_UNSUPPORTED_FUNCTION : MCIERR_UNRECOGNIZED_KEYWORD;
			}
			if (Found->second.bPlaying)
			{
				return MCIERR_DEVICE_LOCKED;
			}
			Found->second.bPlaying = true;
			Path = Found->second.Path;
			Wave = Found->second.Wave;
		}
		const bool bPlayed = FVeskAudioDevice::Play(Path, Wave);
		{
			std::lock_guard<std::mutex> Lock(GMciMutex);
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
	const TArray<FString> Words = SplitWords(FString(lpstrCommand));
	if (Words.Num() == 0)
	{
		return MCIERR_MISSING_COMMAND_STRING;
	}
	const FString Verb = Words[0].ToLower();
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
	const FString Alias = Words[1].ToLower();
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
		bPlaying = Found->second.bPlaying;
		if (Verb == TEXT("close"))
		{
			GOpen.erase(Found);
		}
	}
	if ((Verb == TEXT("stop") || Verb == TEXT("close")) && bPlaying)
	{
		FVeskAudioDevice::Stop();
	}
	return 0;
}
