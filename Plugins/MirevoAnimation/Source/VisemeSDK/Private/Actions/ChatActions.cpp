/*
 * Sends the chat, speech and combined requests as latent actions. SendRequest runs on every update
 * but sends only once, guarded by bSent; the reply lambda later stores the results or an error and
 * sets bFinished. The combined action also unpacks an archive and passes its entries to the chat
 * parser, the sound factory and the animation factory. Chat and combined requests read and extend
 * the same chat history in the API manager.
 */
#include "ChatActions.h"

#include "AnimSequenceFactory.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "SoundWaveFactory.h"
#include "VisemeSDKAPIManager.h"
#include "VisemeSDKComboArchive.h"
#include "VisemeSDKRequestsManager.h"

// ---------------------------------------------------------------------------
// Chat

void FChatAction::SendRequest()
{
	TSharedPtr<FVisemeSDKRequestsManager> Manager = GetRequestsManager();
	if (bSent)
	{
		return;
	}
	check(APIManager);
	// Added before the request is built, because the history passed to it is read on the next
	// line. A failed request does not take the text out again.
	APIManager->AddChatHistory(Input.Text);
	FVisemeSDKChatRequest Part(Input, APIManager->GetChatID(), APIManager->GetChatHistory());
	Request = Manager->ChatRequest(Part, FOnVisemeSDKChatResponse::CreateLambda(WhileAlive(
		[this](TSharedPtr<FVisemeSDKChatResponse, ESPMode::ThreadSafe> Response, bool bReplied) {
			checkf(Response.IsValid(), TEXT("ChatResponse != nullptr"));
			if (bReplied && Response->bSuccess)
			{
				ReplyText = Response->Reply;
				if (APIManager)
				{
					APIManager->AddChatHistory(ReplyText);
				}
			}
			else
			{
				ReplyText.Empty();
				Error = ReplyError(Response->Error, bReplied);
			}
			// Set on success and on failure alike: a failed reply must end the wait too, or the
			// latent node would never fire.
			bFinished = true;
		})));
	bSent = true;
}


// ---------------------------------------------------------------------------
// Text to speech

void FTTSAction::SendRequest()
{
	TSharedPtr<FVisemeSDKRequestsManager> Manager = GetRequestsManager();
	if (bSent)
	{
		return;
	}
	const double StartTime = Now();
	FVisemeSDKTTSRequest Part(Input);
	Request = Manager->TTSRequest(Part, FOnVisemeSDKTTSResponse::CreateLambda(WhileAlive(
		[this](TSharedPtr<FVisemeSDKTTSResponse, ESPMode::ThreadSafe> Response, bool bReplied) {
			checkf(Response.IsValid(), TEXT("TTSResponse != nullptr"));
			if (bReplied && Response->bSuccess)
			{
				// Error is passed in directly, and the factory can return a wave and still set it,
				// for instance when encoding fails. A non-null Sound alone therefore does not mean
				// success.
				Sound = FSoundWaveFactory::CreateSoundWave(Response->Content, Error, nullptr, FString());
			}
			else
			{
				Sound = nullptr;
				Error = ReplyError(Response->Error, bReplied);
			}
			bFinished = true;
		})));
	bSent = true;
	// The time covers building and handing over the request, not the wait for the reply, which
	// arrives later in the lambda.
	UE_LOG(LogVisemeSDKTTSAction, Log, TEXT("TTS request took %f seconds to be sent"), Now() - StartTime);
}



// ---------------------------------------------------------------------------
// Combined chat, speech and lip-sync

FString FComboAction::GetArchivePath()
{
	return FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir() / TEXT("VisemeSDK") / TEXT("combo_response.zip"));
}

FString FComboAction::GetEntryFolder()
{
	return FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir() / TEXT("VisemeSDK") / TEXT("Temp"));
}

void FComboAction::SendRequest()
{
	TSharedPtr<FVisemeSDKRequestsManager> Manager = GetRequestsManager();
	if (bSent)
	{
		return;
	}
	check(APIManager);
	const double StartTime = Now();
	APIManager->AddChatHistory(Input.ChatInput.Text);
	FVisemeSDKComboRequest Part(Input, APIManager->GetChatID(), APIManager->GetChatHistory());
	Request = Manager->ComboRequest(Part, FOnVisemeSDKComboResponse::CreateLambda(WhileAlive(
		[this](TSharedPtr<FVisemeSDKComboResponse, ESPMode::ThreadSafe> Response, bool bReplied) {
			checkf(Response.IsValid(), TEXT("ComboResponse != nullptr"));
			if (bReplied && Response->bSuccess)
			{
				HandleReply(*Response);
			}
			else
			{
				Error = ReplyError(Response->Error, bReplied);
			}
			bFinished = true;
		})));
	bSent = true;
	UE_LOG(LogVisemeSDKComboAction, Log, TEXT("Combo request took %f seconds to be sent"), Now() - StartTime);
}

