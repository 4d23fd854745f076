/*
 * Keeps the chat history on disk as save-game slots: one file lists the conversations, and each
 * conversation has a file of its own. SaveData caches loaded conversations by slot name, and
 * CurrentSlotName says where new lines go. The list has to exist before anything can be saved, so
 * GetSaveSlotList or LoadSaveSlots comes first. A new line or picture passes through
 * GetWritableSlotName, is added to the cached object and is written by SaveSlot. When a file does
 * not read, the list is renamed, while a conversation stays in place and a new slot takes over
 * from it.
 */
#include "Game/ZARUGameStateBase.h"

#include "Engine/Texture2D.h"
#include "HAL/FileManager.h"
#include "Game/ZARUHUD.h"
#include "Kismet/GameplayStatics.h"
#include "Misc/DateTime.h"
#include "Misc/Paths.h"
#include "VeskChatGPTHandleImageLibrary.h"
#include "VeskTextureHelperBPLibrary.h"
#include "Game/ZARUWriteFailure.h"
#include "ZARU.h"

#include <filesystem>

namespace
{
	// The list lies in the same folder as the conversations, so LoadSaveData and DeleteSaveSlot
	// refuse this name.
	const FString SlotListName = TEXT("SlotList");
	const FString FirstSlotName = TEXT("NewSlot");
	// Relative to the project's Saved folder. TexturesPaths stores paths in this form, and
	// InitSaveGame puts the folder in front again.
	const FString TexturesFolder = TEXT("SaveGames/Textures/");

	std::filesystem::path NativePath(const FString& Path)
	{
		return std::filesystem::path(TCHAR_TO_UTF8(*Path));
	}

	// Something stands at the slot's file name: a file, a folder, a link (even a broken one).
	bool SlotFileIsThere(const FString& SlotName)
	{
		const FString Path = UGameplayStatics::VeskGetSaveGamePath(SlotName);
		std::error_code Error;
		// A status that cannot be read gives file_type::none rather than not_found, so a doubtful
		// name counts as taken.
		return !Path.IsEmpty() && std::filesystem::symlink_status(NativePath(Path), Error).type() != std::filesystem::file_type::not_found;
	}

	// Renames what stands at the slot's file name with a suffix; the new name, empty when it could not be moved.
	FString KeepAside(const FString& SlotName)
	{
		const FString Path = UGameplayStatics::VeskGetSaveGamePath(SlotName);
		FString Aside = Path + TEXT(".unreadable-") + AZARUGameStateBase::GetTimeText();
		// A rename on Linux replaces an existing target, so a free name is looked for first; a
		// second file in the same second gets -1 at its end. The name does not end in .sav, which
		// keeps it out of the folder scan in StartNewSlotList.
		for (int32 Repeat = 1; std::filesystem::exists(std::filesystem::symlink_status(NativePath(Aside))); ++Repeat)
		{
			Aside = Path + TEXT(".unreadable-") + AZARUGameStateBase::GetTimeText() + FString::Printf(TEXT("-%i"), Repeat);
		}
		std::error_code Error;
		std::filesystem::rename(NativePath(Path), NativePath(Aside), Error);
		return Error ? FString() : Aside;
	}
}

IMPLEMENT_VESK_STRUCT(FChatSaveData, "/Script/ZARU")
{
	VESK_PROPERTY(ID, CPF_SaveGame);
	VESK_PROPERTY(Name, CPF_SaveGame);
	VESK_PROPERTY(InContent, CPF_SaveGame);
	VESK_PROPERTY(Time, CPF_SaveGame);
	// Transient, so not written with the line; InitSaveGame loads the pictures again from
	// TexturesPaths.
	VESK_PROPERTY(Textures, CPF_Transient);
	VESK_PROPERTY(TexturesPaths);
}

IMPLEMENT_VESK_STRUCT(FSaveSlot, "/Script/ZARU")
{
	VESK_PROPERTY(DateText, CPF_SaveGame);
	VESK_PROPERTY(SlotName, CPF_SaveGame);
}

IMPLEMENT_VESK_CLASS(USaveGameCore, "/Script/ZARU") {}

IMPLEMENT_VESK_CLASS(UGameSaveData, "/Script/ZARU")
{
	VESK_PROPERTY(ChatDatas, CPF_SaveGame);
}

IMPLEMENT_VESK_CLASS(UGameSaveSlotList, "/Script/ZARU")
{
	VESK_PROPERTY(Slots, CPF_SaveGame);
}

IMPLEMENT_VESK_CLASS(AZARUGameStateBase, "/Script/ZARU")
{
	VESK_CONFIG("Game");
	VESK_PROPERTY(SaveData);
	VESK_PROPERTY(SaveSlotList);
	VESK_PROPERTY(CurrentSlotName);
}

