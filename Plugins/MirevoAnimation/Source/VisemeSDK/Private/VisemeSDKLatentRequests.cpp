// The five latent request functions of the API manager: check, create the
// action, bind the handler that writes the caller's outputs, queue.
#include "ATLActions.h"
#include "ChatActions.h"
#include "Engine/Engine.h"
#include "Engine/World.h"
#include "VisemeSDKAPIManager.h"
#include "VisemeSDKInputChecks.h"
#include "VisemeSDKRequestsManager.h"
#include "VisemeSDKSettings.h"

// The checks run in order and the first failure writes OutError; a valid input leaves it
// untouched. The leading :: picks the engine's object check, which refuses null and objects being
// destroyed, over the overloads declared in this scope.
bool VisemeSDKInputChecks::IsValid(const FVisemeSDKATLInput& Input, FString& OutError)
{
	if (!::IsValid(Input.Sound))
	{
		OutError = TEXT("Provide valid Sound for ATL request!");
		return false;
	}
	if (!::IsValid(Input.Skeleton))
	{
		OutError = TEXT("Provide valid Skeleton for ATL request!");
		return false;
	}
	// Either asset alone passes, and so does neither; only the two together are refused.
	if (Input.MappingsInfo.GetMappingsAsset() && Input.MappingsInfo.GetPoseAsset())
	{
		OutError = TEXT("You should not provide both mappings and pose asset!");
		return false;
	}
	return true;
}

bool VisemeSDKInputChecks::IsValid(const FVisemeSDKChatInput& Input, FString& OutError)
{
	// Only emptiness is tested, so text made of spaces passes.
	if (Input.Text.IsEmpty())
	{
		OutError = TEXT("Provide text for TTS request!");
		return false;
	}
	return true;
}

bool VisemeSDKInputChecks::IsValid(const FVisemeSDKTTSInput& Input, FString& OutError)
{
	if (Input.Text.IsEmpty())
	{
		OutError = TEXT("Provide text for TTS request!");
		return false;
	}
	return true;
}

// Checks only the part the mode's chain starts from. Both chat modes share one case and need chat
// text, while their TTS text may be empty; ETTS_ATL needs TTS text and ignores the chat part. A
// mode without a case here passes unchecked.
bool VisemeSDKInputChecks::IsValid(const FVisemeSDKComboInput& Input, FString& OutError)
{
	switch (Input.ComboMode)
	{
	case EComboMode::ECHAT_TTS_ATL:
	case EComboMode::ECHAT_TTS: return IsValid(Input.ChatInput, OutError);
	case EComboMode::ETTS_ATL: return IsValid(Input.TTSInput, OutError);
	default: return true;
	}
}

namespace
{
	// Steps shared by the five functions: a call that cannot start writes
	// bSuccess false and Error and fires the node's output at once (a node
	// left waiting for ever helps nobody). True when the call may go on.
	template <typename InputType>
	bool CheckCall(const InputType& Input, UObject* WorldContextObject, const FLatentActionInfo& LatentInfo, bool& bSuccess, FString& Error, const TCHAR* InvalidInputWarning)
	{
		// A missing engine and a context object without a world both end as a null World, so the
		// branch below reports either one through Error.
		UWorld* World = GEngine ? GEngine->GetWorldFromContextObject(WorldContextObject, EGetWorldErrorMode::ReturnNull) : nullptr;
		bool bOk = true;
		if (!IsValid(World))
		{
			Error = TEXT("World is not valid!");
			UE_LOG(LogVisemeSDKAPIManager, Warning, TEXT("%s"), *Error);
			bOk = false;
		}
		else if (GetDefault<UVisemeSDKSettings>()->APIToken.IsEmpty())
		{
			Error = TEXT("Fill API token via Project Settings!");
			UE_LOG(LogVisemeSDKAPIManager, Warning, TEXT("%s"), *Error);
			bOk = false;
		}
		else if (!VisemeSDKInputChecks::IsValid(Input, Error))
		{
			// IsValid has already put the reason into Error. InvalidInputWarning is used as the
			// format, so it must hold exactly one %s for that text.
			UE_LOG(LogVisemeSDKAPIManager, Warning, InvalidInputWarning, *Error);
			bOk = false;
		}
		if (!bOk)
		{
			// The outputs are written before the node fires, because the graph behind it may read
			// them at once. When the call may go on, bSuccess is left alone here and the
			// completion handler writes it later.
			bSuccess = false;
			UVisemeSDKAPIManager::TriggerLatentOutput(LatentInfo);
		}
		return bOk;
	}

