/*
 * Turns the image addresses of a chat answer into textures shown in the answer's bubble and stored
 * under its slot name. Start opens one entry in Answers and maps each started download to it in
 * Downloads; OnDownloaded traces a response back through that map. Both count finished downloads,
 * and when the count reaches Expected, Finish removes the entry and hands the pictures to the
 * host. Init has to run before Start, which calls Host unchecked.
 */
#include "UI/Chat/ZARUChatImageAnswers.h"

#include "Engine/Texture2D.h"
#include "HTTP/VeskChatGPTHttp.h"
#include "UI/Chat/UI_Chat.h"
#include "UI/Chat/ZARUChatKinds.h"
#include "VeskChatGPTHandleImageLibrary.h"
#include "VeskChatGPTJson.h"

IMPLEMENT_VESK_STRUCT(FZARUChatImageAnswers, "/Script/ZARU")
{
	// Holds the textures of unfinished answers, from their arrival until Finish has passed them to
	// the host.
	VESK_PROPERTY(PendingTextures);
}

namespace
{
	// A null request gives an invalid ID. Start records valid IDs only, so such a request matches
	// no download.
	FGuid ReadRequestID(const FHttpRequestPtr& Request)
	{
		FGuid ID;
		if (Request.IsValid())
		{
			FGuid::Parse(Request->GetHeader(TEXT("RequestID")), ID);
		}
		return ID;
	}
}

void FZARUChatImageAnswers::Init(IZARUChatImageHost* InHost, TSharedPtr<FVeskChatGPTHttp> InHttp)
{
	Host = InHost;
	Http = MoveTemp(InHttp);
}

void FZARUChatImageAnswers::Start(const FString& Content, UUI_Chat* Bubble, const FString& SlotName)
{
	FChatImageURL Images;
	ParseChatImageURL(Content, Images);
	if (Images.URL.IsEmpty())
	{
		// Nothing will arrive for this bubble.
		UUI_Chat::HideThrobber(Bubble);
		Host->OnImageAnswerFinished(Bubble);
		return;
	}
	// The number ties the downloads to their answer, so several answers can be in progress at
	// once.
	const int32 AnswerID = NextAnswerID++;
	FAnswer& Entry = Answers.Add(AnswerID);
	Entry.Bubble = Bubble;
	Entry.SlotName = SlotName;
	Entry.Expected = Images.URL.Num();
	TMap<FString, FString> Headers;
	Headers.Add(TEXT("URLNumber"), FString::Printf(TEXT("%d"), Images.URL.Num()));
	const TArray<FGuid> IDs = Http ? Http->RequestDownloadIamges(Images.URL, Headers, EVeskChatGPTProtocol::CHATGPT_CUSTOM_0, EVeskChatGPTVerbType::CHATGPT_GET) : TArray<FGuid>();
	int32 Started = 0;
	for (const FGuid& ID : IDs)
	{
		if (ID.IsValid())
		{
			Downloads.Add(ID, AnswerID);
			++Started;
		}
	}
	// Downloads that never started (an address that is no web address, say)
	// failed without any response.
	FAnswer* Found = Answers.Find(AnswerID);
	// With three addresses and two valid IDs, Started is 2, so this runs once and leaves Finished
	// at 1 of 3. The two responses bring it to 3. If none started, the answer finishes right
	// below.
	for (int32 i = Started; i < Found->Expected; ++i)
	{
		Found->Finished += 1;
		Fail(*Found, FString());
	}
	if (Found->Finished >= Found->Expected)
	{
		Finish(AnswerID);
	}
}

void FZARUChatImageAnswers::OnDownloaded(FHttpRequestPtr InRequest, FHttpResponsePtr InResponse, bool bConnectedSuccessfully)
{
	// Without a request the protocol falls back to a value that cannot pass the picture branch
	// below.
	const EVeskChatGPTProtocol Protocol = InRequest.IsValid() ? GetRequestProtocol(InRequest) : EVeskChatGPTProtocol::CHATGPT_CHAT;
	const int32 Status = InResponse.IsValid() ? InResponse->GetResponseCode() : 0;
	const FString Content = InResponse.IsValid() ? InResponse->GetContentAsString() : FString();
	const bool bConnected = bConnectedSuccessfully && InResponse.IsValid();

	int32 AnswerID = INDEX_NONE;
	if (const int32* Found = Downloads.Find(ReadRequestID(InRequest)))
	{
		AnswerID = *Found;
		// Removing the ID makes a download count once: a second response with the same ID finds no
		// answer and is dropped.
		Downloads.Remove(ReadRequestID(InRequest));
	}
	FAnswer* Answer = Answers.Find(AnswerID);
	if (!Answer)
	{
		return;
	}
	// The bubble may be gone by now. Pictures and error lines are still stored by slot name.
	UUI_Chat* Bubble = Answer->Bubble.Get();
	const FString SlotName = Answer->SlotName;
	Answer->Finished += 1;

	if (bConnected && Status == 200 && Protocol == EVeskChatGPTProtocol::CHATGPT_CUSTOM_0)
	{
		if (UTexture2D* Texture = UVeskChatGPTHandleImageLibrary::IamgeBase64DataToTexture2D(Content))
		{
			if (Bubble)
			{
				UUI_Chat::HideThrobber(Bubble);
				Bubble->AddImage(Texture);
			}
			Answer->Textures.Add(Texture);
			PendingTextures.Add(Texture);
		}
	}
	else if (bConnected && Status == 400)
	{
		const FText Text = NSLOCTEXT("UUI_ChatMain", "ImageRequestError", "Request error. Please check whether the json is correct.");
		Host->ShowAnswerError(Text);
		Host->StoreAnswerLine(SlotName, Text.ToString());
	}
	else if (!bConnected)
	{
		Fail(*Answer, Content);
	}

	// Every download counts, whether or not a picture came of it.
	if (Answer->Finished >= Answer->Expected)
	{
		Finish(AnswerID);
	}
}

void FZARUChatImageAnswers::Fail(FAnswer& Answer, const FString& Content)
{
	// An empty body, as when there was no response, is replaced by the general error text.
	const FString Text = Content.IsEmpty() ? FString(ZARUChat::ErrorText) : Content;
	if (UUI_Chat* Bubble = Answer.Bubble.Get())
	{
		Host->SetAnswerText(Bubble, FText::FromString(Text));
		UUI_Chat::HideThrobber(Bubble);
	}
	Host->StoreAnswerLine(Answer.SlotName, Text);
}

void FZARUChatImageAnswers::Finish(int32 AnswerID)
{
	FAnswer Answer;
	// Taking the entry out first means an answer is finished once; a repeated call returns here.
	if (!Answers.RemoveAndCopyValue(AnswerID, Answer))
	{
		return;
	}
	UUI_Chat* Bubble = Answer.Bubble.Get();
	UUI_Chat::HideThrobber(Bubble);
	if (!Answer.Textures.IsEmpty())
	{
		Host->StoreAnswerImages(Answer.SlotName, Answer.Textures);
	}
	for (UTexture2D* Texture : Answer.Textures)
	{
		// Released only after the host has been given the textures.
		PendingTextures.RemoveSingle(Texture);
	}
	if (Bubble)
	{
		Host->OnImageAnswerFinished(Bubble);
	}
}