// Fills ReplyText, Sound and Animation from the archive. A failed save or an unreadable archive
// ends the work at once; after that each entry is handled on its own and appends its errors, so
// one bad entry does not keep the others from being used.
void FComboAction::HandleReply(const FVisemeSDKComboResponse& Response)
{
	const FString ArchivePath = GetArchivePath();
	// The saved copy is not read back, as the archive is parsed from Response.Content, but a
	// failed save still ends the reply with an error.
	if (!FFileHelper::SaveArrayToFile(Response.Content, *ArchivePath))
	{
		Error = FString::Printf(TEXT("Can't save combo response to filename: %s"), *ArchivePath);
		return;
	}
	// Only the three entries are read, in memory and within size limits;
	// they are written out below a folder of their own for whoever looks.
	const FString Folder = GetEntryFolder();
	FVisemeSDKComboArchive Archive;
	FString ArchiveError;
	if (!FVisemeSDKComboArchive::Read(Response.Content, Archive, ArchiveError))
	{
		Error = FString::Printf(TEXT("Can't extract archive %s to directory: %s"), *ArchivePath, *Folder) + FString::Printf(TEXT("\r\n%s\r\n"), *ArchiveError);
		return;
	}
	// Cleared first, so that entries of an earlier reply do not linger when this archive lacks
	// them. The false argument accepts a folder that does not exist yet.
	IFileManager::Get().DeleteDirectory(*Folder, false, true);
	IFileManager::Get().MakeDirectory(*Folder, true);

	if (Archive.bHasResponse)
	{
		const FString Path = Folder / TEXT("response.json");
		FFileHelper::SaveStringToFile(Archive.ResponseJson, *Path);
		FVisemeSDKChatResponse Chat;
		Chat.ParseContentString(Archive.ResponseJson);
		if (Chat.bSuccess)
		{
			ReplyText = Chat.Reply;
			if (APIManager)
			{
				APIManager->AddChatHistory(ReplyText);
			}
		}
		else
		{
			Error += FString::Printf(TEXT("\r\n%s\r\n"), *Chat.Error);
		}
	}
	if (Archive.bHasInputWav)
	{
		const FString Path = Folder / TEXT("input.wav");
		FFileHelper::SaveArrayToFile(Archive.InputWav, *Path);
		if (Archive.InputWav.IsEmpty())
		{
			Error += FString::Printf(TEXT("\r\nMissing wav data: %s\r\n"), *Path);
		}
		else
		{
			// Kept apart from Error and appended only when no valid wave comes back, since any
			// text in Error makes IsSuccess return false.
			FString SoundError;
			Sound = FSoundWaveFactory::CreateSoundWave(Archive.InputWav, SoundError, nullptr, FString());
			if (!IsValid(Sound))
			{
				Sound = nullptr;
				Error += FString::Printf(TEXT("\r\nError while creating SoundWave: %s\r\n"), *SoundError);
			}
		}
	}
	if (Archive.bHasOutput)
	{
		const FString Path = Folder / TEXT("output.json");
		FFileHelper::SaveStringToFile(Archive.OutputJson, *Path);
		FVisemeSDKATLResponse Lipsync;
		Lipsync.ParseContentString(Archive.OutputJson);
		if (Lipsync.bSuccess)
		{
			const FVisemeSDKATLInput& ATLInput = Input.ATLInput;
			Animation = FAnimSequenceFactory::CreateAnimSequence(ATLInput.Skeleton, int32(ATLInput.BlendShapeCurveInterpMode), ATLInput.MappingsInfo, &Lipsync, Error, nullptr, FString());
			// An invalid object is turned into a plain null, so that later readers of Animation
			// see one form of failure.
			if (!IsValid(Animation))
			{
				Animation = nullptr;
				Error += FString::Printf(TEXT("\r\nCan't create AnimSequence from %s: %s\r\n"), *Path,
					IsValid(ATLInput.Skeleton) ? TEXT("the frames drive no curve of the skeleton") : TEXT("no valid skeleton"));
			}
		}
		else
		{
			Error += FString::Printf(TEXT("\r\n%s\r\n"), *Lipsync.Error);
		}
	}
}

bool FComboAction::IsSuccess() const
{
	// Any error text fails the whole action, even if some parts were delivered, and a valid sound
	// is needed in every mode. The switch adds the rest: ECHAT_TTS succeeds with sound and reply
	// text but no animation, while ECHAT_TTS_ATL needs all three.
	if (!bFinished || !Error.IsEmpty() || !IsValid(Sound))
	{
		return false;
	}
	switch (Input.ComboMode)
	{
	case EComboMode::ECHAT_TTS_ATL: return IsValid(Animation) && !ReplyText.IsEmpty();
	case EComboMode::ETTS_ATL: return IsValid(Animation);
	case EComboMode::ECHAT_TTS: return !ReplyText.IsEmpty();
	default: return IsValid(Animation);
	}
}

