/*
 * Runs the chat screen: it links to the chat server, sends questions, shows and speaks the
 * answers, and switches the panels around them. One request runs at a time: SendChat clears
 * bReadyToSend, and a final response, a time-out or a lost link sets it again. Streamed pieces
 * fill the bubble in CurrentAnswer while AnswerStream holds the same text for speech, and the two
 * have to stay equal. RequestSlotName remembers which conversation asked. The tick watches for
 * silence and for a vanished link, which is then retried with growing pauses.
 */
#include "UI/Chat/UI_ChatMain.h"

#include "Blueprint/UserWidget.h"
#include "Channel/VeskChannel.h"
#include "Connetion/VeskConnetion.h"
#include "Manage/VeskNetManage.h"
#include "Character/MetaHumanCharacter.h"
#include "Components/Button.h"
#include "Components/CheckBox.h"
#include "Engine/Engine.h"
#include "Engine/GameViewportClient.h"
#include "Engine/Texture2D.h"
#include "Engine/World.h"
#include "Game/ZARUGameInstance.h"
#include "Game/ZARUGameStateBase.h"
#include "HTTP/VeskChatGPTHttp.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"
#include "MirevoCommon.h"
#include "Remote/RemoteMessages.h"
#include "HAL/PlatformTime.h"
#include "Settings/ZARUSettings.h"
#include "Table/TableManage.h"
#include "UI/History/UI_ChatHistoryList.h"
#include "UI/Chat/UI_Chat.h"
#include "UI/Chat/UI_ChatList.h"
#include "UI/Chat/ZARUChatKinds.h"
#include "UI/Settings/UI_SettingsPanels.h"
#include "VeskAudioToLipsyncSubsystem.h"
#include "VeskChatGPTJson.h"
#include "VeskThreadManage.h"
#include "ZARU.h"

namespace
{
	AZARUGameStateBase* GetZARUGameState(const UWidget* Widget)
	{
		UWorld* World = Widget->GetWorld();
		return World ? Cast<AZARUGameStateBase>(World->GetGameState()) : nullptr;
	}

}

FString UUI_ChatMain::GetLostServiceText()
{
	FString Contact;
	// Contact stays empty when the key is missing, and the message then ends after its first part.
	GConfig->GetString(TEXT("/Script/ZARU.UI_ChatMain"), TEXT("AdministratorContact"), Contact, FPaths::ProjectConfigDir() + TEXT("DefaultGame.ini"));
	Contact.TrimStartAndEndInline();
	const FString Lead = TEXT("Unknown error may cause the server to lose the link to OpenAI. Please contact the administrator");
	return Contact.IsEmpty() ? Lead + TEXT(".") : Lead + TEXT(", administrator QQ: ") + Contact + TEXT(".");
}

void UUI_ChatMain::NativeConstruct()
{
	Super::NativeConstruct();
	if (NetLoading)
	{
		NetLoading->SetVisibility(ESlateVisibility::Visible);
	}

	SessionManage = MakeShared<FMirevoSessionManage>();
	SessionManage->Init(GetWorld());
	SessionManage->OnAlibabaCloudValidation.BindUObject(this, &UUI_ChatMain::OnValidationAlibabaCloud);

	// Needs the session manager made above: the spawned character is handed to it, and without a
	// manager that step is skipped.
	SpawnCharacter(0);

	if (UZARUGameInstance* Instance = ZARUGameInstance.Get())
	{
		FVeskAddrKey Addr = Instance->GetLinkRecord().GateAddress;
		// This only starts the link; LinkServerInfo hears how it went.
		LinkChatServer(Addr);
	}

	GetZARUSettings()->LoadSettings();

	FVeskChatGPTHttpDelegates Delegates;
	Delegates.OnComplete.BindUObject(this, &UUI_ChatMain::OnImageDownloaded);
	Delegates.OnProgress.BindLambda([](FHttpRequestPtr, int32, int32) {});
	ImageAnswers.Init(this, FVeskChatGPTHttp::CreateHttpObject(MoveTemp(Delegates)));

	// A layout may lack some of these panels, so each is tested before it is hidden.
	for (UWidget* Panel : {static_cast<UWidget*>(VirtualAvatarSetting), static_cast<UWidget*>(MoreSettings), static_cast<UWidget*>(MiniChatList)})
	{
		if (Panel)
		{
			Panel->SetVisibility(ESlateVisibility::Collapsed);
		}
	}

	if (ChatHistoryList && ChatHistoryList->CheckVirtualAvatar)
	{
		// AddUnique keeps a second construction of the widget from hooking the handler twice.
		ChatHistoryList->CheckVirtualAvatar->OnCheckStateChanged.AddUniqueDynamic(this, &UUI_ChatMain::OnVirtualAvatarChecked);
	}
	if (ChatHistoryList && ChatHistoryList->CheckMoreSettings)
	{
		ChatHistoryList->CheckMoreSettings->OnCheckStateChanged.AddUniqueDynamic(this, &UUI_ChatMain::OnMoreSettingsChecked);
	}
	if (MoreSettings && MoreSettings->CheckLocalService)
	{
		MoreSettings->CheckLocalService->OnCheckStateChanged.AddUniqueDynamic(this, &UUI_ChatMain::OnLocalServiceChecked);
	}
	if (ChatList && ChatList->MinimizeButton)
	{
		ChatList->MinimizeButton->OnClicked.AddUniqueDynamic(this, &UUI_ChatMain::OnMinimizeClicked);
	}
	if (MiniChatList && MiniChatList->MaximizeButton)
	{
		MiniChatList->MaximizeButton->OnClicked.AddUniqueDynamic(this, &UUI_ChatMain::OnMaximizeClicked);
	}
}

