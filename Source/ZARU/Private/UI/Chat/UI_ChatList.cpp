/*
 * Shows a conversation as a list of bubbles and passes the user's input on to the chat screen. A
 * question gets its bubble and its line in the save slot here, then goes to the screen, which
 * later adds answers through the same bubble methods. The list holds no pointer to the screen but
 * searches for it on each action, so every handler copes with finding none. The list variants at
 * the end add the function panel and their own buttons.
 */
#include "UI/Chat/UI_ChatList.h"
#include "UI/Chat/UI_Chat.h"
#include "UI/Chat/ZARUChatScreen.h"
#include "UI/Settings/UI_SettingsPanels.h"
#include "Blueprint/UserWidget.h"
#include "Blueprint/WidgetBlueprintLibrary.h"
#include "Components/Button.h"
#include "Components/ComboBoxString.h"
#include "Components/EditableText.h"
#include "Components/ScrollBox.h"
#include "Components/ScrollBoxSlot.h"
#include "Components/TextBlock.h"
#include "Engine/World.h"
#include "Game/ZARUGameStateBase.h"
#include "SaveGame/ZARUSaveGame.h"
#include "Session/SessionManage.h"
#include "MirevoCommon.h"

namespace
{
	// Shared by all lists; null means not looked up yet or not found so far.
	UClass* GChatScreenClass = nullptr;

	AZARUGameStateBase* GetZARUGameState(const UWidget* Widget)
	{
		UWorld* World = Widget->GetWorld();
		return World ? Cast<AZARUGameStateBase>(World->GetGameState()) : nullptr;
	}

	// The one rule of the screen and the lists for a question worth sending.
	bool IsSendableText(const FString& Text)
	{
		// A single space is refused, but two spaces pass.
		return !Text.IsEmpty() && Text != TEXT(" ");
	}
}

UClass* UUI_ChatListCommon::GetChatScreenClass()
{
	if (!GChatScreenClass)
	{
		// FindObject finds only a class that is already registered; a null result is looked up
		// again at the next call.
		GChatScreenClass = FindObject<UClass>(nullptr, TEXT("/Script/ZARU.UI_ChatMain"));
	}
	return GChatScreenClass;
}

void UUI_ChatListCommon::SetChatScreenClass(UClass* InClass)
{
	GChatScreenClass = InClass;
}

IZARUChatScreen* UUI_ChatListCommon::FindChatScreen() const
{
	UClass* ScreenClass = GetChatScreenClass();
	if (!ScreenClass || !GetWorld())
	{
		return nullptr;
	}
	TArray<UUserWidget*> Found;
	// The last argument limits the search to top-level widgets, so a screen nested in another
	// widget is not found.
	UWidgetBlueprintLibrary::GetAllWidgetsOfClass(GetWorld(), Found, ScreenClass, true);
	// The cast goes from the widget to an interface, and gives null if the class that was set is
	// not a chat screen. With several screens the first one found is used.
	return Found.Num() > 0 ? dynamic_cast<IZARUChatScreen*>(Found[0]) : nullptr;
}

void UUI_ChatListCommon::NativeConstruct()
{
	Super::NativeConstruct();
	for (const FString& Command : MirevoCommon::CommandPrefixes)
	{
		CommandType->AddOption(Command);
	}
	// Must come after the options are added, because a combo box selects only what it lists.
	CommandType->SetSelectedOption(TEXT("/Chat:"));

	SendButton->OnClicked.AddDynamic(this, &UUI_ChatListCommon::OnSend);
	TextInput->OnTextCommitted.AddDynamic(this, &UUI_ChatListCommon::OnTextCommitted);
	GenerateButton->OnClicked.AddDynamic(this, &UUI_ChatListCommon::OnStopButton);
	VoiceButton->OnPressed.AddDynamic(this, &UUI_ChatListCommon::OnStartSpeak);
	VoiceButton->OnReleased.AddDynamic(this, &UUI_ChatListCommon::OnEndSpeak);

	RefreshChatList();
	// Lists construct before the chat screen that holds them, which makes its
	// session manager only then; pressing the voice button binds again.
	BindSpeechRecognition(FindChatScreen());
}

void UUI_ChatListCommon::BindSpeechRecognition(IZARUChatScreen* ChatScreen)
{
	if (!ChatScreen)
	{
		return;
	}
	if (TSharedPtr<FLocalSessionManage> SessionManage = ChatScreen->GetChatSessionManage())
	{
		// The delegate holds one receiver: the list that bound last gets the recognised text. That
		// is why OnStartSpeak binds again for the list whose button was pressed.
		SessionManage->OnSpeechRecognition.BindUObject(this, &UUI_ChatListCommon::UpdateInputText);
	}
}

