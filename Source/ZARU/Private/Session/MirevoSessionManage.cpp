/*
 * Turns answer text into spoken sentences with face animation. New sentences are found by
 * comparing the text with the Spoken list, sent to the local server by SendTaken and stored in
 * Sessions under a rising index. OnSpeechResult fills in the audio and animation when the answer
 * arrives, and Tick plays the sessions in index order, one at a time. If the link closes,
 * unanswered sessions are marked and OnServerReady sends them again under their old index, so the
 * order is kept.
 */
#include "Session/MirevoSessionManage.h"

#include "AnimSequenceFactory.h"
#include "Animation/AnimSequence.h"
#include "Animation/PoseAsset.h"
#include "Character/MetaHumanCharacter.h"
#include "Misc/FileHelper.h"
#include "MirevoCommon.h"
#include "Settings/ZARUSettings.h"
#include "Table/ZARUTableTypes.h"
#include "VeskAudioToLipsyncSubsystem.h"
#include "VeskChatGPTJson.h"
#include "VisemeSDKResponse.h"
#include "ZARU.h"

IMPLEMENT_VESK_STRUCT(FDialogueContent, "/Script/ZARU")
{
	VESK_PROPERTY(Content);
	VESK_PROPERTY(bProcessed);
	VESK_PROPERTY(CurrentTime);
}

IMPLEMENT_VESK_STRUCT(FMirevoSession, "/Script/ZARU")
{
	VESK_PROPERTY(Index);
	VESK_PROPERTY(bComplete);
	VESK_PROPERTY(Audio);
	VESK_PROPERTY(BlendShape);
	VESK_PROPERTY(Animation);
	VESK_PROPERTY(Content);
	VESK_PROPERTY(CurrentTime);
}

FMirevoSession::FMirevoSession(FMirevoSession&& Other) noexcept
	: Index(Other.Index), bComplete(Other.bComplete), Audio(MoveTemp(Other.Audio)), BlendShape(MoveTemp(Other.BlendShape)), Animation(Other.Animation), Content(MoveTemp(Other.Content)), CurrentTime(Other.CurrentTime)
{
	// The animation's place in the root set passes to the new session. Without this the destructor
	// of the old one would take it off the root while it is still in use.
	Other.Animation = nullptr;
}

FMirevoSession& FMirevoSession::operator=(FMirevoSession&& Other) noexcept
{
	// Assigning a session to itself would otherwise release its own animation in the next step.
	if (this != &Other)
	{
		SetAnimation(nullptr);
		Index = Other.Index;
		bComplete = Other.bComplete;
		Audio = MoveTemp(Other.Audio);
		BlendShape = MoveTemp(Other.BlendShape);
		Animation = Other.Animation;
		Other.Animation = nullptr;
		Content = MoveTemp(Other.Content);
		CurrentTime = Other.CurrentTime;
	}
	return *this;
}

FMirevoSession::~FMirevoSession()
{
	SetAnimation(nullptr);
}

// A session keeps its animation in the root set so that garbage collection leaves it alone while
// it waits in the queue. The old one is released first, and null just releases. Setting Animation
// directly would bypass this pairing.
void FMirevoSession::SetAnimation(UAnimSequence* Sequence)
{
	if (Animation && Animation != Sequence)
	{
		Animation->RemoveFromRoot();
	}
	Animation = Sequence;
	if (Animation)
	{
		Animation->AddToRoot();
	}
}

FMirevoSessionManage::~FMirevoSessionManage()
{
	Sessions.Empty();
}

void FMirevoSessionManage::Init(UWorld* World)
{
	FLocalSessionManage::Init(World);
}

void FMirevoSessionManage::SetKeys(const FString& InAppKey, const FString& InToken, int32 InExpireTime)
{
	FLocalSessionManage::SetKeys(InAppKey, InToken, InExpireTime);
}

// A true result also means that the settings object exists, which SendTaken relies on.
static bool IsSpeakingOn()
{
	const UZARUSettings* Settings = GetZARUSettings();
	return Settings && Settings->bPlaySpeaking;
}