void UUI_ChatMain::NativeDestruct()
{
	// Counterpart of the load in NativeConstruct: changes made while the screen was up reach the
	// file here.
	GetZARUSettings()->SaveSettings();
	if (GEngine)
	{
		if (UVeskAudioToLipsyncSubsystem* Lipsync = GEngine->GetEngineSubsystem<UVeskAudioToLipsyncSubsystem>())
		{
			// Not the blocking renewal: its flush would hold the game thread and
			// every other request in flight for as long as the limits allow.
			Lipsync->RegenerationTokenInBackground();
		}
	}
	if (SessionManage)
	{
		SessionManage->Close();
		// A server whose link never joined hears no close: it is ended here,
		// and one that already ended is reaped.
		SessionManage->ReleaseServer();
	}
	AMetaHumanCharacter::StopAudio();
	Super::NativeDestruct();
}

void UUI_ChatMain::NativeTick(const FGeometry& MyGeometry, float InDeltaTime)
{
	Super::NativeTick(MyGeometry, InDeltaTime);
	if (SessionManage)
	{
		SessionManage->Tick(InDeltaTime);
	}
	// The flag says what was last known, the call what is true now. They differ when the link went
	// away without a message to this screen.
	if (bChatLinkJoined && !IsChatLinkJoined())
	{
		OnChatLinkLost();
	}
	if (!bReadyToSend)
	{
		// Measured on the clock, not in frames: a slow frame rate must not stretch the wait.
		const UZARUSettings* Settings = GetZARUSettings();
		// LastAnswerTime moves with every chat message, so the limit is on silence and not on the
		// whole answer. With 30 s, an answer that takes two minutes but sends a piece every 5 s is
		// not cut off. Settings below 1 s count as 1 s.
		if (FPlatformTime::Seconds() - LastAnswerTime >= FMath::Max(1.0f, Settings ? Settings->AnswerWaitSeconds : 30.0f))
		{
			OnAnswerTimedOut();
		}
	}
}

void UUI_ChatMain::OnAnswerTimedOut()
{
	const UZARUSettings* Settings = GetZARUSettings();
	const int32 Seconds = FMath::RoundToInt(FMath::Max(1.0f, Settings ? Settings->AnswerWaitSeconds : 30.0f));
	UE_LOG(ZARULog, Warning, TEXT("No piece of the answer for %d s: the request is ended"), Seconds);
	// The server is told first; EndRequest then still needs CurrentAnswer to write the notice into
	// the bubble, so the reset comes last.
	CancelTask();
	EndRequest(FText::FromString(FString::Printf(TEXT("No answer came from the chat server for %d seconds; the request was ended."), Seconds)));
	// A late answer has no bubble to fill.
	CurrentAnswer.Reset();
}

// Any part of this chain can be missing while a link is being replaced, and that counts as not
// joined.
bool UUI_ChatMain::IsChatLinkJoined() const
{
	const UZARUGameInstance* Instance = ZARUGameInstance.Get();
	const FVeskNetManage* Manage = Instance ? Instance->GetNetManage() : nullptr;
	return Manage && Manage->MainConnetion && Manage->MainConnetion->LinkType == EVeskConnetionLinkType::LINK_JOIN && Manage->GetController();
}

