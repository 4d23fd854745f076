#pragma once

#include "CoreMinimal.h"
#include "UI/Core/UI_Base.h"
#include "Components/SlateWrapperTypes.h"

class UImage;
class UMultiLineEditableText;
class UWrapBox;
class UCircularThrobber;
class UTexture2D;

// One bubble of the conversation: a text, or the pictures of an image answer.
UCLASS()
class UUI_Chat : public UUI_Base
{
	GENERATED_BODY()
	VESK_CLASS(UUI_Chat, UUI_Base)

public:
	// The throbber is optional in a bubble's layout.
	void SetProgressVisibility(ESlateVisibility InVisibility);
	void SetContentText(const FText& InText);
	// The text followed by Piece; only Piece is copied.
	void AppendContentText(const FString& Piece);
	FString GetContentString() const;
	// Without copying the text.
	int32 GetContentLength() const;
	// Collapses the bubble's waiting throbber; nothing without a bubble.
	static void HideThrobber(UUI_Chat* Bubble);
	// A new picture in ImageList, 2 units apart, at the texture's size.
	void AddImage(UTexture2D* InTexture);

	UPROPERTY() UImage* Icon = nullptr;
	UPROPERTY() UMultiLineEditableText* TextContent = nullptr;
	UPROPERTY() UWrapBox* ImageList = nullptr;
	UPROPERTY() UCircularThrobber* ProgressWaiting = nullptr;
};