// Takes the whole text so far, not just the new part. Spoken is the caller's record of what was
// already taken and must be passed again on the next call for the same answer.
void FMirevoSessionManage::Speak(const FString& Text, TArray<FDialogueContent>& Spoken, bool bFinal)
{
	if (!IsSpeakingOn())
	{
		return;
	}
	QueueSentences(SplitSentences(Text), Spoken, bFinal);
}

void FMirevoSessionManage::SpeakSentences(const TArray<FString>& Sentences, TArray<FDialogueContent>& Spoken, bool bFinal)
{
	TArray<FDialogueContent> New;
	for (const FString& Sentence : Sentences)
	{
		New.Add(FDialogueContent(Sentence));
	}
	QueueSentences(New, Spoken, bFinal);
}

TArray<FDialogueContent> FMirevoSessionManage::SplitSentences(const FString& Text)
{
	FMirevoSentenceFinder Finder;
	Finder.Append(Text);
	TArray<FDialogueContent> Result;
	Result.Reserve(Finder.GetSentences().Num());
	for (int32 i = 0; i < Finder.GetSentences().Num(); ++i)
	{
		Result.Add(FDialogueContent(Finder.TakeSentence(i)));
	}
	return Result;
}

// Compares by position and returns the positions in Spoken of the entries it added. With Spoken
// holding A and New holding A, B and C, a call that is not final adds B and holds back C, which
// may still grow; the final call adds C.
TArray<int32> FMirevoSessionManage::DiffSentences(TArray<FDialogueContent>& Spoken, const TArray<FDialogueContent>& New, bool bFinal)
{
	TArray<int32> Taken;
	for (int32 i = 0; i < New.Num(); ++i)
	{
		if (Spoken.IsValidIndex(i) && Spoken[i].Content == New[i].Content)
		{
			continue;
		}
		if (!bFinal && i == New.Num() - 1)
		{
			continue;
		}
		Taken.Add(Spoken.Add(New[i]));
	}
	return Taken;
}

TArray<int32> FMirevoSessionManage::TakeSentences(FMirevoSentenceStream& Stream, TArray<FDialogueContent>& Spoken, bool bFinal)
{
	if (!Stream.bAligned || Stream.Handed != Spoken.Num())
	{
		// The list changed behind the stream: compare it whole from now on.
		Stream.bAligned = false;
		return DiffSentences(Spoken, SplitSentences(Stream.GetText()), bFinal);
	}
	// The first Handed entries equal the first Handed sentences: only the
	// rest is new, the last held back until the answer is complete.
	TArray<int32> Taken;
	// With Handed at 2 and four sentences found, a call that is not final takes the one at index 2
	// and leaves the one at index 3.
	const int32 End = bFinal ? Stream.NumSentences() : Stream.NumSentences() - 1;
	for (int32 i = Stream.Handed; i < End; ++i)
	{
		Taken.Add(Spoken.Add(FDialogueContent(Stream.TakeSentence(i))));
	}
	Stream.Handed = Spoken.Num();
	return Taken;
}

void FMirevoSessionManage::SpeakPiece(const FString& Piece, FMirevoSentenceStream& Stream, TArray<FDialogueContent>& Spoken, bool bFinal)
{
	// Scanned even while speaking is off, so turning it on later finds the same sentences.
	Stream.Append(Piece);
	if (!IsSpeakingOn())
	{
		return;
	}
	SendTaken(TakeSentences(Stream, Spoken, bFinal), Spoken);
}

void FMirevoSessionManage::QueueSentences(const TArray<FDialogueContent>& New, TArray<FDialogueContent>& Spoken, bool bFinal)
{
	if (!IsSpeakingOn())
	{
		return;
	}
	SendTaken(DiffSentences(Spoken, New, bFinal), Spoken);
}