// Runs after a conversation is loaded. A picture that does not load is skipped, so Textures can
// end up shorter than TexturesPaths and their indexes need not match.
void UGameSaveData::InitSaveGame(UWorld* World)
{
	const FString Saved = FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir());
	for (FChatSaveData& Line : ChatDatas)
	{
		if (Line.TexturesPaths.IsEmpty())
		{
			continue;
		}
		Line.Textures.Empty();
		for (const FString& Path : Line.TexturesPaths)
		{
			if (UTexture2D* Texture = UVeskTextureHelperBPLibrary::Uint8ArrayToTexture2DFromDisk(Saved + Path, VESK_PNG, VESK_BGRA, false))
			{
				Line.Textures.Add(Texture);
			}
		}
	}
}

// SelectNewestSlot reads this text back with FDateTime::Parse, so the pattern must stay one that
// it accepts. The text also goes into file names, and it changes once a second, so names built
// from it need a counter.
FString AZARUGameStateBase::GetTimeText()
{
	return FDateTime::Now().ToString(TEXT("%Y.%m.%d-%H.%M.%S"));
}

UGameSaveSlotList* AZARUGameStateBase::GetSaveSlotList()
{
	if (!SaveSlotList)
	{
		LoadSaveSlots();
	}
	return SaveSlotList;
}

// Falls back to StartNewSlotList both when there is no list file and when the file does not read;
// the fallback tells the two apart by looking for the file.
void AZARUGameStateBase::LoadSaveSlots()
{
	if (UGameSaveSlotList* Loaded = Cast<UGameSaveSlotList>(UGameplayStatics::LoadGameFromSlot(SlotListName, 0)))
	{
		SaveSlotList = Loaded;
		SelectNewestSlot();
		// A conversation that does not read stays as it is; the new one goes beside it.
		CurrentSlotName = GetWritableSlotName(CurrentSlotName);
		return;
	}
	StartNewSlotList();
}

void AZARUGameStateBase::StartNewSlotList()
{
	FString Kept;
	// While this is false SaveSlotListFile writes nothing, so the list file that could not be
	// moved keeps its content. Conversations are still saved.
	bSlotListWritable = true;
	if (SlotFileIsThere(SlotListName))
	{
		// Never written over: the list did not read, so it is kept under another name.
		Kept = KeepAside(SlotListName);
		bSlotListWritable = !Kept.IsEmpty();
		UE_LOG(ZARULog, Error, TEXT("The chat history list %s does not read; %s"), *UGameplayStatics::VeskGetSaveGamePath(SlotListName),
			bSlotListWritable ? *FString::Printf(TEXT("it is kept as %s."), *Kept) : TEXT("it could not be moved aside and is left as it is."));
	}
	SaveSlotList = Cast<UGameSaveSlotList>(UGameplayStatics::CreateSaveGameObject(UGameSaveSlotList::StaticClass()));
	if (!SaveSlotList)
	{
		return;
	}
	// The conversations already saved stay in the history, oldest first.
	const FString Folder = FPaths::GetPath(UGameplayStatics::VeskGetSaveGamePath(SlotListName));
	TArray<FString> Files;
	IFileManager::Get().FindFiles(Files, *(Folder / TEXT("*.sav")), true, false);
	// Sorted by file time, because the order in which the files are found says nothing about their
	// age.
	Files.Sort([&](const FString& A, const FString& B) { return IFileManager::Get().GetTimeStamp(*(Folder / A)) < IFileManager::Get().GetTimeStamp(*(Folder / B)); });
	for (const FString& File : Files)
	{
		const FString Name = FPaths::GetBaseFilename(File);
		// LoadSaveData returns null for a file that does not read, so such a conversation stays on
		// disk but is not listed. Those that do read are now in SaveData as well.
		if (Name != SlotListName && LoadSaveData(Name))
		{
			FSaveSlot& Old = SaveSlotList->Slots[SaveSlotList->Slots.AddDefaulted()];
			// Same pattern as GetTimeText, so that SelectNewestSlot can compare rebuilt entries
			// with new ones.
			Old.DateText = IFileManager::Get().GetTimeStamp(*(Folder / File)).ToString(TEXT("%Y.%m.%d-%H.%M.%S"));
			Old.SlotName = FText::FromString(Name);
		}
	}
	// With three conversations listed and NewSlot taken, the search starts at NewSlot_4.
	const FString Name = SlotFileIsThere(FirstSlotName) ? MakeSlotName(FirstSlotName, SaveSlotList->Slots.Num()) : FirstSlotName;
	UGameSaveData* Data = Cast<UGameSaveData>(UGameplayStatics::CreateSaveGameObject(UGameSaveData::StaticClass()));
	if (!Data)
	{
		return;
	}
	FSaveSlot& Slot = SaveSlotList->Slots[SaveSlotList->Slots.AddDefaulted()];
	CurrentSlotName = Name;
	Slot.DateText = GetTimeText();
	Slot.SlotName = FText::FromString(CurrentSlotName);
	SaveData.Add(CurrentSlotName, Data);
	Data->InitSaveGame(GetWorld());
	SaveSlot(CurrentSlotName);
	if (SlotFileIsThere(SlotListName) && !bSlotListWritable)
	{
		AZARUHUD::PrintError(this, FText::FromString(TEXT("The chat history list could not be read nor moved aside: it is left as it is and the history of this session is not listed in it.")));
	}
	else if (!Kept.IsEmpty())
	{
		AZARUHUD::PrintError(this, FText::FromString(FString::Printf(TEXT("The chat history list could not be read. It is kept as %s; a new conversation starts beside the old ones."), *FPaths::GetCleanFilename(Kept))));
	}
}

