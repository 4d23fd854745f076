// The chat screen's session manager, the top layer over the local link
// (SessionManage.h): it cuts answers into sentences and sends each new one to
// the local server as message 16, one session per sentence sent. A result
// (message 17) is checked (its curve file must be one of the server's results)
// and the face animation is built from that file; a failed result, or one
// whose animation cannot be built, drops its sentence. Finished sentences play
// on the character strictly in index order; the one at the head of the queue
// is dropped after HeadTimeout. Sentences a closed link never answered are sent
// again once the next server accepts the speech keys.
#pragma once

#include "CoreMinimal.h"
#include "Session/MirevoSentenceStream.h"
#include "Session/SessionManage.h"
#include "UObject/ObjectMacros.h"
#include "UObject/WeakObjectPtrTemplates.h"

class AMetaHumanCharacter;
class UAnimSequence;

USTRUCT()
struct FDialogueContent
{
	VESK_STRUCT(FDialogueContent)

	FDialogueContent() = default;
	explicit FDialogueContent(const FString& InContent) : Content(InContent) {}
	explicit FDialogueContent(FString&& InContent) : Content(MoveTemp(InContent)) {}

	UPROPERTY() FString Content;
	UPROPERTY() bool bProcessed = false;
	UPROPERTY() float CurrentTime = 0.0f;
};

USTRUCT()
struct FMirevoSession
{
	VESK_STRUCT(FMirevoSession)

	FMirevoSession() = default;
	// One session owns its sequence's place in the root set, so it moves and is not copied.
	FMirevoSession(const FMirevoSession&) = delete;
	FMirevoSession& operator=(const FMirevoSession&) = delete;
	FMirevoSession(FMirevoSession&& Other) noexcept;
	FMirevoSession& operator=(FMirevoSession&& Other) noexcept;
	// Takes the sequence out of the root set: the manager is no object the
	// collector sees.
	virtual ~FMirevoSession();

	bool IsComplete() const { return !Audio.IsEmpty() && Animation != nullptr; }
	// Stores Sequence and keeps it in the root set while the session holds it.
	void SetAnimation(UAnimSequence* Sequence);

	UPROPERTY() int32 Index = 0;
	UPROPERTY() bool bComplete = false;
	// AudioPath of message 17 as it came: Base64 of the WAV file's path.
	UPROPERTY() FString Audio;
	// BlendShapeJsonPath of message 17 as it came: Base64 of the curve file's path.
	UPROPERTY() FString BlendShape;
	UPROPERTY() UAnimSequence* Animation = nullptr;
	UPROPERTY() FString Content;
	// Seconds waited at the head of the queue.
	UPROPERTY() float CurrentTime = 0.0f;
	// Sent to a server whose link closed before it answered: sent again to the next one.
	bool bResend = false;
};

// A sentence whose face animation and sound were just started on the character.
DECLARE_MULTICAST_DELEGATE_OneParam(FOnMirevoSentenceStarted, const FMirevoSession&);

class FMirevoSessionManage : public FLocalSessionManage
{
public:
	virtual ~FMirevoSessionManage() override;
	virtual void Init(UWorld* World) override;
	virtual void Tick(float DeltaTime) override;
	virtual void SetKeys(const FString& InAppKey, const FString& InToken, int32 InExpireTime) override;
	virtual void OnSpeechResult(int32 Index, const FString& AudioPath, const FString& BlendShapeJsonPath, uint8 Result) override;

	// Text is the whole answer so far; bFinal once the answer is complete.
	void Speak(const FString& Text, TArray<FDialogueContent>& Spoken, bool bFinal);
	void SpeakSentences(const TArray<FString>& Sentences, TArray<FDialogueContent>& Spoken, bool bFinal);
	// Piece is the new text of the answer in Stream: the same sentences go out
	// as Speak over the whole text would send, but only Piece is scanned.
	void SpeakPiece(const FString& Piece, FMirevoSentenceStream& Stream, TArray<FDialogueContent>& Spoken, bool bFinal);
	static TArray<FDialogueContent> SplitSentences(const FString& Text);
	// Positions in Spoken of the entries appended.
	static TArray<int32> DiffSentences(TArray<FDialogueContent>& Spoken, const TArray<FDialogueContent>& New, bool bFinal);
	// DiffSentences of the stream's sentences, looking only at those the
	// spoken list does not hold yet while the two line up.
	static TArray<int32> TakeSentences(FMirevoSentenceStream& Stream, TArray<FDialogueContent>& Spoken, bool bFinal);
	void QueueSentences(const TArray<FDialogueContent>& New, TArray<FDialogueContent>& Spoken, bool bFinal);

	// The previous character is destroyed.
	void SetCharacter(AMetaHumanCharacter* NewCharacter);
	AMetaHumanCharacter* GetCharacter() const { return Character.Get(); }

	// A sentence at the head of the queue is dropped after this long.
	static constexpr float HeadTimeout = 30.0f;
	// Curve files larger than this are not read.
	static constexpr int64 MaxBlendShapeBytes = 64 * 1024 * 1024;

	TMap<int32, FMirevoSession> Sessions;
	int32 NextIndex = 0;
	FOnMirevoSentenceStarted OnSentenceStarted;

protected:
	virtual void OnLinkClosed() override;
	// Sentences a server that went away never answered go to the new one.
	virtual void OnServerReady() override;
	UAnimSequence* BuildAnimation(const FString& JsonText) const;
	// Sends the entries of Spoken at Taken that are not spoken yet, each under the next index.
	void SendTaken(const TArray<int32>& Taken, const TArray<FDialogueContent>& Spoken);

	// Weak: the world owns the actor and may end it before the screen closes.
	TWeakObjectPtr<AMetaHumanCharacter> Character;
};
