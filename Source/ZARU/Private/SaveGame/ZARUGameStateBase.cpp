#include "Game/ZARUGameStateBase.h"

#include "Engine/Texture2D.h"
#include "HAL/FileManager.h"
#include "Kismet/GameplayStatics.h"
#include "Misc/DateTime.h"
#include "Misc/Paths.h"
#include "VeskChatGPTHandleImageLibrary.h"
#include "VeskTextureHelperBPLibrary.h"

namespace
{
	const FString SlotListName = TEXT("SlotList");
	const FString FirstSlotName = TEXT("NewSlot");
	const FString TexturesFolder = TEXT("SaveGames/Textures/");
}

IMPLEMENT_VESK_STRUCT(FChatSaveData, "/Script/ZARU")
{
	VESK_PROPERTY(ID, CPF_SaveGame);
	VESK_PROPERTY(Name, CPF_SaveGame);
	VESK_PROPERTY(InContent, CPF_SaveGame);
	VESK_PROPERTY(Time, CPF_SaveGame);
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

void AZARUGameStateBase::LoadSaveSlots()
{
	if (UGameSaveSlotList* Loaded = Cast<UGameSaveSlotList>(UGameplayStatics::LoadGameFromSlot(SlotListName, 0)))
	{
		SaveSlotList = Loaded;
		SelectNewestSlot();
		LoadSaveData(CurrentSlotName);
		return;
	}
	SaveSlotList = Cast<UGameSaveSlotList>(UGameplayStatics::CreateSaveGameObject(UGameSaveSlotList::StaticClass()));
	if (!SaveSlotList)
	{
		return;
	}
	FSaveSlot& Slot = SaveSlotList->Slots[SaveSlotList->Slots.AddDefaulted()];
	CurrentSlotName = FirstSlotName;
	Slot.DateText = GetTimeText();
	Slot.SlotName = FText::FromString(CurrentSlotName);
	UGameSaveData* Data = Cast<UGameSaveData>(UGameplayStatics::CreateSaveGameObject(UGameSaveData::StaticClass()));
	if (!Data)
	{
		return;
	}
	SaveData.Add(CurrentSlotName, Data);
	Data->InitSaveGame(GetWorld());
	SaveSlot(CurrentSlotName);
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
	return UGameplayStatics::SaveGameToSlot(SaveSlotList, SlotListName, 0) && UGameplayStatics::SaveGameToSlot(Data, SlotName, 0);
}

FString AZARUGameStateBase::MakeSlotName(const FString& BaseName, int32 Count) const
{
	for (;;)
	{
		const FString Candidate = FString::Printf(TEXT("%s_%i"), *BaseName, Count + 1);
		bool bTaken = false;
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
	SaveData.Add(Name, Data);
	FSaveSlot& Slot = SaveSlotList->Slots[SaveSlotList->Slots.AddDefaulted()];
	Slot.DateText = GetTimeText();
	Slot.SlotName = FText::FromString(Name);
	if (!SaveSlot(Name))
	{
		return FString();
	}
	CurrentSlotName = Name;
	return Name;
}

bool AZARUGameStateBase::DeleteSaveSlot(const FString& SlotName)
{
	if (!SaveSlotList || SlotName == SlotListName || !UGameplayStatics::DeleteGameInSlot(SlotName, 0))
	{
		return false;
	}
	SaveData.Remove(SlotName);
	SaveSlotList->Slots.RemoveAll([&](const FSaveSlot& Slot) { return Slot.SlotName.ToString().Equals(SlotName, ESearchCase::CaseSensitive); });
	return UGameplayStatics::SaveGameToSlot(SaveSlotList, SlotListName, 0);
}

bool AZARUGameStateBase::DeleteCurrentSlot()
{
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
	SaveData.Empty();
	UGameplayStatics::DeleteGameInSlot(SlotListName, 0);
	LoadSaveSlots();
}

bool AZARUGameStateBase::AddChatData(int32 ID, const FString& Content)
{
	return AddChatDataToSlot(CurrentSlotName, ID, Content);
}

bool AZARUGameStateBase::AddChatDataToSlot(const FString& SlotName, int32 ID, const FString& Content)
{
	UGameSaveData* Data = GetSaveData(SlotName);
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

void AZARUGameStateBase::SaveChatImagesToSlot(const FString& SlotName, int32 ID, const TArray<UTexture2D*>& Textures)
{
	UGameSaveData* Data = GetSaveData(SlotName);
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
			Line.TexturesPaths.Add(Relative);
		}
	}
	SaveSlot(SlotName);
}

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
		Message.Role = Line.ID == 1 ? EChatGPTRole::USER : EChatGPTRole::ASSISTANT;
		Message.Conent = Line.InContent;
		Message.Name = Line.Name;
	}
}
