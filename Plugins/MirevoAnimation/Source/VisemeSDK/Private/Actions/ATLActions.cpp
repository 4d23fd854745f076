/*
 * Turns a sound and its animation settings into a request to the requests manager, and the replies
 * into animation sequences. Both actions go the same way: stop if already sent or finished, get
 * the sound as WAV bytes, then hand over the request with callbacks that fill in Animation and
 * Error. The single request finishes in its one callback. The streamed one builds a sequence per
 * chunk, collects them in Buffer and finishes only on completion. If the audio can't be prepared,
 * the action finishes with an error and nothing is sent.
 */
#include "ATLActions.h"

#include "AnimSequenceFactory.h"
#include "SoundUtilityLibrary.h"
#include "UObject/Package.h"
#include "VisemeSDKRequestsManager.h"

namespace
{
	// The upload carries a WAV file: a wave that holds its PCM is written as
	// one, so a wave made from WAV bytes is not sent as its Ogg encoding.
	bool GetUploadWav(USoundWave* Sound, TArray<uint8>& OutWav)
	{
		if (IsValid(Sound) && Sound->RawPCMData && Sound->RawPCMDataSize > 0 && Sound->NumChannels > 0)
		{
			FPcmFormatInfo Format;
			Format.NumChannels = uint32(Sound->NumChannels);
			Format.SampleRate = uint32(Sound->GetSampleRateForCurrentPlatform());
			Format.DataSize = uint32(Sound->RawPCMDataSize);
			return FSoundUtilityLibrary::EncodePcmToWav(Sound->RawPCMData, Format, OutWav);
		}
		// Taken when the wave holds no PCM. Both callers check IsValid first, so no invalid sound
		// arrives here.
		return FSoundUtilityLibrary::GetSoundWaveData(Sound, OutWav);
	}

	UAnimSequence* BuildAnimation(const FVisemeSDKATLInput& Input, const FVisemeSDKATLResponse& Response, FString& Error)
	{
		return FAnimSequenceFactory::CreateAnimSequence(Input.Skeleton, int32(Input.BlendShapeCurveInterpMode), Input.MappingsInfo, &Response, Error, nullptr, FString());
	}
}

// ---------------------------------------------------------------------------
// One upload, one sequence

void FATLAction::SendRequest()
{
	TSharedPtr<FVisemeSDKRequestsManager> Manager = GetRequestsManager();
	if (bSent || bFinished)
	{
		return;
	}
	FVisemeSDKATLRequest Part(Input);
	if (IsValid(Input.Sound))
	{
		// Without a valid sound the flag keeps the value that the request's constructor gave it,
		// so a missing Sound alone doesn't fail here, unlike in the streamed action.
		Part.bAudioReady = GetUploadWav(Input.Sound, Part.WavBytes);
	}
	if (!Part.bAudioReady)
	{
		Animation = nullptr;
		Error = TEXT("Can't prepare ATL request with provided sound wave!");
		bFinished = true;
		return;
	}
	const double StartTime = Now();
	Request = Manager->ATLRequest(Part, FOnVisemeSDKATLResponse::CreateLambda(WhileAlive(
		[this](TSharedPtr<FVisemeSDKATLResponse, ESPMode::ThreadSafe> Response, bool bReplied) {
			checkf(Response.IsValid(), TEXT("ATLResponse != nullptr"));
			// Two failures share the other branch: no reply at all, and a reply that reports no
			// success. ReplyError is given both facts to choose the text.
			if (bReplied && Response->bSuccess)
			{
				Animation = BuildAnimation(Input, *Response, Error);
			}
			else
			{
				Animation = nullptr;
				Error = ReplyError(Response->Error, bReplied);
			}
			bFinished = true;
		})));
	bSent = true;
	UE_LOG(LogVisemeSDKATLAction, Log, TEXT("ATL request took %f seconds to be sent"), Now() - StartTime);
}


// ---------------------------------------------------------------------------
// One streamed upload, one sequence per chunk