// Returns null when the class is unset or the widget cannot be made, so callers test the result
// before filling it.
UUI_Chat* UUI_ChatListCommon::AddBubble(UClass* BubbleClass, float LeftMargin, float RightMargin, EHorizontalAlignment Alignment)
{
	if (!BubbleClass)
	{
		return nullptr;
	}
	UUI_Chat* Bubble = Cast<UUI_Chat>(VeskCreateWidget(this, BubbleClass, NAME_None, UUI_Chat::StaticClass()));
	if (!Bubble)
	{
		return nullptr;
	}
	if (UScrollBoxSlot* BubbleSlot = Cast<UScrollBoxSlot>(ListBox->AddChild(Bubble)))
	{
		BubbleSlot->SetPadding(FMargin(LeftMargin, 10.f, RightMargin, 10.f));
		BubbleSlot->SetHorizontalAlignment(Alignment);
	}
	ListBox->ScrollToEnd();
	return Bubble;
}

UUI_Chat* UUI_ChatListCommon::AddQuestionBubble(int32 ID, const FText& InText)
{
	// The wide left margin pushes questions to the right; answers below mirror it with 10 and 90.
	UUI_Chat* Bubble = AddBubble(ChatRightClass.Get(), 90.f, 10.f, HAlign_Right);
	if (Bubble)
	{
		Bubble->SetContentText(InText);
	}
	return Bubble;
}

UUI_Chat* UUI_ChatListCommon::AddAnswerBubble(int32 ID)
{
	// Comes back empty and with its waiting sign untouched, for an answer still to come. It fills
	// the row, where the finished answers below are aligned left.
	return AddBubble(ChatLeftClass.Get(), 10.f, 90.f, HAlign_Fill);
}

UUI_Chat* UUI_ChatListCommon::AddAnswerTextBubble(int32 ID, const FText& InText)
{
	UUI_Chat* Bubble = AddBubble(ChatLeftClass.Get(), 10.f, 90.f, HAlign_Left);
	if (Bubble)
	{
		Bubble->SetContentText(InText);
	}
	return Bubble;
}

UUI_Chat* UUI_ChatListCommon::AddAnswerImagesBubble(int32 ID, const TArray<UTexture2D*>& InTextures)
{
	UUI_Chat* Bubble = AddBubble(ChatLeftClass.Get(), 10.f, 90.f, HAlign_Left);
	if (Bubble)
	{
		for (UTexture2D* Texture : InTextures)
		{
			Bubble->AddImage(Texture);
		}
	}
	return Bubble;
}

UUI_Chat* UUI_ChatListCommon::AddAnswerImageBubble(int32 ID, UTexture2D* InTexture)
{
	UUI_Chat* Bubble = AddBubble(ChatLeftClass.Get(), 10.f, 90.f, HAlign_Left);
	if (Bubble)
	{
		Bubble->AddImage(InTexture);
	}
	return Bubble;
}

void UUI_ChatListCommon::ScrollListToEnd()
{
	ListBox->ScrollToEnd();
}

void UUI_ChatListCommon::AddChatSaveData(int32 ID, const FText& InText)
{
	AZARUGameStateBase* GameState = GetZARUGameState(this);
	if (!GameState)
	{
		return;
	}
	// A conversation that did not read hands its new lines to a new slot.
	GameState->AddChatData(ID, InText.ToString());
}

void UUI_ChatListCommon::AddChatSaveImages(int32 ID, const TArray<UTexture2D*>& InTextures)
{
	if (AZARUGameStateBase* GameState = GetZARUGameState(this))
	{
		GameState->SaveChatImages(ID, InTextures);
	}
}

void UUI_ChatListCommon::RefreshChatList()
{
	// Cleared before the slot is looked up, so a slot without data leaves an empty list and not
	// the previous conversation.
	ListBox->ClearChildren();
	AZARUGameStateBase* GameState = GetZARUGameState(this);
	UGameSaveData* SaveData = GameState ? GameState->GetSaveData(GameState->CurrentSlotName) : nullptr;
	if (!SaveData)
	{
		return;
	}
	// A copy: nothing below may change the slot, but the list must not depend on it.
	const TArray<FChatSaveData> Lines = SaveData->ChatDatas;
	for (const FChatSaveData& Line : Lines)
	{
		UUI_Chat* Bubble = nullptr;
		// ID 1 marks the user's lines. Any other line is an answer, and one that has textures is
		// shown as pictures without its text.
		if (Line.ID == 1)
		{
			Bubble = AddQuestionBubble(Line.ID, FText::FromString(Line.InContent));
		}
		else if (Line.Textures.Num() == 0)
		{
			Bubble = AddAnswerTextBubble(Line.ID, FText::FromString(Line.InContent));
		}
		else
		{
			Bubble = AddAnswerImagesBubble(Line.ID, Line.Textures);
		}
		if (Bubble)
		{
			// Stored lines are finished, so nothing in them may look as if it were waiting.
			Bubble->SetProgressVisibility(ESlateVisibility::Collapsed);
		}
	}
}

