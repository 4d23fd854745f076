// The chat, text-to-speech and combined actions: each sends one request and
// turns the reply into a text, a sound wave and, for the combined request, a
// face animation; the chat and combined ones keep the API manager's history.
#pragma once

#include "BasePendingAction.h"
#include "VisemeSDKTypes.h"

class FVisemeSDKComboResponse;
class USoundWave;

class FChatAction : public FBasePendingAction
{
public:
	explicit FChatAction(const FVisemeSDKChatInput& InInput) : Input(InInput) {}
	virtual ~FChatAction() override { ReleaseRequest(Request, bSent); }

	virtual void NotifyObjectDestroyed() override { ReleaseRequest(Request, bSent); }
	virtual void NotifyActionAborted() override { ReleaseRequest(Request, bSent); }
	virtual void SendRequest() override;
	virtual bool IsFinished() const override { return bSent && bFinished; }
	virtual bool IsSuccess() const override { return !ReplyText.IsEmpty() && Error.IsEmpty(); }
	virtual void FailUnsent(const FString& InError) override;

	FString ReplyText;
	FString Error;

private:
	FVisemeSDKChatInput Input;
	FHttpRequestPtr Request;
	bool bSent = false;
	bool bFinished = false;
};

class FTTSAction : public FBasePendingAction
{
public:
	explicit FTTSAction(const FVisemeSDKTTSInput& InInput) : Input(InInput) {}
	virtual ~FTTSAction() override { ReleaseRequest(Request, bSent); }

	virtual void NotifyObjectDestroyed() override { ReleaseRequest(Request, bSent); }
	virtual void NotifyActionAborted() override { ReleaseRequest(Request, bSent); }
	virtual void SendRequest() override;
	virtual bool IsFinished() const override { return bSent && bFinished; }
	virtual bool IsSuccess() const override;
	virtual void FailUnsent(const FString& InError) override;

	virtual void AddReferencedObjects(FReferenceCollector& Collector) override { Collector.AddReferencedObject(Sound); }
	virtual FString GetReferencerName() const override { return TEXT("FTTSAction"); }

	USoundWave* Sound = nullptr;
	FString Error;

private:
	FVisemeSDKTTSInput Input;
	FHttpRequestPtr Request;
	bool bSent = false;
	bool bFinished = false;
};

class FComboAction : public FBasePendingAction
{
public:
	explicit FComboAction(const FVisemeSDKComboInput& InInput) : Input(InInput) {}
	virtual ~FComboAction() override { ReleaseRequest(Request, bSent); }

	virtual void NotifyObjectDestroyed() override { ReleaseRequest(Request, bSent); }
	virtual void NotifyActionAborted() override { ReleaseRequest(Request, bSent); }
	virtual void SendRequest() override;
	virtual bool IsFinished() const override { return bSent && bFinished; }
	virtual bool IsSuccess() const override;
	virtual void FailUnsent(const FString& InError) override;

	virtual void AddReferencedObjects(FReferenceCollector& Collector) override
	{
		Collector.AddReferencedObject(Sound);
		Collector.AddReferencedObject(Animation);
	}
	virtual FString GetReferencerName() const override { return TEXT("FComboAction"); }

	// Where the reply's archive and its three entries are written:
	// Saved/VisemeSDK/combo_response.zip and Saved/VisemeSDK/Temp/.
	static FString GetArchivePath();
	static FString GetEntryFolder();

	USoundWave* Sound = nullptr;
	UAnimSequence* Animation = nullptr;
	FString ReplyText;
	FString Error;

private:
	void HandleReply(const FVisemeSDKComboResponse& Response);

	FVisemeSDKComboInput Input;
	FHttpRequestPtr Request;
	bool bSent = false;
	bool bFinished = false;
};