void UUI_ChatMain::OnChatLinkLost()
{
	// Cleared first, or the next tick would report the same loss again.
	bChatLinkJoined = false;
	EndRequest(NSLOCTEXT("UUI_ChatMain", "LinkLost", "The link to the chat server was lost."));
	ScheduleRelink();
}

void UUI_ChatMain::ScheduleRelink()
{
	// One timer at a time: several reports of a loss must not start parallel retries.
	if (bRelinkScheduled)
	{
		return;
	}
	bRelinkScheduled = true;
	FVeskTimerManage& Timers = FVeskThreadManage::Get()->GetTimerManage();
	// After a link that had joined, the pauses run 1 s, 2 s, 4 s and so on, up to
	// MaxRelinkBackOff.
	Timers.PendingDuration = RelinkBackOff;
	// The weak lambda does not run once the widget is gone, so the captured pointer is not used
	// after that.
	Timers.AddTimer(FVeskThreadDelegate::CreateWeakLambda(this, [this] {
		// Has to be cleared before the ScheduleRelink at the end, which would otherwise return at
		// once and stop the retries.
		bRelinkScheduled = false;
		UZARUGameInstance* Instance = ZARUGameInstance.Get();
		if (!Instance || IsChatLinkJoined())
		{
			return;
		}
		// A link still trying (or closed) is replaced: a new one says Hello at once.
		if (Instance->GetNetManage())
		{
			Instance->CloseNetManage();
			Instance->DestroyNetManage();
		}
		UE_LOG(ZARULog, Display, TEXT("Linking the chat server again (next try in %.0f s)"), FMath::Min(RelinkBackOff * 2.0f, MaxRelinkBackOff));
		FVeskAddrKey Addr = Instance->GetLinkRecord().GateAddress;
		LinkChatServer(Addr);
		RelinkBackOff = FMath::Min(RelinkBackOff * 2.0f, MaxRelinkBackOff);
		// Armed without waiting for the result. If the link has joined by then, the timer finds
		// that out and the chain ends.
		ScheduleRelink();
	}));
}

void UUI_ChatMain::EndRequest(const FText& Text)
{
	// Shown even with no request open; everything after the next test applies to an open request,
	// so a loss while idle writes no line into a conversation.
	ShowMessage(Text);
	if (bReadyToSend)
	{
		return;
	}
	bReadyToSend = true;
	SetHistoryListEnabled(true);
	if (UUI_Chat* Bubble = CurrentAnswer.Get())
	{
		UUI_Chat::HideThrobber(Bubble);
		SetBubbleText(Bubble, Text);
	}
	// Goes to the slot that asked, which need not be the current one, and is written even if the
	// bubble no longer exists.
	StoreAnswerLine(RequestSlotName, Text.ToString());
}

void UUI_ChatMain::SpawnCharacter(int32 ID)
{
	const FMetaHumanCharacterTable* Row = FTableManage::Get()->GetMetaHumanCharacterTable(FName(TEXT("DR_MetaHuman")), ID);
	UWorld* World = GetWorld();
	if (!Row || !World)
	{
		return;
	}
	UClass* Class = Row->HumanCharacter.Get();
	// The class comes from table data, so it is checked before anything is spawned from it.
	if (!Class || !Class->IsChildOf(AMetaHumanCharacter::StaticClass()))
	{
		return;
	}
	FActorSpawnParameters Params;
	// Spawns even where something blocks the spawn point.
	Params.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
	AMetaHumanCharacter* Character = Cast<AMetaHumanCharacter>(World->SpawnActor(Class, &SpawnPoint, Params));
	if (Character)
	{
		Character->SetCharacterID(ID);
		if (SessionManage)
		{
			SessionManage->SetCharacter(Character);
		}
	}
}

void UUI_ChatMain::LinkServerInfo(uint8 InType, const FString& InMsg)
{
	Super::LinkServerInfo(InType, InMsg);
	UZARUGameInstance* Instance = ZARUGameInstance.Get();
	// A time-out is treated as a loss if the link had joined or a question is waiting; otherwise
	// there is nothing to end.
	if (InType == TIME_OUT && (bChatLinkJoined || !bReadyToSend))
	{
		OnChatLinkLost();
		return;
	}
	if (InType == HAND_SHAKE_SUCCESS && Instance)
	{
		bChatLinkJoined = true;
		// A joined link starts the retry pauses from the shortest again.
		RelinkBackOff = 1.0f;
		const FServerUserData& User = Instance->GetUserData();
		// Sent after each handshake, so a relink identifies the user again.
		SendToRemote(ZARURemote::WriteUserVerification(GetRemoteChannelID(), User.UserID, User.CRC));
	}
}