void UUI_ChatListCommon::OnSend()
{
	IZARUChatScreen* ChatScreen = FindChatScreen();
	if (!ChatScreen || !ChatScreen->IsReadyToSend())
	{
		// Leaves before the input is cleared, so what was typed during a running request is kept.
		return;
	}
	const FText Question = TextInput->GetText();
	if (IsSendableText(Question.ToString()))
	{
		if (AddQuestionBubble(1, Question))
		{
			// Stored before SendChat on purpose: when the screen builds the context it expects the
			// question as the slot's last line and takes it out again.
			AddChatSaveData(1, Question);
		}
		ChatScreen->SendChat(1, CommandType->GetSelectedOption(), Question);
	}
	// Reached for refused text as well, so a lone space is wiped from the input.
	TextInput->SetText(FText::GetEmpty());
}

void UUI_ChatListCommon::OnTextCommitted(const FText& InText, ETextCommit::Type CommitMethod)
{
	if (!InText.IsEmpty())
	{
		OnSend();
	}
}

void UUI_ChatListCommon::OnStopButton()
{
	if (IZARUChatScreen* ChatScreen = FindChatScreen())
	{
		ChatScreen->CancelTask();
	}
}

void UUI_ChatListCommon::OnStartSpeak()
{
	if (IZARUChatScreen* ChatScreen = FindChatScreen())
	{
		BindSpeechRecognition(ChatScreen);
		ChatScreen->StartSpeechRecognition();
	}
}

void UUI_ChatListCommon::OnEndSpeak()
{
	if (IZARUChatScreen* ChatScreen = FindChatScreen())
	{
		ChatScreen->EndSpeechRecognition();
	}
	OnSend();
}

void UUI_ChatListCommon::UpdateInputText(FString InText)
{
	// Replaces the whole input, so each recognition result must carry the full text so far.
	TextInput->SetText(FText::FromString(InText));
}

void UUI_ChatList::NativeConstruct()
{
	Super::NativeConstruct();
	ChatFunctions->SetVisibility(ESlateVisibility::Collapsed);
}

void UUI_ChatList::ToggleChatFunctions()
{
	// Decides by what is visible now and keeps no flag that could drift from the panel.
	ChatFunctions->SetVisibility(ChatFunctions->IsVisible() ? ESlateVisibility::Collapsed : ESlateVisibility::Visible);
}

void UUI_ChatList::OnChatFunctionsClicked()
{
	ToggleChatFunctions();
}

void UUI_MobileChatList::NativeConstruct()
{
	MoreButton->OnClicked.AddDynamic(this, &UUI_MobileChatList::OnMoreClicked);
	ChatFunctions->SetVisibility(ESlateVisibility::Collapsed);
}

void UUI_MobileChatList::OnMoreClicked()
{
	ToggleChatFunctions();
}

IMPLEMENT_VESK_CLASS(UUI_ChatListCommon, "/Script/ZARU")
{
	VESK_CONFIG("Engine");
	VESK_BIND_WIDGET(CommandType);
	VESK_BIND_WIDGET(TextInput);
	VESK_BIND_WIDGET(GenerateButton);
	VESK_BIND_WIDGET(SendButton);
	VESK_BIND_WIDGET(VoiceButton);
	VESK_BIND_WIDGET(ListBox);
	VESK_PROPERTY(ChatRightClass);
	VESK_PROPERTY(ChatLeftClass);
	// Dynamic delegates call their handlers by name through reflection, so a handler given to
	// AddDynamic has to be listed here.
	VESK_FUNCTION(OnSend);
	VESK_FUNCTION(OnTextCommitted);
	VESK_FUNCTION(OnStopButton);
	VESK_FUNCTION(OnStartSpeak);
	VESK_FUNCTION(OnEndSpeak);
	VESK_FUNCTION(UpdateInputText);
}

IMPLEMENT_VESK_CLASS(UUI_ChatList, "/Script/ZARU")
{
	VESK_CONFIG("Engine");
	VESK_PROPERTY(MoreButton);
	// May be null; the chat screen tests it before hooking its click.
	VESK_PROPERTY(MinimizeButton);
	VESK_BIND_WIDGET(ChatFunctions);
	VESK_FUNCTION(OnChatFunctionsClicked);
}

IMPLEMENT_VESK_CLASS(UUI_PCChatList, "/Script/ZARU")
{
	VESK_CONFIG("Engine");
}

IMPLEMENT_VESK_CLASS(UUI_MobileChatList, "/Script/ZARU")
{
	VESK_CONFIG("Engine");
	VESK_PROPERTY(TextTopic);
	VESK_FUNCTION(OnMoreClicked);
}

IMPLEMENT_VESK_CLASS(UUI_MiniChatList, "/Script/ZARU")
{
	VESK_CONFIG("Engine");
	// Tested for null by the chat screen in the same way.
	VESK_PROPERTY(MaximizeButton);
}