// Callers check IsSpeakingOn first, so Settings is not null here. Empty sentences, such as those
// between two end characters in a row, are not sent, though they keep their position in Spoken.
void FMirevoSessionManage::SendTaken(const TArray<int32>& Taken, const TArray<FDialogueContent>& Spoken)
{
	const UZARUSettings* Settings = GetZARUSettings();
	for (const int32 Position : Taken)
	{
		const FDialogueContent& Entry = Spoken[Position];
		if (Entry.bProcessed || Entry.Content.IsEmpty())
		{
			continue;
		}
		// An index is handed out only for a sentence that really went out, so
		// the queue never waits 30 s for a request the server never saw.
		if (!RequestSpeechSynthesis(NextIndex, Entry.Content, Settings->Teller))
		{
			UE_LOG(ZARULog, Warning, TEXT("No local link: a sentence is not spoken"));
			continue;
		}
		const int32 Index = NextIndex++;
		FMirevoSession& Session = Sessions.Add(Index, FMirevoSession());
		Session.Index = Index;
		Session.Content = Entry.Content;
	}
}

void FMirevoSessionManage::OnLinkClosed()
{
	// Their answers would come on the closed link: what was answered still
	// plays (its files stay), the rest is sent again once a server is ready.
	for (TPair<int32, FMirevoSession>& Pair : Sessions)
	{
		// Audio is set when a successful result arrives, so an empty one means the request is
		// still unanswered.
		if (Pair.Value.Audio.IsEmpty())
		{
			Pair.Value.bResend = true;
		}
	}
}

void FMirevoSessionManage::OnServerReady()
{
	const UZARUSettings* Settings = GetZARUSettings();
	TArray<int32> Keys;
	Sessions.GetKeys(Keys);
	// The map has no useful order; sorting sends the sentences in the order they were first asked
	// for. The keys are a copy, so removing a session in the loop does no harm.
	Keys.Sort();
	for (const int32 Index : Keys)
	{
		FMirevoSession& Session = *Sessions.Find(Index);
		if (!Session.bResend)
		{
			continue;
		}
		Session.bResend = false;
		if (!Settings || !RequestSpeechSynthesis(Index, Session.Content, Settings->Teller))
		{
			UE_LOG(ZARULog, Warning, TEXT("Sentence %i could not be sent again; it is skipped"), Index);
			Sessions.Remove(Index);
			continue;
		}
		// Its wait starts over with the new server.
		Session.CurrentTime = 0.0f;
		UE_LOG(ZARULog, Display, TEXT("Sentence %i sent again to the restarted local server"), Index);
	}
}

// Without a character the skeleton and pose asset stay unset. The response parser and factory are
// tried first, and building directly from the JSON text is the fallback; null means that both
// failed.
UAnimSequence* FMirevoSessionManage::BuildAnimation(const FString& JsonText) const
{
	FVeskATLAnimInfo Info;
	if (const AMetaHumanCharacter* Speaker = Character.Get())
	{
		if (const FPoseTable* Row = Speaker->GetPoseTable())
		{
			Info.Skeleton = Row->Skeleton.LoadSynchronous();
			Info.PoseAsset = Row->PoseAsset.LoadSynchronous();
		}
	}
	// The neck and eye tracks need the bone table, or their motion is dropped.
	UVisemeSDKBoneMappingAsset* Bones = NewObject<UVisemeSDKBoneMappingAsset>();
	Bones->BoneMappings = FaceBoneNameTable();
	const FATLMappingsInfo Mappings(Info.PoseAsset, Bones, true);
	TSharedPtr<FVisemeSDKATLResponse> Response = MakeShared<FVisemeSDKATLResponse>();
	Response->ParseContentString(JsonText);
	UAnimSequence* Anim = FAnimSequenceFactory::CreateAnimSequence(Info.Skeleton, 2, Mappings, Response.Get(), FString(), nullptr, FString());
	if (!Anim)
	{
		Anim = CreateAnimSequenceFromJson(JsonText, Info);
	}
	return Anim;
}