// Returns true only when the request went out. Until then no member that tracks the request is
// changed, so a refusal needs no undoing.
bool UUI_ChatMain::SendChat(int32 ChatterNumber, const FString& CommandText, const FText& Question)
{
	if (!bReadyToSend)
	{
		return false;
	}
	const FString Text = Question.ToString();
	if (Text.IsEmpty() || Text == TEXT(" "))
	{
		return false;
	}
	const UZARUSettings* Settings = GetZARUSettings();
	AZARUGameStateBase* GameState = GetZARUGameState(this);
	uint8 Mode = ZARUChat::Mode_Completion;
	// Stays false for commands not handled below, which go out with an empty body and no waiting
	// bubble.
	bool bAnswerBubble = false;
	FString Body;
	if (ImageAnswers.CanDownload())
	{
		if (CommandText.Equals(TEXT("/Chat:"), ESearchCase::IgnoreCase))
		{
			FChatGPTCompletionParam Param;
			Param.Prompt = Text;
			Param.Mode = Settings->Mode;
			Param.bStream = true;
			CompletionParamToJson(Param, Body);
			bAnswerBubble = true;
		}
		else if (CommandText.Equals(TEXT("/Chat Context:"), ESearchCase::IgnoreCase))
		{
			FChatGPTCompletionContextParam Param;
			Param.Mode = EVeskGPTMode::GPT_3_5_TURBO;
			Param.bStream = true;
			// The context command alone changes the mode; the others keep the plain completion
			// mode set above.
			Mode = ZARUChat::Mode_ChatCompletion;
			if (GameState)
			{
				GameState->BuildContextMessages(Param.Messages);
			}
			// The list stored the question as the slot's last line before
			// asking; it goes out once, as the new user message.
			if (Param.Messages.Num() > 0 && Param.Messages.Last().Role == EChatGPTRole::USER && Param.Messages.Last().Conent == Text)
			{
				Param.Messages.Pop();
			}
			ContextParamToJson(Text, Param, Body);
			bAnswerBubble = true;
		}
		else if (CommandText.Equals(TEXT("/Image:"), ESearchCase::IgnoreCase))
		{
			FChatGPTImageGenerationParam Param;
			Param.Prompt = Text;
			Param.ImageNumber = ZARUChat::ImagesPerQuestion;
			Param.ImageSizeType = Settings->GPTImageSizeType;
			Param.ImageEncoding = EVeskChatGPTImageEncoding::IMG_BASE64;
			ImageGenerationParamToJson(Param, Body);
			bAnswerBubble = true;
		}
	}

	// The link is tested first, so nothing is written to a link that has not joined.
	if (!IsChatLinkJoined() || !SendToRemote(ZARURemote::WriteChatRequest(GetRemoteChannelID(), ChatterNumber, Mode, MirevoCommon::GetCommandType(CommandText), Body)))
	{
		// No answer can come: the screen stays ready and no bubble waits.
		ShowMessage(NSLOCTEXT("UUI_ChatMain", "NotLinked", "Not linked to the chat server, the question was not sent."));
		return false;
	}

	if (bAnswerBubble && ChatList)
	{
		CurrentAnswer = ChatList->AddAnswerBubble(ZARUChat::Line_Answer);
		// Emptied before FollowBubble, which tells the stream whether anything has been spoken
		// yet.
		SpokenContents.Empty();
		FollowBubble(CurrentAnswer.Get());
	}
	// Kept because the answer may arrive when another slot is current.
	RequestSlotName = GameState ? GameState->CurrentSlotName : FString();
	if (ChatHistoryList)
	{
		SetHistoryListEnabled(false);
	}
	bReadyToSend = false;
	// Starts the silence clock; an old time left here could end the new request at the next tick.
	LastAnswerTime = FPlatformTime::Seconds();
	return true;
}

void UUI_ChatMain::CancelTask()
{
	// Only asks: the request stays open here, and the server's reply arrives as
	// VP_CancelTaskResponses.
	SendToRemote(ZARURemote::WriteCancelTask(GetRemoteChannelID()));
}

void UUI_ChatMain::StartSpeechRecognition()
{
	if (SessionManage)
	{
		SessionManage->StartSpeechRecognition();
	}
}

void UUI_ChatMain::EndSpeechRecognition()
{
	if (SessionManage)
	{
		SessionManage->EndSpeechRecognition();
	}
}

