/*
 * Lets a character speak a completed session: the face's anim instance plays the animation while
 * one background thread plays the sound through Windows' MCI commands. PlaySession starts both and
 * sets SpeakingTimer to the animation's length, and the character's Tick counts it down. When the
 * timer runs out or a face montage ends, OnEndAnimation clears the face and lets the next session
 * in. The sound queue is shared by all characters and runs independently of the timer.
 */
#include "Character/MetaHumanSpeaking.h"

#include "Animation/AnimSequence.h"
#include "Character/MetaHumanAnimInstance.h"
#include "Character/MetaHumanCharacter.h"
#include "Misc/Paths.h"
#include "Session/MirevoSessionManage.h"
#include "Windows/MMSystem.h"
#include "ZARU.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

void FSpeakingTimer::Tick(float DeltaTime)
{
	// A sentence of zero length ends on the next tick instead of never.
	if (RemainingTime <= 0.0f && !bSpeaking)
	{
		return;
	}
	RemainingTime -= DeltaTime;
	if (RemainingTime > 0.0f)
	{
		return;
	}
	// The two resets follow the callback, so a new time or speaking state set inside it would be
	// lost.
	OnFinished.ExecuteIfBound();
	RemainingTime = 0.0f;
	bSpeaking = false;
}

// Blocks for the length of the sound, so it belongs on the worker thread. True means that the
// commands were sent; MCI's own results aren't read.
bool PlaySoundFile(const FString& Path)
{
	const FString Full = FPaths::ConvertRelativePathToFull(Path);
	// The path goes quoted into the command; a quote inside would end it early.
	if (Full.IsEmpty() || Full.Contains(TEXT("\"")))
	{
		return false;
	}
	// Always quoted, so a folder with blanks stays one word.
	mciSendStringW(*FString::Printf(TEXT("open \"%s\" alias music "), *Full), nullptr, 0, nullptr);
	// The word "wait" holds the call until playback ends; without it the close below would cut the
	// sound off.
	mciSendStringW(TEXT("play music wait"), nullptr, 0, nullptr);
	mciSendStringW(TEXT("close music"), nullptr, 0, nullptr);
	return true;
}

namespace
{
	// One background player: sentences play one after another on the one
	// alias, so a sound longer than its animation delays the next sound
	// instead of making its open fail.
	class FSoundPlayer
	{
	public:
		static FSoundPlayer& Get()
		{
			static FSoundPlayer Player;
			return Player;
		}
		void Play(const FString& Path)
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			Queue.push_back(Path);
			// The thread starts with the first sound, so a run without speech never creates one.
			if (!Worker.joinable())
			{
				Worker = std::thread([this] { Run(); });
			}
			Wake.notify_one();
		}
		void Stop()
		{
			{
				std::lock_guard<std::mutex> Lock(Mutex);
				// Drops the sentences still waiting. The worker stays alive for the next Play.
				Queue.clear();
			}
			mciSendStringW(TEXT("stop music"), nullptr, 0, nullptr);
		}
		~FSoundPlayer()
		{
			{
				std::lock_guard<std::mutex> Lock(Mutex);
				// Set under the lock, so the worker can't miss it between testing its condition
				// and going to sleep.
				bQuit = true;
				Queue.clear();
			}
			Wake.notify_one();
			mciSendStringW(TEXT("stop music"), nullptr, 0, nullptr);
			if (Worker.joinable())
			{
				// Destroying a std::thread that is still joinable would end the process.
				Worker.join();
			}
		}

	private:
		void Run()
		{
			for (;;)
			{
				FString Path;
				{
					std::unique_lock<std::mutex> Lock(Mutex);
					// The condition is tested again at each wake-up, so a wake-up without cause
					// does no harm.
					Wake.wait(Lock, [this] { return bQuit || !Queue.empty(); });
					if (bQuit)
					{
						return;
					}
					Path = Queue.front();
					Queue.pop_front();
				}
				// Plays after the lock is released; otherwise Play and Stop would block the game
				// for the length of a sound.
				PlaySoundFile(Path);
			}
		}
		std::mutex Mutex;
		std::condition_variable Wake;
		std::deque<FString> Queue;
		std::thread Worker;
		bool bQuit = false;
	};
}