void FMirevoSessionManage::OnSpeechResult(int32 Index, const FString& AudioPath, const FString& BlendShapeJsonPath, uint8 Result)
{
	// The session may be gone by the time its answer comes, for example after Tick dropped it for
	// waiting too long.
	FMirevoSession* Session = Sessions.Find(Index);
	if (!Session)
	{
		return;
	}
	if (Result != (uint8)EIdentifySynthesisResults::ISR_Success)
	{
		Sessions.Remove(Index);
		ensureMsgf(false, TEXT("Speech synthesis of sentence %i failed with %i"), Index, (int32)Result);
		return;
	}
	if (AudioPath.IsEmpty() || BlendShapeJsonPath.IsEmpty())
	{
		Sessions.Remove(Index);
		return;
	}
	Session->Audio = AudioPath;
	Session->BlendShape = BlendShapeJsonPath;
	FString JsonText;
	const FString JsonPath = MirevoSession::DecodeServerFile(BlendShapeJsonPath, MirevoSession::GetServerSavedDir(ServerPath), TEXT("BlendShape/Local"), MaxBlendShapeBytes);
	if (!JsonPath.IsEmpty())
	{
		FFileHelper::LoadFileToString(JsonText, *JsonPath);
	}
	else
	{
		UE_LOG(ZARULog, Warning, TEXT("Sentence %i: the curve file is not one of the local server's results"), Index);
	}
	// JsonText is empty when the path was refused or the file did not load. If no animation comes
	// of it, the branch below removes the session.
	if (UAnimSequence* Anim = BuildAnimation(JsonText))
	{
		Session->SetAnimation(Anim);
	}
	else if (Character.IsValid())
	{
		// The character is there but cannot play it (no skeleton, no frames):
		// it would only wait out its time at the head of the queue.
		UE_LOG(ZARULog, Warning, TEXT("Sentence %i: no face animation could be built from its curve file; it is skipped"), Index);
		Sessions.Remove(Index);
	}
}

void FMirevoSessionManage::Tick(float DeltaTime)
{
	FLocalSessionManage::Tick(DeltaTime);
	AMetaHumanCharacter* Speaker = Character.Get();
	// Nothing ages while a sentence is being spoken, so a long sentence does not use up the
	// waiting time of the one behind it.
	if (Sessions.IsEmpty() || !Speaker || !IsSpeakingOn() || Speaker->SpeakingTimer.IsSpeaking())
	{
		return;
	}
	TArray<int32> Keys;
	Sessions.GetKeys(Keys);
	Keys.Sort();
	// Indexes rise in the order of sending, so the smallest key is the next sentence to speak.
	// Later ones wait behind it even when their answers came first.
	const int32 Head = Keys[0];
	FMirevoSession& Session = *Sessions.Find(Head);
	if (Session.IsComplete())
	{
		Speaker->ServerSavedDir = MirevoSession::GetServerSavedDir(ServerPath);
		Speaker->PlaySession(Session);
		OnSentenceStarted.Broadcast(Session);
		// Removing destroys the session and takes its animation off the root, so it comes after
		// PlaySession and the broadcast, which both use it.
		Sessions.Remove(Head);
		return;
	}
	// One waiting for the restarted server to be sent again does not age until it is.
	if (!Session.bResend)
	{
		// Only the head of the queue ages. The next sentence starts its own wait once it becomes
		// the head.
		Session.CurrentTime += DeltaTime;
	}
	if (Session.CurrentTime >= HeadTimeout)
	{
		UE_LOG(ZARULog, Warning, TEXT("Sentence %i dropped after waiting %.0f s"), Head, HeadTimeout);
		Sessions.Remove(Head);
	}
}

// Destroys the character it replaces, so callers must not go on using the old one. Passing the
// same character again changes nothing; passing null destroys the old one, and Tick then neither
// plays nor drops sentences.
void FMirevoSessionManage::SetCharacter(AMetaHumanCharacter* NewCharacter)
{
	AMetaHumanCharacter* Previous = Character.Get();
	if (Previous && Previous != NewCharacter)
	{
		Previous->Destroy();
	}
	Character = NewCharacter;
}
