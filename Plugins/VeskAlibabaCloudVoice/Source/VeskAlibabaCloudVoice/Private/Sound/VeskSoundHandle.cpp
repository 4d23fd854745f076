/*
 * Plays synthesized speech files one after another through MCI command strings. A caller reserves
 * a key, stores the file's path under it and then starts the queue. The entry with the smallest
 * key is played on a background task; a game thread task then removes it and looks for the next
 * one. The queue methods share the path map and the playing flag under one lock.
 */
#include "Sound/VeskSoundHandle.h"
#include "VeskAlibabaCloudVoiceGameThread.h"

#include "Async/Async.h"
#include "Misc/Paths.h"

bool CheckMCIResult(MCIERROR Result)
{
	if (Result == 0)
	{
		return true;
	}
	// The general MCI error codes; gaps at 258, 260, 283 and 285 are no codes.
	const bool bGeneral = (Result >= 257 && Result <= 312 && Result != 258 && Result != 260 && Result != 283 && Result != 285)
		|| (Result >= 346 && Result <= 349);
	if (bGeneral)
	{
		LogOnGameThread(ELogVerbosity::Error, TEXT("Error"));
	}
	return false;
}

TSharedPtr<FVeskSoundHandle, ESPMode::ThreadSafe> FVeskSoundHandle::Create()
{
	return MakeShared<FVeskSoundHandle>();
}

// Stores an empty path as a placeholder. Keys count upwards and PlayNextFile takes the smallest,
// so the order of reservation sets the order of play.
int32 FVeskSoundHandle::ReserveFilePath()
{
	FScopeLock ScopeLock(&Lock);
	int32 Key = NextKey++;
	// SetFilePath can add a key that was not handed out here, so a number already in the map is
	// skipped.
	while (FilePaths.Contains(Key))
	{
		Key = NextKey++;
	}
	FilePaths.Add(Key, FString());
	return Key;
}

void FVeskSoundHandle::SetFilePath(int32 Key, const FString& Path)
{
	FScopeLock ScopeLock(&Lock);
	if (FString* Found = FilePaths.Find(Key))
	{
		*Found = Path;
		return;
	}
	FilePaths.Add(Key, Path);
	LogOnGameThread(ELogVerbosity::Error, TEXT("Abnormal data printing.Key=[%i] path[%s]"), Key, *Path);
}

void FVeskSoundHandle::StartQueue()
{
	FScopeLock ScopeLock(&Lock);
	// A running chain picks up new entries by itself; a second chain would play over it.
	if (bPlaying)
	{
		return;
	}
	// PlayNextFile takes the lock again on this thread, which works because FCriticalSection is
	// recursive on Windows.
	bPlaying = PlayNextFile();
}

bool FVeskSoundHandle::PlayNextFile()
{
	int32 Smallest = 0;
	{
		FScopeLock ScopeLock(&Lock);
		TArray<int32> Keys;
		FilePaths.GetKeys(Keys);
		if (Keys.Num() == 0)
		{
			bPlaying = false;
			return false;
		}
		Keys.Sort();
		Smallest = Keys[0];
	}
	// The task holds the handle, so it outlives a manager that lets it go meanwhile.
	TSharedPtr<FVeskSoundHandle, ESPMode::ThreadSafe> Self = AsShared();
	AsyncTask(ENamedThreads::AnyBackgroundThreadNormalTask, [Self, Smallest]() {
		FString Path;
		{
			FScopeLock ScopeLock(&Self->Lock);
			Path = Self->FilePaths.FindRef(Smallest);
		}
		PlayFileBlocking(Path);
		// The entry is removed only after playback, so the next call finds a new smallest key.
		AsyncTask(ENamedThreads::GameThread, [Self, Smallest]() {
			FScopeLock ScopeLock(&Self->Lock);
			Self->FilePaths.Remove(Smallest);
			Self->PlayNextFile();
		});
	});
	return true;
}

TMap<int32, FString> FVeskSoundHandle::GetFilePaths()
{
	FScopeLock ScopeLock(&Lock);
	return FilePaths;
}

bool FVeskSoundHandle::PlayFileBlocking(const FString& FilePath)
{
	const FString FullPath = FilePath.IsEmpty() ? FilePath : FPaths::ConvertRelativePathToFull(FilePath);
	CheckMCIResult(mciSendStringW(*FString::Printf(TEXT("open \"%s\" alias music "), *FullPath), nullptr, 0, nullptr));
	// The word "wait" holds this thread until the file has ended; the close then frees the alias
	// for the next open.
	CheckMCIResult(mciSendStringW(TEXT("play music wait"), nullptr, 0, nullptr));
	CheckMCIResult(mciSendStringW(TEXT("close music"), nullptr, 0, nullptr));
	return true;
}

bool FVeskSoundHandle::StopMusic()
{
	return CheckMCIResult(mciSendStringW(TEXT("stop music"), nullptr, 0, nullptr));
}

bool FVeskSoundHandle::CloseMusic()
{
	return CheckMCIResult(mciSendStringW(TEXT("close music"), nullptr, 0, nullptr));
}

bool FVeskSoundHandle::ResumeMusic()
{
	return CheckMCIResult(mciSendStringW(TEXT("resume music"), nullptr, 0, nullptr));
}
