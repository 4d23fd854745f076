/*
 * Shows short coloured messages on the player's screen and logs when they appear and go. The
 * member print functions differ only in colour and meet in PrintMessage, which spawns the widget.
 * The static ones take any object with a world, look up the first player's HUD through Find and
 * pass the text on.
 */
#include "Game/ZARUHUD.h"
#include "VeskRuntimeGamePrintingBPLibrary.h"
#include "Engine/Engine.h"
#include "Engine/World.h"
#include "GameFramework/PlayerController.h"
#include "UObject/ConstructorHelpers.h"
#include "Components/RichTextBlock.h"
#include "ZARU.h"

AZARUHUD::AZARUHUD()
{
	// Looked up once per process; every HUD shares the result.
	static ConstructorHelpers::FClassFinder<UUI_GamePrintf> GamePrintfFinder(TEXT("/Game/UIPrint/UI_GamePrintf_BP"));
	GamePrintfClass = GamePrintfFinder.Class;
}

void AZARUHUD::BeginPlay()
{
	Super::BeginPlay();
}

// Without a usable widget class the message is dropped, and no log line is written either.
void AZARUHUD::PrintMessage(const FText& Text, const FString& Color)
{
	if (!GamePrintfClass || !GamePrintfClass->IsChildOf(UUI_GamePrintf::StaticClass()))
	{
		return;
	}
	TArray<FVeskPrintText> Texts;
	FVeskPrintText& Element = Texts.Emplace_GetRef();
	// The message's own markup characters are escaped: it is shown as it reads.
	Element.SetColor(Color).AppendContent(Text.ToString());
	// GamePrint's steps, keeping the widget to hear when it goes.
	UUI_GamePrintf* Message = UVeskRuntimeGamePrintingBPLibrary::SpawnGamePrint(GetWorld(), GamePrintfClass, FText::FromString(JoinPrintTexts(Texts)), MessageLifeTime);
	if (!Message)
	{
		return;
	}
	Message->AddToViewport(100);
	Message->DeletedDelegate.AddDynamic(this, &AZARUHUD::OnMessageRemoved);
	// The login tests wait for this exact wording followed by the marked-up text, so a change here
	// has to be made there too.
	UE_LOG(ZARULog, Display, TEXT("HUD message shown: %s"), *Texts[0].Text);
}

// Called by the widget as it goes; the text is read back from it because the HUD keeps no list of
// its messages.
void AZARUHUD::OnMessageRemoved(UObject* InOldGamePrintf)
{
	const UUI_GamePrintf* Message = Cast<UUI_GamePrintf>(InOldGamePrintf);
	const URichTextBlock* TextBlock = Message ? Message->GetTextBlock() : nullptr;
	UE_LOG(ZARULog, Display, TEXT("HUD message removed: %s"), TextBlock ? *TextBlock->GetText().ToString() : TEXT(""));
}

void AZARUHUD::PrintLog(const FText& Text)
{
	PrintMessage(Text, TEXT("white"));
}

void AZARUHUD::PrintError(const FText& Text)
{
	PrintMessage(Text, TEXT("Red"));
}

void AZARUHUD::PrintWarning(const FText& Text)
{
	PrintMessage(Text, TEXT("yellow"));
}

void AZARUHUD::PrintDisplay(const FText& Text)
{
	PrintMessage(Text, TEXT("gray"));
}

// Null if the engine, world or first controller is missing, or if that controller's HUD is of
// another class. The static print functions then do nothing.
AZARUHUD* AZARUHUD::Find(UObject* WorldContextObject)
{
	UWorld* World = GEngine ? GEngine->GetWorldFromContextObject(WorldContextObject, EGetWorldErrorMode::LogAndReturnNull) : nullptr;
	APlayerController* Controller = World ? World->GetFirstPlayerController() : nullptr;
	return Controller ? Cast<AZARUHUD>(Controller->GetHUD()) : nullptr;
}

void AZARUHUD::PrintLog(UObject* WorldContextObject, const FText& Text)
{
	if (AZARUHUD* HUD = Find(WorldContextObject))
	{
		HUD->PrintLog(Text);
	}
}

void AZARUHUD::PrintError(UObject* WorldContextObject, const FText& Text)
{
	if (AZARUHUD* HUD = Find(WorldContextObject))
	{
		HUD->PrintError(Text);
	}
}

void AZARUHUD::PrintWarning(UObject* WorldContextObject, const FText& Text)
{
	if (AZARUHUD* HUD = Find(WorldContextObject))
	{
		HUD->PrintWarning(Text);
	}
}

void AZARUHUD::PrintDisplay(UObject* WorldContextObject, const FText& Text)
{
	if (AZARUHUD* HUD = Find(WorldContextObject))
	{
		HUD->PrintDisplay(Text);
	}
}

// Min is included and Max is not: with Min 6 and Max 12, lengths 6 to 11 pass and 12 fails. The
// warning is printed only on failure and only if asked for.
bool AZARUHUD::CheckTextLength(UObject* WorldContextObject, const FString& Text, const FText& Warning, int32 Min, int32 Max, bool bPrintWarning)
{
	if (Min <= Text.Len() && Text.Len() < Max)
	{
		return true;
	}
	if (bPrintWarning)
	{
		PrintWarning(WorldContextObject, Warning);
	}
	return false;
}

IMPLEMENT_VESK_CLASS(AZARUHUD, "/Script/ZARU")
{
	VESK_CONFIG("Game");
	VESK_PROPERTY(GamePrintfClass);
	VESK_FUNCTION(OnMessageRemoved);
}
