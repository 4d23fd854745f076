/*
 * Gives gameplay code static access to the world, its controllers and level travel, and stores
 * save games as JSON files. The world queries resolve a context object first and return null or
 * zero when that fails. The save functions turn a slot name into a path through one check, so a
 * refused name ends each of them early. Saving writes the class path and the reflected properties;
 * loading finds that class again, creates a fresh object and lays the stored values over it.
 */
#include "Kismet/GameplayStatics.h"
#include "Engine/Engine.h"
#include "Engine/World.h"
#include "Engine/GameInstance.h"
#include "Engine/EngineLogs.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/Character.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/GameStateBase.h"
#include "Content/VeskContent.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "HAL/FileManager.h"
#include "Serialization/JsonSerializer.h"

namespace
{
	UWorld* WorldOf(const UObject* WorldContextObject)
	{
		if (!WorldContextObject)
		{
			return nullptr;
		}
		// Before the engine object exists the context object is asked directly, so the queries
		// don't depend on GEngine.
		return GEngine ? GEngine->GetWorldFromContextObject(WorldContextObject, EGetWorldErrorMode::LogAndReturnNull) : WorldContextObject->GetWorld();
	}
}

UGameInstance* UGameplayStatics::GetGameInstance(const UObject* WorldContextObject)
{
	UWorld* World = WorldOf(WorldContextObject);
	return World ? World->GetGameInstance() : nullptr;
}

APlayerController* UGameplayStatics::GetPlayerController(const UObject* WorldContextObject, int32 PlayerIndex)
{
	UWorld* World = WorldOf(WorldContextObject);
	if (!World)
	{
		return nullptr;
	}
	const TArray<APlayerController*>& Controllers = World->VeskGetPlayerControllers();
	int32 Index = 0;
	for (APlayerController* Controller : Controllers)
	{
		// The index counts valid controllers only, because the increment is skipped when IsValid
		// fails. With [destroyed, A, B], index 1 gives B; a negative index matches nothing.
		if (IsValid(Controller) && Index++ == PlayerIndex)
		{
			return Controller;
		}
	}
	return nullptr;
}

AGameStateBase* UGameplayStatics::GetGameState(const UObject* WorldContextObject)
{
	UWorld* World = WorldOf(WorldContextObject);
	return World ? World->GetGameState() : nullptr;
}

double UGameplayStatics::GetTimeSeconds(const UObject* WorldContextObject)
{
	UWorld* World = WorldOf(WorldContextObject);
	return World ? World->GetTimeSeconds() : 0.0;
}

void UGameplayStatics::OpenLevel(const UObject* WorldContextObject, FName LevelName, bool bAbsolute, FString Options)
{
	UWorld* World = WorldOf(WorldContextObject);
	if (!World || !GEngine)
	{
		return;
	}
	FString URL = LevelName.ToString();
	if (!Options.IsEmpty())
	{
		// Options may come with or without the leading question mark: "listen" and "?listen" both
		// give "Map?listen" for a level named Map.
		URL += Options.StartsWith(TEXT("?")) ? Options : FString(TEXT("?")) + Options;
	}
	GEngine->SetClientTravel(World, *URL, bAbsolute ? TRAVEL_Absolute : TRAVEL_Relative);
}

// ---------------------------------------------------------------------------
// Save games

bool UGameplayStatics::VeskIsValidSlotName(const FString& SlotName)
{
	// The name becomes a single file name under SaveGames, so anything that could act as a path
	// step or drive prefix is refused. The dot names are compared whole, which means "a..b" still
	// passes.
	if (SlotName.IsEmpty() || SlotName == TEXT(".") || SlotName == TEXT(".."))
	{
		return false;
	}
	for (int32 Index = 0; Index < SlotName.Len(); ++Index)
	{
		const TCHAR C = SlotName[Index];
		if (C == TEXT('/') || C == TEXT('\\') || C == TEXT(':') || C < 0x20 || C == 0x7F)
		{
			return false;
		}
	}
	return true;
}

FString UGameplayStatics::VeskGetSaveGamePath(const FString& SlotName)
{
	if (!VeskIsValidSlotName(SlotName))
	{
		// The empty string is the refusal signal, and callers must test for it before touching the
		// disk.
		return FString();
	}
	return FPaths::ProjectSavedDir() + TEXT("SaveGames/") + SlotName + TEXT(".sav");
}

USaveGame* UGameplayStatics::CreateSaveGameObject(TSubclassOf<USaveGame> SaveGameClass)
{
	UClass* Class = SaveGameClass.Get();
	// An abstract class can't be instantiated, so it is treated like a missing one. Callers have
	// to handle the null.
	if (!Class || Class->HasAnyClassFlags(CLASS_Abstract))
	{
		return nullptr;
	}
	USaveGame* SaveGame = NewObject<USaveGame>(GetTransientPackage(), Class);
	UBlueprintGeneratedClass::InitializeInstance(SaveGame);
	return SaveGame;
}

