// The pictures of the chat screen's image answers: each answer's downloads
// are started and counted, every picture that arrives is shown in the
// answer's bubble, and once every download has finished the pictures are
// stored in the slot of the question that asked for them.
#pragma once

#include "CoreMinimal.h"
#include "Interfaces/IHttpRequest.h"
#include "Interfaces/IHttpResponse.h"
#include "UObject/ObjectMacros.h"
#include "UObject/WeakObjectPtrTemplates.h"

class FVeskChatGPTHttp;
class UTexture2D;
class UUI_Chat;

// What the pipeline asks of the screen it serves.
class IZARUChatImageHost
{
public:
	virtual ~IZARUChatImageHost() = default;
	// A line of the answer's slot (the current one when SlotName is empty).
	virtual void StoreAnswerLine(const FString& SlotName, const FString& Text) = 0;
	virtual void StoreAnswerImages(const FString& SlotName, const TArray<UTexture2D*>& Textures) = 0;
	// Text in a bubble of its own that waits for nothing.
	virtual void ShowAnswerError(const FText& Text) = 0;
	// Sets the text of a bubble of an image answer.
	virtual void SetAnswerText(UUI_Chat* Bubble, const FText& Text) = 0;
	// Every download of the answer shown in Bubble has finished.
	virtual void OnImageAnswerFinished(UUI_Chat* Bubble) = 0;
};

USTRUCT()
struct FZARUChatImageAnswers
{
	VESK_STRUCT(FZARUChatImageAnswers)

	void Init(IZARUChatImageHost* InHost, TSharedPtr<FVeskChatGPTHttp> InHttp);
	bool CanDownload() const { return Http.IsValid(); }
	// Starts the downloads of the picture addresses in Content, shown in
	// Bubble and stored in SlotName.
	void Start(const FString& Content, UUI_Chat* Bubble, const FString& SlotName);
	// One finished download of an image answer.
	void OnDownloaded(FHttpRequestPtr InRequest, FHttpResponsePtr InResponse, bool bConnectedSuccessfully);
	// No image answer is waiting for a download.
	bool IsEmpty() const { return Answers.IsEmpty(); }

	// Every picture of the answers still downloading, kept alive here.
	UPROPERTY() TArray<UTexture2D*> PendingTextures;

private:
	// The pictures of one image answer: each answer has its own bubble, its
	// own count of downloads and the slot of the question that asked for it.
	struct FAnswer
	{
		TWeakObjectPtr<UUI_Chat> Bubble;
		FString SlotName;
		int32 Expected = 0;
		int32 Finished = 0;
		TArray<UTexture2D*> Textures;
	};
	// A download that got no answer: its error text in the answer's bubble and slot.
	void Fail(FAnswer& Answer, const FString& Content);
	void Finish(int32 AnswerID);

	IZARUChatImageHost* Host = nullptr;
	TSharedPtr<FVeskChatGPTHttp> Http;
	TMap<int32, FAnswer> Answers;
	// The image answer each download belongs to.
	TMap<FGuid, int32> Downloads;
	int32 NextAnswerID = 0;
};
