// The chat, text-to-speech and combined actions: each sends one request and
// turns the reply into a text, a sound wave and, for the combined request, a
// face animation; the chat and combined ones keep the API manager's history.
#pragma once

#include "BasePendingAction.h"
#include "VisemeSDKTypes.h"

class FVisemeSDKComboResponse;
class USoundWave;

class FChatAction : public FVisemeSDKRequestAction
{
public:
	explicit FChatAction(const FVisemeSDKChatInput& InInput) : Input(InInput) {}

	virtual void SendRequest() override;
	virtual bool IsSuccess() const override { return !ReplyText.IsEmpty() && Error.IsEmpty(); }

	FString ReplyText;

protected:
	virtual void ClearResults() override { ReplyText.Empty(); }

private:
	FVisemeSDKChatInput Input;
};

class FTTSAction : public FVisemeSDKRequestAction
{
public:
	explicit FTTSAction(const FVisemeSDKTTSInput& InInput) : Input(InInput) {}

	virtual void SendRequest() override;
	virtual bool IsSuccess() const override { return bFinished && IsValid(Sound) && Error.IsEmpty(); }

	virtual void AddReferencedObjects(FReferenceCollector& Collector) override { Collector.AddReferencedObject(Sound); }
	virtual FString GetReferencerName() const override { return TEXT("FTTSAction"); }

	USoundWave* Sound = nullptr;

protected:
	virtual void ClearResults() override { Sound = nullptr; }

private:
	FVisemeSDKTTSInput Input;
};

class FComboAction : public FVisemeSDKRequestAction
{
public:
	explicit FComboAction(const FVisemeSDKComboInput& InInput) : Input(InInput) {}

	virtual void SendRequest() override;
	virtual bool IsSuccess() const override;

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

private:
	void HandleReply(const FVisemeSDKComboResponse& Response);

	FVisemeSDKComboInput Input;
};