// Returns the name of a slot whose data is in memory, or an empty string when none could be made.
// A slot that loads is its own answer; otherwise its earlier replacement is used, and failing that
// a new slot is created.
FString AZARUGameStateBase::GetWritableSlotName(const FString& SlotName)
{
	if (GetSaveData(SlotName))
	{
		return SlotName;
	}
	// Remembering the replacement sends later lines for the same unreadable slot to one new
	// conversation instead of a new one for each line. It counts only while it is still in
	// SaveData, since it may have been deleted.
	if (const FString* Replacement = ReplacedSlots.Find(SlotName))
	{
		if (SaveData.Contains(*Replacement))
		{
			return *Replacement;
		}
	}
	const FString Current = CurrentSlotName;
	const FString NewName = AddSaveSlot();
	// AddSaveSlot makes the new slot current. That is right when the current slot is the one
	// replaced, but a line for another slot must not switch the conversation in use.
	if (SlotName != Current)
	{
		CurrentSlotName = Current;
	}
	if (NewName.IsEmpty())
	{
		return FString();
	}
	ReplacedSlots.Add(SlotName, NewName);
	// A name without a file has lost nothing, so its replacement is not reported.
	if (SlotFileIsThere(SlotName))
	{
		UE_LOG(ZARULog, Error, TEXT("The conversation %s does not read; it is kept as it is and new lines go to %s."), *UGameplayStatics::VeskGetSaveGamePath(SlotName), *NewName);
		AZARUHUD::PrintError(this, FText::FromString(FString::Printf(TEXT("The conversation %s could not be read and is kept as it is; the new conversation is saved as %s."), *SlotName, *NewName)));
	}
	return NewName;
}

// Returns false both for a failed write and for a list that must not be written; SaveSlot checks
// bSlotListWritable to tell them apart.
bool AZARUGameStateBase::SaveSlotListFile()
{
	if (!SaveSlotList || !bSlotListWritable)
	{
		return false;
	}
	if (!UGameplayStatics::SaveGameToSlot(SaveSlotList, SlotListName, 0))
	{
		ZARUWriteFailure::Report(this, TEXT("the chat history list"), UGameplayStatics::VeskGetSaveGamePath(SlotListName));
		return false;
	}
	return true;
}

void AZARUGameStateBase::SelectNewestSlot()
{
	if (!SaveSlotList)
	{
		return;
	}
	int64 Best = 0;
	bool bAnyParsed = false;
	for (const FSaveSlot& Slot : SaveSlotList->Slots)
	{
		FDateTime Date;
		// A date that does not parse counts as 0 and cannot win against a parsed one. Because the
		// comparison below is strict, the first of several equal dates is kept: of ticks 5, 9 and
		// 9 the second entry is chosen.
		const int64 Ticks = FDateTime::Parse(Slot.DateText, Date) ? Date.GetTicks() : 0;
		bAnyParsed |= Ticks > 0;
		if (Ticks > Best)
		{
			CurrentSlotName = Slot.SlotName.ToString();
			Best = Ticks;
		}
	}
	// A list whose dates do not parse would leave no slot to write to.
	if (!bAnyParsed && !SaveSlotList->Slots.IsEmpty())
	{
		CurrentSlotName = SaveSlotList->Slots[0].SlotName.ToString();
	}
}

UGameSaveData* AZARUGameStateBase::GetSaveData(const FString& SlotName)
{
	if (UGameSaveData** Found = SaveData.Find(SlotName))
	{
		return *Found;
	}
	return LoadSaveData(SlotName);
}