	// Checks the call, then queues an action of ActionType for Input whose
	// completion writes the caller's outputs (Write copies the results) and
	// then hands over the node's latent info so the action fires its output.
	template <typename ActionType, typename InputType, typename WriteResults>
	ActionType* QueueCall(UVisemeSDKAPIManager& Manager, const InputType& Input, UObject* WorldContextObject, const FLatentActionInfo& LatentInfo, bool& bSuccess,
		FString& Error, const TCHAR* InvalidInputWarning, const TCHAR* ErrorLog, WriteResults&& Write)
	{
		if (!CheckCall(Input, WorldContextObject, LatentInfo, bSuccess, Error, InvalidInputWarning))
		{
			// Null tells the caller that the node's output has already been fired, so it must
			// neither fire it again nor bind anything.
			return nullptr;
		}
		ActionType* Action = new ActionType(Input);
		// Bound before the action is queued, so no completion can be missed. bSuccess, Error and
		// the output struct that Write captured are references to the caller's variables, which
		// must outlive the action. LatentInfo is copied because the parameter is gone by then, and
		// ErrorLog is kept as a bare pointer, so it has to be a string literal or live as long.
		Action->OnCompleted.AddLambda([&bSuccess, &Error, LatentInfo, ErrorLog, Write = std::forward<WriteResults>(Write)](FBasePendingAction* CurrentAction) {
			checkf(CurrentAction != nullptr, TEXT("CurrentAction != nullptr"));
			// The cast holds because this handler is bound to no action but the ActionType created
			// above.
			ActionType* Completed = static_cast<ActionType*>(CurrentAction);
			bSuccess = Completed->IsSuccess();
			// A failure leaves the caller's result struct as it was, and a success leaves Error as
			// it was, so callers should look at bSuccess first.
			if (bSuccess)
			{
				Write(*Completed);
			}
			else
			{
				Error = Completed->Error;
				UE_LOG(LogVisemeSDKAPIManager, Error, ErrorLog, *Error);
			}
			// Up to here the action has not been given the node's latent info. UpdateOperation
			// fires the output after OnCompleted if the info names a function by then, so setting
			// it last in the handler makes the node continue only once the outputs are written.
			// Without this line the node would never continue.
			Completed->SetLatentInfo(LatentInfo);
		});
		Manager.QueueAction(LatentInfo, Action);
		return Action;
	}
}

void UVisemeSDKAPIManager::ATLAudioToLipsync(const FVisemeSDKATLInput& ATLInput, bool& bSuccess, FVisemeSDKATLOutput& ATLOutput, FString& Error, FLatentActionInfo LatentInfo, UObject* WorldContextObject)
{
	QueueCall<FATLAction>(*this, ATLInput, WorldContextObject, LatentInfo, bSuccess, Error, TEXT("ATL request input is not valid! Error: %s"), TEXT("ATL request error: %s"),
		[&ATLOutput](FATLAction& Completed) { ATLOutput.Animation = Completed.Animation; });
}

void UVisemeSDKAPIManager::ATLStreamAudioToLipsync(const FVisemeSDKATLInput& ATLInput, bool& bSuccess, FVisemeSDKATLOutput& ATLOutput, FString& Error, FLatentActionInfo LatentInfo, UObject* WorldContextObject)
{
	// Animation is the sequence of the chunk received last, so ATLOutput ends up with that one
	// alone; the earlier chunks are reached through the action's stream buffer.
	FATLStreamAction* Action = QueueCall<FATLStreamAction>(*this, ATLInput, WorldContextObject, LatentInfo, bSuccess, Error, TEXT("ATL request input is not valid! Error: %s"),
		TEXT("ATL stream request error: %s"), [&ATLOutput](FATLStreamAction& Completed) { ATLOutput.Animation = Completed.Animation; });
	// Null when CheckCall refused the call. The binding comes after queueing, so it hears only
	// starts announced from now on. A true here means no more than that the request went out: a
	// later failure still turns bSuccess false in the completion handler.
	if (Action)
	{
		// Written when the request goes out (or cannot), and again at the end.
		Action->OnRequestStarted.AddLambda([&bSuccess](FBasePendingAction*, UATLStreamBuffer*, bool bStarted) { bSuccess = bStarted; });
	}
}

void UVisemeSDKAPIManager::ChatBot(const FVisemeSDKChatInput& ChatInput, bool& bSuccess, FVisemeSDKChatOutput& ChatOutput, FString& Error, FLatentActionInfo LatentInfo, UObject* WorldContextObject)
{
	QueueCall<FChatAction>(*this, ChatInput, WorldContextObject, LatentInfo, bSuccess, Error, TEXT("Chat request input is not valid! Error: %s"), TEXT("Chat request error: %s"),
		[&ChatOutput](FChatAction& Completed) { ChatOutput.Text = Completed.ReplyText; });
}

void UVisemeSDKAPIManager::TTSTextToSpeech(const FVisemeSDKTTSInput& TTSInput, bool& bSuccess, FVisemeSDKTTSOutput& TTSOutput, FString& Error, FLatentActionInfo LatentInfo, UObject* WorldContextObject)
{
	QueueCall<FTTSAction>(*this, TTSInput, WorldContextObject, LatentInfo, bSuccess, Error, TEXT("TTS request input is not valid! Error: %s"), TEXT("TTS request error: %s"),
		[&TTSOutput](FTTSAction& Completed) { TTSOutput.Sound = Completed.Sound; });
}

void UVisemeSDKAPIManager::Combo(const FVisemeSDKComboInput& ComboInput, bool& bSuccess, FVisemeSDKComboOutput& ComboOutput, FString& Error, FLatentActionInfo LatentInfo, UObject* WorldContextObject)
{
	QueueCall<FComboAction>(*this, ComboInput, WorldContextObject, LatentInfo, bSuccess, Error, TEXT("Combo request input is not valid! Error: %s"), TEXT("Combo request error: %s"),
		[&ComboOutput](FComboAction& Completed) {
			// All three results are copied whatever the mode, so a part the action did not produce
			// overwrites the caller's value with the action's own.
			ComboOutput.TTSOutput.Sound = Completed.Sound;
			ComboOutput.ATLOutput.Animation = Completed.Animation;
			ComboOutput.ChatOutput.Text = Completed.ReplyText;
			// The length is read through the pointer, so the sound must be valid first; a success
			// without a sound leaves the stored length unchanged. The setter is static, so the
			// value is not tied to this action or manager.
			if (IsValid(Completed.Sound))
			{
				FVisemeSDKRequestsManager::SetPrevAudioLength(Completed.Sound->GetDuration());
			}
		});
}
