#pragma once

#include "CoreMinimal.h"
#include "GameFramework/HUD.h"
#include "UI/UI_GamePrintf.h"

// Prints short coloured messages, each shown for 7 seconds by its own widget.
UCLASS(config = Game)
class AZARUHUD : public AHUD
{
	GENERATED_BODY()
	VESK_CLASS(AZARUHUD, AHUD)

public:
	AZARUHUD();

	virtual void BeginPlay() override;

	// Text in the rich-text style Color ("<Color>Text</>"; an empty Color shows an empty text).
	virtual void PrintMessage(const FText& Text, const FString& Color);
	virtual void PrintLog(const FText& Text);
	virtual void PrintError(const FText& Text);
	virtual void PrintWarning(const FText& Text);
	virtual void PrintDisplay(const FText& Text);

	// Through the first player's HUD of the context's world, when it is an AZARUHUD.
	static void PrintLog(UObject* WorldContextObject, const FText& Text);
	static void PrintError(UObject* WorldContextObject, const FText& Text);
	static void PrintWarning(UObject* WorldContextObject, const FText& Text);
	static void PrintDisplay(UObject* WorldContextObject, const FText& Text);

	// True when Min <= length of Text < Max; otherwise prints Warning (bPrintWarning).
	static bool CheckTextLength(UObject* WorldContextObject, const FString& Text, const FText& Warning, int32 Min, int32 Max, bool bPrintWarning);

	// The first player's HUD of the context's world, when it is an AZARUHUD.
	static AZARUHUD* Find(UObject* WorldContextObject);

	static constexpr float MessageLifeTime = 7.0f;

private:
	// A headless client shows its messages in the log too.
	UFUNCTION() void OnMessageRemoved(UObject* InOldGamePrintf);

	UPROPERTY() TSubclassOf<UUI_GamePrintf> GamePrintfClass;
};