void UUI_ChatMain::OnNetMessage(uint32 ProtocolNumber, FVeskChannel* Channel)
{
	Super::OnNetMessage(ProtocolNumber, Channel);
	if (ProtocolNumber == VP_Close)
	{
		// The chat server closed the link: nothing more comes on it.
		if (UZARUGameInstance* Instance = ZARUGameInstance.Get())
		{
			Instance->CloseNetManage();
			Instance->DestroyNetManage();
		}
		// A link that had not joined has no loss to report.
		if (bChatLinkJoined)
		{
			OnChatLinkLost();
		}
		return;
	}
	// Sorts out foreign messages before anything is received from the channel, so they neither use
	// up its data nor reset the silence clock.
	switch (ProtocolNumber)
	{
	case ZARURemote::VP_ChatStreamResponses:
	case ZARURemote::VP_ChatResponses:
	case ZARURemote::VP_MessageResponses:
	case ZARURemote::VP_AlibabaCloudTokenResponses:
	case ZARURemote::VP_ForceCloseResponses:
	case ZARURemote::VP_CancelTaskResponses:
	case ZARURemote::VP_RequestStateResponses:
		break;
	default:
		return;
	}
	// The chat server is still at work on the request.
	LastAnswerTime = FPlatformTime::Seconds();
	TArray<uint8> Message;
	// Without a channel the readers below get an empty message.
	if (Channel)
	{
		Channel->Receive(Message);
	}
	switch (ProtocolNumber)
	{
	case ZARURemote::VP_ChatStreamResponses:
	{
		const ZARURemote::FChatStreamResponse Piece = ZARURemote::ReadChatStreamResponse(Message);
		UUI_Chat* Bubble = CurrentAnswer.Get();
		// Pieces of other commands, and pieces that come after the bubble was let go, are dropped
		// and not spoken either.
		if ((Piece.Command != EZARUCommand::ZARU_CHAT && Piece.Command != EZARUCommand::ZARU_CHATCONTEXT) || !Bubble)
		{
			return;
		}
		UUI_Chat::HideThrobber(Bubble);
		// Has to run before the piece is added to either side, since equal lengths are the sign
		// that stream and bubble still match.
		if (StreamBubble.Get() != Bubble || Bubble->GetContentLength() != AnswerStream.GetText().Len())
		{
			// Its text was set elsewhere: the stream starts over from it.
			FollowBubble(Bubble);
		}
		// Only the piece is scanned for sentences and added to the bubble,
		// which shows the whole answer: a piece costs the same however long
		// the answer has grown.
		if (SessionManage)
		{
			SessionManage->SpeakPiece(Piece.Piece, AnswerStream, SpokenContents, false);
		}
		else
		{
			AnswerStream.Append(Piece.Piece);
		}
		// The bubble takes the same piece as the stream, which keeps their lengths equal for the
		// next check.
		Bubble->AppendContentText(Piece.Piece);
		if (ChatList)
		{
			ChatList->ScrollListToEnd();
		}
		return;
	}
	case ZARURemote::VP_ChatResponses:
		OnChatResponse(Message);
		return;
	// A notice from the server is stored and shown in the waiting bubble, but does not end the
	// request; bReadyToSend is left alone.
	case ZARURemote::VP_MessageResponses:
	{
		const FString Text = ZARURemote::ReadMessageResponse(Message);
		if (Text.IsEmpty())
		{
			return;
		}
		if (ChatList)
		{
			ChatList->AddChatSaveData(ZARUChat::Line_Answer, FText::FromString(Text));
		}
		if (UUI_Chat* Bubble = CurrentAnswer.Get())
		{
			SetBubbleText(Bubble, FText::FromString(Text));
		}
		return;
	}
	case ZARURemote::VP_AlibabaCloudTokenResponses:
	{
		const ZARURemote::FTokenResponse Keys = ZARURemote::ReadTokenResponse(Message);
		// Unusable keys are dropped, so they do not replace those the session manager already has.
		if (Keys.IsUsable() && SessionManage)
		{
			SessionManage->SetKeys(Keys.AppKey, Keys.Token, Keys.ExpireTime);
		}
		return;
	}
	// bChatLinkJoined is left set on purpose for the tick, which sees the link gone and lets
	// OnChatLinkLost end the request and plan a relink.
	case ZARURemote::VP_ForceCloseResponses:
		if (UZARUGameInstance* Instance = ZARUGameInstance.Get())
		{
			Instance->CloseNetManage();
			Instance->DestroyNetManage();
		}
		return;
	case ZARURemote::VP_CancelTaskResponses:
		// Any value but zero means that a task was cancelled.
		if (ZARURemote::ReadCancelTaskResponse(Message) != 0)
		{
			ShowMessage(NSLOCTEXT("UUI_ChatMain", "Cancelled", "Successfully cancelled the task."));
		}
		else
		{
			ShowMessage(NSLOCTEXT("UUI_ChatMain", "NothingToCancel", "There are no tasks in progress that are ready to be cancelled."));
		}
		return;
	case ZARURemote::VP_RequestStateResponses:
		switch (ZARURemote::ReadRequestStateResponse(Message))
		{
		case ZARUChat::State_InProgress:
			ShowMessage(NSLOCTEXT("UUI_ChatMain", "InProgress", "The request is in progress. Please wait..."));
			break;
		case ZARUChat::State_Error:
			ShowMessage(NSLOCTEXT("UUI_ChatMain", "StateError", "Error"));
			break;
		default:
			break;
		}
		return;
	default:
		return;
	}
}