FATLStreamAction::FATLStreamAction(const FVisemeSDKATLInput& InInput) : Input(InInput)
{
	Buffer = NewObject<UATLStreamBuffer>(GetTransientPackage());
}

void FATLStreamAction::SendRequest()
{
	TSharedPtr<FVisemeSDKRequestsManager> Manager = GetRequestsManager();
	if (bSent || bFinished)
	{
		return;
	}
	FVisemeSDKATLRequest Part(Input);
	// The && skips the conversion for an invalid sound, and passing this check is what allows
	// Input.Sound to be dereferenced below.
	Part.bAudioReady = IsValid(Input.Sound) && GetUploadWav(Input.Sound, Part.WavBytes);
	if (!Part.bAudioReady)
	{
		Error = TEXT("Can't prepare ATL streaming request with provided sound wave!");
		bFinished = true;
		// Listeners hear of the failure too, with false, as no other callback will follow.
		OnRequestStarted.Broadcast(this, Buffer, false);
		return;
	}
	const double StartTime = Now();
	// The buffer is emptied and given its expected length before the request goes out, so the
	// first chunk can't land among old ones or be cleared away.
	Buffer->ClearChunks();
	Buffer->ExpectedLength = Input.Sound->GetDuration();
	Request = Manager->ATLStreamRequest(Part,
		FOnVisemeSDKATLResponse::CreateLambda(WhileAlive([this, StartTime](TSharedPtr<FVisemeSDKATLResponse, ESPMode::ThreadSafe> Response, bool bReplied) {
			HandleChunk(Response, bReplied, StartTime);
		})),
		FOnVisemeSDKATLResponse::CreateLambda(WhileAlive([this, StartTime](TSharedPtr<FVisemeSDKATLResponse, ESPMode::ThreadSafe> Response, bool bReplied) {
			HandleCompleted(Response, bReplied, StartTime);
		})));
	OnRequestStarted.Broadcast(this, Buffer, Error.IsEmpty());
	bSent = true;
	UE_LOG(LogVisemeSDKATLStreamAction, Log, TEXT("ATL stream request took %f seconds to be sent"), Now() - StartTime);
}

void FATLStreamAction::HandleChunk(TSharedPtr<FVisemeSDKATLResponse, ESPMode::ThreadSafe> Response, bool bReplied, double StartTime)
{
	// A chunk call without a reply is dropped before the pointer check; the outcome is left to
	// HandleCompleted.
	if (!bReplied)
	{
		return;
	}
	UE_LOG(LogVisemeSDKATLStreamAction, Log, TEXT("ATL stream chunk recieved, t = %f seconds"), Now() - StartTime);
	checkf(Response.IsValid(), TEXT("ATLResponse != nullptr"));
	Animation = Response->bSuccess ? BuildAnimation(Input, *Response, Error) : nullptr;
	Error = Response->Error;
	if (IsValid(Buffer))
	{
		// A chunk that reported failure is added as well, as a null animation. Adding comes before
		// the broadcast, so listeners already find the chunk in the buffer.
		Buffer->AddChunk(Animation);
		OnChunkReceived.Broadcast(this, Response.Get());
	}
}

void FATLStreamAction::HandleCompleted(TSharedPtr<FVisemeSDKATLResponse, ESPMode::ThreadSafe> Response, bool bReplied, double StartTime)
{
	UE_LOG(LogVisemeSDKATLStreamAction, Log, TEXT("ATL stream request complete, t = %f seconds"), Now() - StartTime);
	checkf(Response.IsValid(), TEXT("ATLResponse != nullptr"));
	if (bReplied && Response->bSuccess)
	{
		// Clears what a failed chunk may have left: the final reply decides the outcome. Animation
		// stays that of the last chunk.
		Error.Empty();
	}
	else
	{
		// Only the action's own pointer is dropped; chunks already in Buffer stay there.
		Animation = nullptr;
		Error = ReplyError(Response->Error, bReplied);
	}
	bFinished = true;
}