namespace MirevoSpeaking
{
	void QueueSound(const FString& Path) { FSoundPlayer::Get().Play(Path); }
	void StopSounds() { FSoundPlayer::Get().Stop(); }
}

// Null if the character, its face or a matching anim instance is missing; callers then go on
// without the face.
static UMetaHumanFaceAnimInstance* GetFaceInstance(AMetaHumanCharacter* Character)
{
	USkeletalMeshComponent* Face = Character ? Character->GetFace() : nullptr;
	return Face ? Cast<UMetaHumanFaceAnimInstance>(Face->GetAnimInstance()) : nullptr;
}

void AMetaHumanCharacter::BeginPlay()
{
	Super::BeginPlay();
	if (UMetaHumanFaceAnimInstance* FaceInstance = GetFaceInstance(this))
	{
		FaceInstance->OnMontageEnded.AddUniqueDynamic(this, &AMetaHumanCharacter::OnEndMontage);
	}
	SpeakingTimer.OnFinished.BindUObject(this, &AMetaHumanCharacter::OnEndAnimation);
}

void AMetaHumanCharacter::Tick(float DeltaSeconds)
{
	Super::Tick(DeltaSeconds);
	SpeakingTimer.Tick(DeltaSeconds);
}

// A session offered while another is speaking, or before it is complete, is ignored and not
// queued.
void AMetaHumanCharacter::PlaySession(FMirevoSession& Session)
{
	if (SpeakingTimer.IsSpeaking() || !Session.IsComplete())
	{
		return;
	}
	if (UMetaHumanFaceAnimInstance* FaceInstance = GetFaceInstance(this))
	{
		FaceInstance->AnimationCache = Session.Animation;
		FaceInstance->bPlayAnimationCache = true;
		// The face's instance may have been replaced since BeginPlay.
		FaceInstance->OnMontageEnded.AddUniqueDynamic(this, &AMetaHumanCharacter::OnEndMontage);
	}
	if (!Session.Audio.IsEmpty())
	{
		const FString Path = MirevoSession::DecodeServerFile(Session.Audio, ServerSavedDir, TEXT("Sound/Local"), 512ll * 1024 * 1024);
		if (!Path.IsEmpty())
		{
			PlayAudio(Path);
		}
		else
		{
			UE_LOG(ZARULog, Warning, TEXT("Sentence %i: the sound is not one of the local server's results"), Session.Index);
		}
	}
	SpeakingTimer.SetSpeaking(true);
	// Animation is used here without a check, so IsComplete must not let a session through that
	// has none. A refused sound doesn't stop the sentence: face and timer run on in silence.
	SpeakingTimer.SetRemainingTime(Session.Animation->GetPlayLength());
}

void AMetaHumanCharacter::PlayAudio(const FString& Path)
{
	MirevoSpeaking::QueueSound(Path);
}

void AMetaHumanCharacter::StopAudio()
{
	MirevoSpeaking::StopSounds();
}

void AMetaHumanCharacter::OnEndAnimation()
{
	SpeakingTimer.SetSpeaking(false);
	if (UMetaHumanFaceAnimInstance* FaceInstance = GetFaceInstance(this))
	{
		FaceInstance->bPlayAnimationCache = false;
		FaceInstance->AnimationCache = nullptr;
	}
}

// An interrupted montage ends the sentence just like one that played out.
void AMetaHumanCharacter::OnEndMontage(UAnimMontage* Montage, bool bInterrupted)
{
	OnEndAnimation();
}

IMPLEMENT_VESK_CLASS(AMetaHumanCharacter, "/Script/ZARU")
{
	VESK_CONFIG("Game");
	VESK_FUNCTION(OnEndAnimation);
	VESK_FUNCTION(OnEndMontage);
}