// Ends the request whatever the outcome: failure, status 200 or an error status all come through
// here.
void UUI_ChatMain::OnChatResponse(TArray<uint8>& Message)
{
	const ZARURemote::FChatResponse Answer = ZARURemote::ReadChatResponse(Message);
	if (ChatHistoryList)
	{
		SetHistoryListEnabled(true);
	}
	// Set for pictures too, although their download is only about to start, so the next question
	// can already be asked meanwhile.
	bReadyToSend = true;
	const bool bText = Answer.Command == EZARUCommand::ZARU_CHAT || Answer.Command == EZARUCommand::ZARU_CHATCONTEXT;
	UUI_Chat* Bubble = CurrentAnswer.Get();

	if (!Answer.bSuccess)
	{
		// A failure without a text of its own gets the general error text, so the bubble is not
		// left blank.
		const FString Text = Answer.Content.IsEmpty() ? FString(ZARUChat::ErrorText) : Answer.Content;
		if (Bubble)
		{
			UUI_Chat::HideThrobber(Bubble);
			SetBubbleText(Bubble, FText::FromString(Text));
		}
		if (ChatList)
		{
			ChatList->AddChatSaveData(ZARUChat::Line_Answer, FText::FromString(Text));
		}
		return;
	}

	if (Answer.Status == 200)
	{
		if (bText)
		{
			if (ChatList)
			{
				ChatList->AddChatSaveData(ZARUChat::Line_Answer, FText::FromString(Answer.Content));
			}
			if (SessionManage)
			{
				// The complete answer normally repeats the streamed text: only its rest is new.
				const FString& Streamed = AnswerStream.GetText();
				if (Answer.Content.StartsWith(Streamed, ESearchCase::CaseSensitive))
				{
					// If "Hello wor" was streamed and the answer is "Hello world.", only "ld." is
					// passed on. The true marks the complete answer, where streamed pieces pass
					// false.
					SessionManage->SpeakPiece(Answer.Content.RightChop(Streamed.Len()), AnswerStream, SpokenContents, true);
				}
				else
				{
					// The answer does not begin with the streamed text, so there is no rest to cut
					// off and the whole is handed over.
					SessionManage->Speak(Answer.Content, SpokenContents, true);
				}
			}
			if (Bubble)
			{
				UUI_Chat::HideThrobber(Bubble);
				// Replaces the streamed text by the complete answer, which also makes up for
				// pieces that did not arrive.
				SetBubbleText(Bubble, FText::FromString(Answer.Content));
			}
			// From here on a late piece finds no bubble and is ignored.
			CurrentAnswer.Reset();
		}
		else if (Answer.Command == EZARUCommand::ZARU_IMAGEENGINE)
		{
			// CurrentAnswer is kept for the download and let go in OnImageAnswerFinished. The slot
			// name goes along because a new question can change RequestSlotName before the
			// pictures arrive.
			ImageAnswers.Start(Answer.Content, CurrentAnswer.Get(), RequestSlotName);
		}
		return;
	}

	// 400 and every other status the service answered with: an error, shown
	// in the bubble and kept in the slot.
	FString Text = Answer.Content;
	// An empty JSON array as the body of a 400 carries no reason, so a readable text takes its
	// place.
	if (Answer.Status == 400 && Text == TEXT("[]"))
	{
		Text = GetLostServiceText();
	}
	else if (Answer.Status != 400 && Text.IsEmpty())
	{
		Text = ZARUChat::ErrorText;
	}
	if (Bubble)
	{
		UUI_Chat::HideThrobber(Bubble);
		if (ChatList)
		{
			ChatList->AddChatSaveData(ZARUChat::Line_Answer, FText::FromString(Text));
		}
		SetBubbleText(Bubble, FText::FromString(Text));
	}
	else if (Answer.Status != 400 && ChatList)
	{
		ChatList->AddChatSaveData(ZARUChat::Line_Answer, FText::FromString(Text));
	}
}

