#pragma once

#include "CoreMinimal.h"
#include "UI/Core/UI_Base.h"
#include "Templates/SubclassOf.h"
#include "Types/SlateEnums.h"

class UComboBoxString;
class UEditableText;
class UButton;
class UScrollBox;
class UTextBlock;
class UTexture2D;
class UUI_Chat;
class UUI_ChatFunctions;
class IZARUChatScreen;

// The input row and the conversation of the chat screen: questions on the
// right, answers on the left, rebuilt from the current save slot whenever
// the list comes on screen.
UCLASS()
class UUI_ChatListCommon : public UUI_Base
{
	GENERATED_BODY()
	VESK_CLASS(UUI_ChatListCommon, UUI_Base)

public:
	// Each returns the new bubble, or null when its class is not a bubble class.
	UUI_Chat* AddQuestionBubble(int32 ID, const FText& InText);
	UUI_Chat* AddAnswerBubble(int32 ID);
	UUI_Chat* AddAnswerTextBubble(int32 ID, const FText& InText);
	UUI_Chat* AddAnswerImagesBubble(int32 ID, const TArray<UTexture2D*>& InTextures);
	UUI_Chat* AddAnswerImageBubble(int32 ID, UTexture2D* InTexture);
	void ScrollListToEnd();
	// A line of the current save slot, stored at once.
	void AddChatSaveData(int32 ID, const FText& InText);
	void AddChatSaveImages(int32 ID, const TArray<UTexture2D*>& InTextures);
	void RefreshChatList();

	UFUNCTION() void OnSend();
	UFUNCTION() void OnTextCommitted(const FText& InText, ETextCommit::Type CommitMethod);
	UFUNCTION() void OnStopButton();
	UFUNCTION() void OnStartSpeak();
	UFUNCTION() void OnEndSpeak();
	UFUNCTION() void UpdateInputText(FString InText);

	// The first top-level chat screen of the list's world, or null.
	IZARUChatScreen* FindChatScreen() const;
	// The widget class the chat screen is found by ("/Script/ZARU.UI_ChatMain"
	// unless set).
	static UClass* GetChatScreenClass();
	static void SetChatScreenClass(UClass* InClass);

	UPROPERTY() UComboBoxString* CommandType = nullptr;
	UPROPERTY() UEditableText* TextInput = nullptr;
	UPROPERTY() UButton* GenerateButton = nullptr;
	UPROPERTY() UButton* SendButton = nullptr;
	UPROPERTY() UButton* VoiceButton = nullptr;
	UPROPERTY() UScrollBox* ListBox = nullptr;
	UPROPERTY(EditDefaultsOnly) TSubclassOf<UUI_Chat> ChatRightClass;
	UPROPERTY(EditDefaultsOnly) TSubclassOf<UUI_Chat> ChatLeftClass;

protected:
	virtual void NativeConstruct() override;
	// Recognised text goes into this list's input box from now on.
	void BindSpeechRecognition(IZARUChatScreen* ChatScreen);

private:
	UUI_Chat* AddBubble(UClass* BubbleClass, float LeftMargin, float RightMargin, EHorizontalAlignment Alignment);
};

UCLASS()
class UUI_ChatList : public UUI_ChatListCommon
{
	GENERATED_BODY()
	VESK_CLASS(UUI_ChatList, UUI_ChatListCommon)

public:
	UFUNCTION() void OnChatFunctionsClicked();

	UPROPERTY() UButton* MoreButton = nullptr;
	// Bound by the chat screen.
	UPROPERTY() UButton* MinimizeButton = nullptr;
	UPROPERTY() UUI_ChatFunctions* ChatFunctions = nullptr;

protected:
	virtual void NativeConstruct() override;
	void ToggleChatFunctions();
};

UCLASS()
class UUI_PCChatList : public UUI_ChatList
{
	GENERATED_BODY()
	VESK_CLASS(UUI_PCChatList, UUI_ChatList)
};

// The mobile layout's list: it skips the base construction (so its input row
// is not bound and its bubbles are not rebuilt) and ticks nothing.
UCLASS()
class UUI_MobileChatList : public UUI_ChatList
{
	GENERATED_BODY()
	VESK_CLASS(UUI_MobileChatList, UUI_ChatList)

public:
	UFUNCTION() void OnMoreClicked();

	UPROPERTY() UTextBlock* TextTopic = nullptr;

protected:
	virtual void NativeConstruct() override;
	virtual void NativeTick(const FGeometry& MyGeometry, float InDeltaTime) override {}
};

UCLASS()
class UUI_MiniChatList : public UUI_ChatListCommon
{
	GENERATED_BODY()
	VESK_CLASS(UUI_MiniChatList, UUI_ChatListCommon)

public:
	// Bound by the chat screen.
	UPROPERTY() UButton* MaximizeButton = nullptr;
};