// Reads from disk only what is not in memory yet. A null result can therefore also mean that the
// slot is already loaded; GetSaveData looks in the cache first and is the call for getting the
// data. Loading again would replace an object that may hold unsaved lines.
UGameSaveData* AZARUGameStateBase::LoadSaveData(const FString& SlotName)
{
	if (SaveData.Contains(SlotName) || !UGameplayStatics::VeskIsValidSlotName(SlotName) || SlotName == SlotListName)
	{
		return nullptr;
	}
	UGameSaveData* Data = Cast<UGameSaveData>(UGameplayStatics::LoadGameFromSlot(SlotName, 0));
	if (!Data)
	{
		return nullptr;
	}
	SaveData.Add(SlotName, Data);
	Data->InitSaveGame(GetWorld());
	return Data;
}

bool AZARUGameStateBase::SaveSlot(const FString& SlotName)
{
	if (!SaveSlotList || SaveData.IsEmpty())
	{
		return false;
	}
	UGameSaveData* Data = GetSaveData(SlotName);
	if (!Data)
	{
		return false;
	}
	// The conversation first: a list that names a slot whose file never came is worse than the reverse.
	if (!UGameplayStatics::SaveGameToSlot(Data, SlotName, 0))
	{
		ZARUWriteFailure::Report(this, TEXT("the conversation"), UGameplayStatics::VeskGetSaveGamePath(SlotName));
		return false;
	}
	// With an unwritable list the conversation alone counts as success, because its lines did
	// reach the disk.
	return SaveSlotListFile() || !bSlotListWritable;
}

// Tries numbers upwards from Count + 1 until neither a file nor a list entry has the name. With
// NewSlot and NewSlot_3 left in the list, Count is 2, so NewSlot_3 is tried and found taken, and
// NewSlot_4 is returned.
FString AZARUGameStateBase::MakeSlotName(const FString& BaseName, int32 Count) const
{
	for (;;)
	{
		const FString Candidate = FString::Printf(TEXT("%s_%i"), *BaseName, Count + 1);
		// A file of that name that is not in the list (it did not read) is not taken over either.
		bool bTaken = SlotFileIsThere(Candidate);
		if (SaveSlotList)
		{
			for (const FSaveSlot& Slot : SaveSlotList->Slots)
			{
				bTaken |= Slot.SlotName.ToString().Equals(Candidate, ESearchCase::CaseSensitive);
			}
		}
		if (!bTaken)
		{
			return Candidate;
		}
		++Count;
	}
}

FString AZARUGameStateBase::AddSaveSlot()
{
	if (!SaveSlotList)
	{
		return FString();
	}
	const FString Name = MakeSlotName(FirstSlotName, SaveSlotList->Slots.Num());
	UGameSaveData* Data = Cast<UGameSaveData>(UGameplayStatics::CreateSaveGameObject(UGameSaveData::StaticClass()));
	if (!Data)
	{
		return FString();
	}
	// Has to be in the cache before SaveSlot runs, which gets the object through GetSaveData; the
	// file does not exist yet.
	SaveData.Add(Name, Data);
	FSaveSlot& Slot = SaveSlotList->Slots[SaveSlotList->Slots.AddDefaulted()];
	Slot.DateText = GetTimeText();
	Slot.SlotName = FText::FromString(Name);
	if (!SaveSlot(Name))
	{
		return FString();
	}
	// Set after the write, so a slot that could not be saved does not become the current one.
	CurrentSlotName = Name;
	return Name;
}

bool AZARUGameStateBase::DeleteSaveSlot(const FString& SlotName)
{
	// The file goes first: if it cannot be deleted, the cache and the list stay as they were and
	// the conversation remains reachable.
	if (!SaveSlotList || SlotName == SlotListName || !UGameplayStatics::DeleteGameInSlot(SlotName, 0))
	{
		return false;
	}
	SaveData.Remove(SlotName);
	SaveSlotList->Slots.RemoveAll([&](const FSaveSlot& Slot) { return Slot.SlotName.ToString().Equals(SlotName, ESearchCase::CaseSensitive); });
	return SaveSlotListFile();
}

bool AZARUGameStateBase::DeleteCurrentSlot()
{
	// The last conversation cannot be deleted this way, so there is still a slot for
	// SelectNewestSlot to choose.
	if (!SaveSlotList || SaveSlotList->Slots.Num() == 1 || !DeleteSaveSlot(CurrentSlotName))
	{
		return false;
	}
	SelectNewestSlot();
	return true;
}