void UUI_ChatMain::OnImageDownloaded(FHttpRequestPtr InRequest, FHttpResponsePtr InResponse, bool bConnectedSuccessfully)
{
	// The history list stays disabled while a later request runs.
	if (ChatHistoryList)
	{
		// bReadyToSend is false exactly while a request is open, so it serves as the enabled
		// state.
		SetHistoryListEnabled(bReadyToSend);
	}
	ImageAnswers.OnDownloaded(InRequest, InResponse, bConnectedSuccessfully);
}

void UUI_ChatMain::StoreAnswerLine(const FString& SlotName, const FString& Text)
{
	AZARUGameStateBase* GameState = GetZARUGameState(this);
	if (!GameState)
	{
		return;
	}
	// The name is empty if there was no game state when the question was sent; the current slot is
	// used then.
	GameState->AddChatDataToSlot(SlotName.IsEmpty() ? GameState->CurrentSlotName : SlotName, ZARUChat::Line_Answer, Text);
}

void UUI_ChatMain::StoreAnswerImages(const FString& SlotName, const TArray<UTexture2D*>& Textures)
{
	if (AZARUGameStateBase* GameState = GetZARUGameState(this))
	{
		GameState->SaveChatImagesToSlot(SlotName.IsEmpty() ? GameState->CurrentSlotName : SlotName, ZARUChat::Line_Answer, Textures);
	}
}

void UUI_ChatMain::ShowAnswerError(const FText& Text)
{
	if (ChatList)
	{
		// A bubble that only shows an error waits for nothing.
		UUI_Chat::HideThrobber(ChatList->AddAnswerTextBubble(ZARUChat::Line_Answer, Text));
	}
}

void UUI_ChatMain::OnImageAnswerFinished(UUI_Chat* Bubble)
{
	// By the time the pictures are done a newer question may have its own bubble here, and that
	// one must be kept.
	if (CurrentAnswer.Get() == Bubble)
	{
		CurrentAnswer.Reset();
	}
}

// The bubble must not be null. Use this for a bubble that may be streaming, and not SetContentText
// directly.
void UUI_ChatMain::SetBubbleText(UUI_Chat* Bubble, const FText& Text)
{
	Bubble->SetContentText(Text);
	if (Bubble == StreamBubble.Get())
	{
		// The length check on the next piece would miss a new text that happens to be as long as
		// the old one, so the stream is restarted here.
		FollowBubble(Bubble);
	}
}

void UUI_ChatMain::FollowBubble(UUI_Chat* Bubble)
{
	StreamBubble = Bubble;
	// A null bubble restarts the stream with an empty text.
	AnswerStream.Restart(Bubble ? Bubble->GetContentString() : FString(), SpokenContents.IsEmpty());
}

void UUI_ChatMain::SetHistoryListEnabled(bool bEnabled)
{
	if (ChatHistoryList)
	{
		ChatHistoryList->SetListEnabled(bEnabled);
	}
}

void UUI_ChatMain::OnValidationAlibabaCloud(uint8 InResult)
{
	// Any other result leaves the loading sign up.
	if (InResult == 1 && NetLoading)
	{
		NetLoading->SetVisibility(ESlateVisibility::Collapsed);
	}
}

void UUI_ChatMain::OnVirtualAvatarChecked(bool bIsChecked)
{
	if (bIsChecked)
	{
		if (ChatHistoryList && ChatHistoryList->CheckMoreSettings)
		{
			// Setting a check box from code does not raise its changed event, so the other panel
			// is collapsed by hand below. Together the two boxes behave like a pair of which at
			// most one is on.
			ChatHistoryList->CheckMoreSettings->SetIsChecked(false);
		}
		if (VirtualAvatarSetting)
		{
			VirtualAvatarSetting->SetVisibility(ESlateVisibility::Visible);
		}
		if (MoreSettings)
		{
			MoreSettings->SetVisibility(ESlateVisibility::Collapsed);
		}
	}
	else if (VirtualAvatarSetting)
	{
		VirtualAvatarSetting->SetVisibility(ESlateVisibility::Collapsed);
	}
}

