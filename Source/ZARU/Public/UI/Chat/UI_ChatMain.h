#pragma once

#include "CoreMinimal.h"
#include "UI/Login/UI_MainBase.h"
#include "UI/Chat/ZARUChatImageAnswers.h"
#include "UI/Chat/ZARUChatScreen.h"
#include "Session/MirevoSessionManage.h"
#include "Templates/SubclassOf.h"
#include "Interfaces/IHttpRequest.h"
#include "Interfaces/IHttpResponse.h"

class FVeskChatGPTHttp;
class UTexture2D;
class UUI_Chat;
class UUI_ChatList;
class UUI_ChatHistoryList;
class UUI_LocalServiceCommon;
class UUI_MiniChatList;
class UUI_MoreSettings;
class UUI_VirtualAvatar;
class UUI_VirtualAvatarSetting;

// The hall's screen: it links to the chat server, owns the session manager
// (local server, speech), spawns the character, turns questions from its
// chat lists into chat requests, shows the answers and switches its panels.
UCLASS()
class UUI_ChatMain : public UUI_MainBase, public IZARUChatScreen, private IZARUChatImageHost
{
	GENERATED_BODY()
	VESK_CLASS(UUI_ChatMain, UUI_MainBase)

public:
	virtual void OnNetMessage(uint32 ProtocolNumber, FVeskChannel* Channel) override;
	virtual void LinkServerInfo(uint8 InType, const FString& InMsg) override;

	// IZARUChatScreen
	virtual bool IsReadyToSend() const override { return bReadyToSend; }
	// False when nothing went to the chat server; the screen then stays ready.
	virtual bool SendChat(int32 ChatterNumber, const FString& CommandText, const FText& Question) override;
	virtual void CancelTask() override;
	virtual void StartSpeechRecognition() override;
	virtual void EndSpeechRecognition() override;
	virtual TSharedPtr<FLocalSessionManage> GetChatSessionManage() const override { return SessionManage; }

	TSharedPtr<FMirevoSessionManage> GetSessionManage() const { return SessionManage; }
	void SpawnCharacter(int32 ID);

	UFUNCTION() void OnValidationAlibabaCloud(uint8 InResult);
	UFUNCTION() void OnVirtualAvatarChecked(bool bIsChecked);
	UFUNCTION() void OnMoreSettingsChecked(bool bIsChecked);
	UFUNCTION() void OnLocalServiceChecked(bool bIsChecked);
	UFUNCTION() void OnMinimizeClicked();
	UFUNCTION() void OnMaximizeClicked();

	// One finished picture download of an image answer.
	void OnImageDownloaded(FHttpRequestPtr InRequest, FHttpResponsePtr InResponse, bool bConnectedSuccessfully);

	// The text of a status-400 answer whose content is "[]": the contact is
	// AdministratorContact of [/Script/ZARU.UI_ChatMain] in Config/DefaultGame.ini;
	// without one the sentence ends at "administrator".
	static FString GetLostServiceText();

	UPROPERTY() UUI_Base* NetLoading = nullptr;
	UPROPERTY() UUI_ChatList* ChatList = nullptr;
	UPROPERTY() UUI_ChatHistoryList* ChatHistoryList = nullptr;
	UPROPERTY() UUI_VirtualAvatarSetting* VirtualAvatarSetting = nullptr;
	UPROPERTY() UUI_MoreSettings* MoreSettings = nullptr;
	UPROPERTY() UUI_VirtualAvatar* VirtualAvatar = nullptr;
	UPROPERTY() UUI_MiniChatList* MiniChatList = nullptr;
	UPROPERTY(EditDefaultsOnly) TSubclassOf<UUI_LocalServiceCommon> LocalServiceCommonClass;
	// Where the character is spawned; the widget Blueprint's defaults may place it.
	UPROPERTY(EditAnywhere) FTransform SpawnPoint;

	// The answer bubble of the request in progress.
	TWeakObjectPtr<UUI_Chat> CurrentAnswer;
	TArray<FDialogueContent> SpokenContents;
	// The text streamed into StreamBubble and its sentences, one piece at a time.
	FMirevoSentenceStream AnswerStream;
	TWeakObjectPtr<UUI_Chat> StreamBubble;
	TSharedPtr<FMirevoSessionManage> SessionManage;
	bool bReadyToSend = true;

	// The image answers whose pictures are downloading.
	UPROPERTY() FZARUChatImageAnswers ImageAnswers;
	// The slot the running request's question was stored in.
	FString RequestSlotName;
	// The chat link has joined and has not been seen lost since.
	bool bChatLinkJoined = false;
	// When the running request last heard from the chat server (platform clock).
	double LastAnswerTime = 0.0;
	// Seconds before the next try to link the chat server again after a lost link;
	// doubles with every try up to MaxRelinkBackOff, back to 1 once linked.
	float RelinkBackOff = 1.0f;
	bool bRelinkScheduled = false;
	static constexpr float MaxRelinkBackOff = 30.0f;

	// The remote link has completed its handshake and is still open.
	bool IsChatLinkJoined() const;

protected:
	virtual void NativeConstruct() override;
	virtual void NativeDestruct() override;
	virtual void NativeTick(const FGeometry& MyGeometry, float InDeltaTime) override;

private:
	void OnChatResponse(TArray<uint8>& Message);
	// IZARUChatImageHost
	virtual void StoreAnswerLine(const FString& SlotName, const FString& Text) override;
	virtual void StoreAnswerImages(const FString& SlotName, const TArray<UTexture2D*>& Textures) override;
	virtual void ShowAnswerError(const FText& Text) override;
	virtual void SetAnswerText(UUI_Chat* Bubble, const FText& Text) override { SetBubbleText(Bubble, Text); }
	virtual void OnImageAnswerFinished(UUI_Chat* Bubble) override;
	// A request in flight on a link that went away gets no answer: the
	// screen ends it itself, says why and is ready again.
	void OnChatLinkLost();
	// No piece of the answer came for the wait the settings give: the request
	// ends with a message, the chat server is asked to cancel it.
	void OnAnswerTimedOut();
	// Ends the running request with Text in its bubble and slot; the screen is ready again.
	void EndRequest(const FText& Text);
	// Links the chat server named at login again after the back-off, until a link joins.
	void ScheduleRelink();
	void SetHistoryListEnabled(bool bEnabled);
	// Sets a bubble's text; the answer stream follows its bubble's new text.
	void SetBubbleText(UUI_Chat* Bubble, const FText& Text);
	// The stream follows Bubble from its current text on.
	void FollowBubble(UUI_Chat* Bubble);
};

UCLASS()
class UUI_PCChatMain : public UUI_ChatMain
{
	GENERATED_BODY()
	VESK_CLASS(UUI_PCChatMain, UUI_ChatMain)
};

UCLASS()
class UUI_MobileChatMain : public UUI_ChatMain
{
	GENERATED_BODY()
	VESK_CLASS(UUI_MobileChatMain, UUI_ChatMain)
};