void AZARUGameStateBase::ClearSaveSlots()
{
	if (!SaveSlotList)
	{
		return;
	}
	// A copy, because the loop removes entries from the list it would otherwise be walking.
	const TArray<FSaveSlot> Copy = SaveSlotList->Slots;
	for (const FSaveSlot& Slot : Copy)
	{
		const FString Name = Slot.SlotName.ToString();
		if (UGameplayStatics::DeleteGameInSlot(Name, 0))
		{
			SaveData.Remove(Name);
			SaveSlotList->Slots.RemoveAll([&](const FSaveSlot& Other) { return Other.SlotName.ToString().Equals(Name, ESearchCase::CaseSensitive); });
		}
	}
	SaveSlotList->Slots.Empty();
	SaveSlotList = nullptr;
	// Emptied before the reload, since LoadSaveData refuses names that are still cached. With the
	// list file gone, LoadSaveSlots scans the folder, and a conversation whose file could not be
	// deleted is listed again.
	SaveData.Empty();
	UGameplayStatics::DeleteGameInSlot(SlotListName, 0);
	LoadSaveSlots();
}

bool AZARUGameStateBase::AddChatData(int32 ID, const FString& Content)
{
	return AddChatDataToSlot(CurrentSlotName, ID, Content);
}

// On a failed write the line stays in the cached conversation, so the next successful save of that
// slot includes it.
bool AZARUGameStateBase::AddChatDataToSlot(const FString& InSlotName, int32 ID, const FString& Content)
{
	const FString SlotName = GetWritableSlotName(InSlotName);
	UGameSaveData* Data = SlotName.IsEmpty() ? nullptr : GetSaveData(SlotName);
	if (!Data)
	{
		return false;
	}
	FChatSaveData& Line = Data->ChatDatas[Data->ChatDatas.AddDefaulted()];
	Line.ID = ID;
	Line.InContent = Content;
	Line.Time = GetTimeText();
	return SaveSlot(SlotName);
}

void AZARUGameStateBase::SaveChatImages(int32 ID, const TArray<UTexture2D*>& Textures)
{
	SaveChatImagesToSlot(CurrentSlotName, ID, Textures);
}

void AZARUGameStateBase::SaveChatImagesToSlot(const FString& InSlotName, int32 ID, const TArray<UTexture2D*>& Textures)
{
	const FString SlotName = GetWritableSlotName(InSlotName);
	UGameSaveData* Data = SlotName.IsEmpty() ? nullptr : GetSaveData(SlotName);
	if (!Data)
	{
		return;
	}
	FChatSaveData& Line = Data->ChatDatas[Data->ChatDatas.AddDefaulted()];
	Line.ID = ID;
	Line.Textures = Textures;
	Line.Time = GetTimeText();
	const FString Saved = FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir());
	for (int32 i = 0; i < Textures.Num(); ++i)
	{
		// Two picture answers in one second share their time text; a counter keeps their files apart.
		FString Relative = TexturesFolder + FString::Printf(TEXT("%s_%i.png"), *Line.Time, i);
		for (int32 Repeat = 1; IFileManager::Get().FileExists(*(Saved + Relative)); ++Repeat)
		{
			Relative = TexturesFolder + FString::Printf(TEXT("%s_%i_%i.png"), *Line.Time, i, Repeat);
		}
		FString Full = Saved + Relative;
		IFileManager::Get().MakeDirectory(*FPaths::GetPath(Full), true);
		if (UVeskChatGPTHandleImageLibrary::SaveTexture2DToLocalDisk(Textures[i], Full))
		{
			// Only pictures that were written get a path. One that failed is still in
			// Line.Textures for this session but is absent after a reload.
			Line.TexturesPaths.Add(Relative);
		}
		else
		{
			ZARUWriteFailure::Report(this, TEXT("a picture"), Full);
		}
	}
	SaveSlot(SlotName);
}

// Appends to Messages without clearing it, in the order the lines were added. Leaves it unchanged
// when the current slot has no data.
void AZARUGameStateBase::BuildContextMessages(TArray<FChatGPTContextMessages>& Messages)
{
	UGameSaveData* Data = GetSaveData(CurrentSlotName);
	if (!Data)
	{
		return;
	}
	for (const FChatSaveData& Line : Data->ChatDatas)
	{
		FChatGPTContextMessages& Message = Messages[Messages.AddDefaulted()];
		// ID 1 marks the user's lines; every other ID is sent as the assistant's.
		Message.Role = Line.ID == 1 ? EChatGPTRole::USER : EChatGPTRole::ASSISTANT;
		Message.Conent = Line.InContent;
		Message.Name = Line.Name;
	}
}