void UUI_ChatMain::OnMoreSettingsChecked(bool bIsChecked)
{
	if (bIsChecked)
	{
		if (ChatHistoryList && ChatHistoryList->CheckVirtualAvatar)
		{
			// Mirror of OnVirtualAvatarChecked: the other box is cleared silently and its panel
			// hidden here.
			ChatHistoryList->CheckVirtualAvatar->SetIsChecked(false);
		}
		if (MoreSettings)
		{
			MoreSettings->SetVisibility(ESlateVisibility::Visible);
		}
		if (VirtualAvatarSetting)
		{
			VirtualAvatarSetting->SetVisibility(ESlateVisibility::Collapsed);
		}
	}
	else if (MoreSettings)
	{
		MoreSettings->SetVisibility(ESlateVisibility::Collapsed);
	}
}

void UUI_ChatMain::OnLocalServiceChecked(bool bIsChecked)
{
	UClass* FormClass = LocalServiceCommonClass.Get();
	// Unchecking does nothing: a form already on screen is not removed here.
	if (!bIsChecked || !FormClass || !FormClass->IsChildOf(UUI_LocalServiceCommon::StaticClass()))
	{
		return;
	}
	if (UUserWidget* Form = VeskCreateWidget(GetWorld(), FormClass, NAME_None, UUI_LocalServiceCommon::StaticClass()))
	{
		Form->AddToViewport(0);
	}
}

void UUI_ChatMain::OnMinimizeClicked()
{
	if (ChatList)
	{
		ChatList->SetVisibility(ESlateVisibility::Collapsed);
	}
	if (ChatHistoryList)
	{
		ChatHistoryList->SetVisibility(ESlateVisibility::Collapsed);
	}
	if (MiniChatList)
	{
		MiniChatList->SetVisibility(ESlateVisibility::Visible);
	}
	if (VirtualAvatar)
	{
		FVector2D Viewport(0, 0);
		if (GEngine && GEngine->GameViewport)
		{
			GEngine->GameViewport->GetViewportSize(Viewport);
		}
		const FVector2D Desired = VirtualAvatar->GetDesiredSize();
		// A view without a size stays where it is on that axis.
		VirtualAvatar->SetRenderTranslation(FVector2D(Desired.X > 0 ? Viewport.X / Desired.X : 0.0, Desired.Y > 0 ? Viewport.Y / Desired.Y : 0.0));
	}
}

void UUI_ChatMain::OnMaximizeClicked()
{
	if (ChatList)
	{
		ChatList->SetVisibility(ESlateVisibility::Visible);
	}
	if (ChatHistoryList)
	{
		ChatHistoryList->SetVisibility(ESlateVisibility::Visible);
	}
	if (MiniChatList)
	{
		MiniChatList->SetVisibility(ESlateVisibility::Collapsed);
	}
	if (VirtualAvatar)
	{
		// A fixed offset, not the position the avatar had before it was minimised.
		VirtualAvatar->SetRenderTranslation(FVector2D(800.0, 0.0));
	}
}

IMPLEMENT_VESK_CLASS(UUI_ChatMain, "/Script/ZARU")
{
	VESK_CONFIG("Engine");
	// These widgets may be missing from a layout, which is why the code above tests them before
	// use.
	VESK_PROPERTY(NetLoading);
	VESK_PROPERTY(ChatList);
	VESK_PROPERTY(ChatHistoryList);
	VESK_PROPERTY(VirtualAvatarSetting);
	VESK_PROPERTY(MoreSettings);
	VESK_PROPERTY(VirtualAvatar);
	VESK_PROPERTY(MiniChatList);
	VESK_PROPERTY(LocalServiceCommonClass);
	VESK_PROPERTY(SpawnPoint);
	VESK_PROPERTY(ImageAnswers);
	VESK_FUNCTION(OnValidationAlibabaCloud);
	// The handlers hooked with AddUniqueDynamic are found by name, so they have to be listed here.
	VESK_FUNCTION(OnVirtualAvatarChecked);
	VESK_FUNCTION(OnMoreSettingsChecked);
	VESK_FUNCTION(OnLocalServiceChecked);
	VESK_FUNCTION(OnMinimizeClicked);
	VESK_FUNCTION(OnMaximizeClicked);
}

IMPLEMENT_VESK_CLASS(UUI_PCChatMain, "/Script/ZARU")
{
	VESK_CONFIG("Engine");
}

IMPLEMENT_VESK_CLASS(UUI_MobileChatMain, "/Script/ZARU")
{
	VESK_CONFIG("Engine");
}