bool UGameplayStatics::SaveGameToSlot(USaveGame* SaveGameObject, const FString& SlotName, const int32 UserIndex)
{
	const FString Path = VeskGetSaveGamePath(SlotName);
	if (!SaveGameObject || Path.IsEmpty())
	{
		// Warns only when the name was at fault; a null object returns false silently.
		if (SaveGameObject)
		{
			UE_LOG(LogEngine, Warning, TEXT("SaveGameToSlot refused the slot name \"%s\""), *SlotName);
		}
		return false;
	}
	TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
	// The class path is stored beside the values because LoadGameFromSlot has only the slot name
	// to go by and must know what to create.
	Root->SetStringField(TEXT("SaveGameClass"), SaveGameObject->GetClass()->GetPathName());
	Root->SetObjectField(TEXT("Properties"), FVeskPropertyJson::WriteStruct(SaveGameObject->GetClass(), SaveGameObject));
	FString Text;
	const TSharedRef<TJsonWriter<>> Writer = TJsonWriterFactory<>::Create(&Text);
	if (!FJsonSerializer::Serialize(Root, Writer))
	{
		return false;
	}
	// The folder may not exist before the first save, and writing the temporary file needs it.
	IFileManager::Get().MakeDirectory(*FPaths::GetPath(Path), true);
	// Written beside the slot and renamed over it: a write that fails half-way
	// (a full disk) leaves the slot as it was.
	const FString Temp = Path + TEXT(".tmp");
	if (FFileHelper::SaveStringToFile(Text, *Temp, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM) && IFileManager::Get().Move(*Path, *Temp, true))
	{
		return true;
	}
	// Reached when either the write or the rename failed. The first flag lets the delete accept a
	// temporary file that was never created.
	IFileManager::Get().Delete(*Temp, false, true, true);
	return false;
}

USaveGame* UGameplayStatics::LoadGameFromSlot(const FString& SlotName, const int32 UserIndex)
{
	const FString Path = VeskGetSaveGamePath(SlotName);
	FString Text;
	if (Path.IsEmpty() || !FFileHelper::LoadFileToString(Text, *Path))
	{
		// A slot that was never saved is an ordinary case, so it returns null without a warning,
		// unlike a file that exists but can't be parsed.
		return nullptr;
	}
	TSharedPtr<FJsonObject> Root;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Root) || !Root.IsValid())
	{
		UE_LOG(LogEngine, Warning, TEXT("Save game %s is not readable"), *Path);
		return nullptr;
	}
	FString ClassPath;
	// The result isn't tested here; the class check below rejects a file that names no usable
	// class.
	Root->TryGetStringField(TEXT("SaveGameClass"), ClassPath);
	// Content is tried first, for classes that live in assets, then the classes already registered
	// under that path.
	UClass* Class = Cast<UClass>(FVeskContent::LoadAsset(ClassPath, UClass::StaticClass()));
	if (!Class)
	{
		Class = UClass::FindClassByPath(ClassPath);
	}
	// The file decides which class is created, so it must derive from USaveGame before anything is
	// instantiated. Ruling out abstract classes here also keeps CreateSaveGameObject from
	// returning null below.
	if (!Class || !Class->IsChildOf(USaveGame::StaticClass()) || Class->HasAnyClassFlags(CLASS_Abstract))
	{
		UE_LOG(LogEngine, Warning, TEXT("Save game %s names no save-game class (%s)"), *Path, *ClassPath);
		return nullptr;
	}
	USaveGame* SaveGame = CreateSaveGameObject(Class);
	const TSharedPtr<FJsonObject>* Properties = nullptr;
	if (Root->TryGetObjectField(TEXT("Properties"), Properties))
	{
		// The result is ignored on purpose of tolerance: a field that doesn't fit is logged and
		// skipped, an absent one keeps its default, and the rest of the save still loads.
		FVeskPropertyJson::ReadStruct(Class, SaveGame, **Properties);
	}
	return SaveGame;
}

bool UGameplayStatics::DoesSaveGameExist(const FString& SlotName, const int32 UserIndex)
{
	const FString Path = VeskGetSaveGamePath(SlotName);
	// Only the file's presence is tested, so LoadGameFromSlot can still return null for a slot
	// reported here.
	return !Path.IsEmpty() && FPaths::FileExists(Path);
}

bool UGameplayStatics::DeleteGameInSlot(const FString& SlotName, const int32 UserIndex)
{
	const FString Path = VeskGetSaveGamePath(SlotName);
	// Deleting an empty slot returns false, the same as a failed delete.
	return !Path.IsEmpty() && FPaths::FileExists(Path) && IFileManager::Get().Delete(*Path, true, true, true);
}

IMPLEMENT_VESK_CLASS(USaveGame, "/Script/Engine") {}
IMPLEMENT_VESK_CLASS(UBlueprintFunctionLibrary, "/Script/Engine") {}
IMPLEMENT_VESK_CLASS(UGameplayStatics, "/Script/Engine") {}
