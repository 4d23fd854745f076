/*
 * Sends one request per vendor step to the Viseme SDK's API manager and polls on later frames for
 * the answer. Run first sees to a guest token where none is set, then sends the request once, then
 * waits: latent calls are noticed by a change in the target's Fired count, stream events by new
 * entries in its Events list. Results are printed and added to Records. LastSound carries speech
 * from a tts or combo step, or a loaded WAV, to later lipsync and stream steps.
 */
#include "VendorSteps.h"

#include "Animation/AnimSequence.h"
#include "Animation/PoseAsset.h"
#include "BaseStreamAction.h"
#include "Engine/Engine.h"
#include "Engine/World.h"
#include "Misc/FileHelper.h"
#include "SoundWaveFactory.h"
#include "VisemeSDKAPIManager.h"
#include "VisemeSDKRequestsManager.h"
#include "VisemeSDKSettings.h"

#include <cmath>
#include <sstream>

namespace
{
	// What a Blueprint graph would be: the latent calls' callback target and
	// the stream node's pin handlers. It keeps the results alive.
	class UVendorStepTarget : public UObject
	{
		VESK_CLASS(UVendorStepTarget, UObject)
	public:
		// The target is also handed to the manager's calls as their context object. It is created
		// without an outer that belongs to a world, so it has to name the current world itself.
		virtual UWorld* GetWorld() const override { return GEngine ? GEngine->VeskGetCurrentWorld() : nullptr; }

		// Only counts. Run compares the count with the one noted before the request, and the
		// outputs themselves arrive through the references given to the call.
		UFUNCTION() void OnLatentDone(int32 Linkage) { ++Fired; }
		UFUNCTION() void OnStreamStarted(UAnimSequence* OutAnimation, UATLStreamBuffer* Buffer, bool bSuccess, FString Error)
		{
			Events.push_back({"started", OutAnimation, bSuccess, VeskStringToUtf8(Error)});
			// Kept so that the animations in the buffer can be counted once the stream has ended.
			StreamBuffer = Buffer;
		}
		UFUNCTION() void OnStreamChunk(UAnimSequence* OutAnimation, UATLStreamBuffer* Buffer, bool bSuccess, FString Error)
		{
			Events.push_back({"chunk", OutAnimation, bSuccess, VeskStringToUtf8(Error)});
			Held.Add(OutAnimation);
		}
		UFUNCTION() void OnStreamCompleted(UAnimSequence* OutAnimation, UATLStreamBuffer* Buffer, bool bSuccess, FString Error)
		{
			Events.push_back({"completed", OutAnimation, bSuccess, VeskStringToUtf8(Error)});
			Held.Add(OutAnimation);
		}

		// The garbage collector does not look into a std::vector of plain structs, so Animation
		// here keeps nothing alive; the handlers add chunk and completed animations to Held for
		// that.
		struct FEvent
		{
			std::string Pin;
			UAnimSequence* Animation = nullptr;
			bool bSuccess = false;
			std::string Error;
		};
		int32 Fired = 0;
		std::vector<FEvent> Events;
		// Entries are added and not taken out, so results stay loaded as long as the target lives.
		UPROPERTY() TArray<UObject*> Held;
		UPROPERTY() UATLStreamBuffer* StreamBuffer = nullptr;
		UPROPERTY() USoundWave* LastSound = nullptr;
		UPROPERTY() UBaseStreamAction* Node = nullptr;
		// The latent calls write their outputs here, as into a graph's
		// variables, so a collection in the frame they finish keeps what they hold.
		UPROPERTY() FVisemeSDKATLOutput ATLOutput;
		UPROPERTY() FVisemeSDKTTSOutput TTSOutput;
		UPROPERTY() FVisemeSDKComboOutput ComboOutput;
	};
}

IMPLEMENT_VESK_CLASS(UVendorStepTarget, "/Script/ZARUDriver")
{
	VESK_PROPERTY(Held);
	VESK_PROPERTY(StreamBuffer);
	VESK_PROPERTY(LastSound);
	VESK_PROPERTY(Node);
	VESK_PROPERTY(ATLOutput);
	VESK_PROPERTY(TTSOutput);
	VESK_PROPERTY(ComboOutput);
	// NextLatentInfo gives this function by name as text, so the two spellings must stay the same.
	VESK_FUNCTION(OnLatentDone);
	VESK_FUNCTION(OnStreamStarted);
	VESK_FUNCTION(OnStreamChunk);
	VESK_FUNCTION(OnStreamCompleted);
}

namespace ZARUDriver
{
	namespace
	{
		std::string Fixed(double Value, int Decimals = 2)
		{
			std::ostringstream Out;
			Out.setf(std::ios::fixed);
			Out.precision(Decimals);
			Out << Value;
			return Out.str();
		}

		// Length, curve count and the curve that rose highest.
		nlohmann::json DescribeAnimation(const UAnimSequence* Animation)
		{
			// Seconds and curves are set even without an animation, because AnimationLine reads
			// both unconditionally. The peak entries are then missing, and it falls back to "-"
			// and 0.
			nlohmann::json Out{{"seconds", 0.0}, {"curves", 0}};
			if (!Animation)
			{
				return Out;
			}
			const float Length = Animation->GetPlayLength();
			std::string Peak;
			// Starting from 0 means that a curve which never rises above zero is not named; Peak
			// is then an empty string.
			float PeakValue = 0.f;
			int32 Curves = 0;
			// Samples 30 times a second. The small tolerance keeps the sample at the very end from
			// being lost to rounding in the repeated addition: a length of 1 s gives 31 samples. A
			// peak that falls between two samples is not seen.
			for (float Time = 0.f; Time <= Length + 1e-4f; Time += 1.f / 30.f)
			{
				const TArray<TPair<FName, float>> Values = Animation->EvaluateCurves(Time);
				Curves = FMath::Max(Curves, Values.Num());
				for (const TPair<FName, float>& Value : Values)
				{
					if (Value.Value > PeakValue)
					{
						PeakValue = Value.Value;
						Peak = VeskStringToUtf8(Value.Key.ToString());
					}
				}
			}
			// Rounded for the report: 2.3456 s becomes 2.35, while the peak keeps three decimals.
			Out["seconds"] = std::round(Length * 100) / 100;
			Out["curves"] = Curves;
			Out["peak_curve"] = Peak;
			Out["peak"] = std::round(PeakValue * 1000) / 1000;
			return Out;
		}

		std::string AnimationLine(const nlohmann::json& Animation)
		{
			return "animation of " + Fixed(Animation["seconds"].get<double>()) + " s, " + std::to_string(Animation["curves"].get<int>()) + " curves, highest "
				+ Animation.value("peak_curve", std::string("-")) + " " + Fixed(Animation.value("peak", 0.0), 3);
		}

		EComboMode ComboMode(const std::string& Name)
		{
			// Any name other than the two tested selects the full chain of chat, speech and face.
			return Name == "tts-atl" ? EComboMode::ETTS_ATL : Name == "chat-tts" ? EComboMode::ECHAT_TTS : EComboMode::ECHAT_TTS_ATL;
		}
	}

	// What has to last between frames and between steps. The latent calls get references to
	// bSuccess, Error and ChatOutput and fill them frames later, so these live here and not on
	// Run's stack.
	struct FVendorSteps::FState
	{
		UVendorStepTarget* Target = nullptr;
		int32 NextUUID = 1;
		int32 FiredBefore = 0;
		size_t EventsBefore = 0;
		bool bSuccess = false;
		FString Error;
		FVisemeSDKChatOutput ChatOutput;
		nlohmann::json Records = nlohmann::json::array();
		bool bRequestSent = false;
		// Set by the guest-token answer; null while none was asked for.
		TSharedPtr<bool> TokenAnswered;

		FLatentActionInfo NextLatentInfo()
		{
			// Noted just before the request goes out, so the next callback makes the counts
			// differ. Each call gets a UUID of its own, since the engine tells the latent actions
			// of one target apart by it.
			FiredBefore = Target->Fired;
			return FLatentActionInfo(1, NextUUID++, TEXT("OnLatentDone"), Target);
		}
	};

	FVendorSteps::FVendorSteps(std::function<void(const std::string&)> InPrint) : State(new FState()), Print(std::move(InPrint)) {}

	FVendorSteps::~FVendorSteps()
	{
		// The target exists only once a step has got as far as creating it.
		if (State->Target)
		{
			State->Target->RemoveFromRoot();
		}
	}

	nlohmann::json FVendorSteps::Report() const { return State->Records; }

	FVendorSteps::EResult FVendorSteps::Run(const FStep& Step, double StepTime, bool bFirstFrame, std::string& Why)
	{
		FState& S = *State;
		UVisemeSDKAPIManager* Manager = UVisemeSDKAPIManager::GetVisemeSDKAPIManager();
		if (!Manager)
		{
			Why = "the vendor module's API manager is not running";
			return EResult::Failed;
		}
		// Made on first use and rooted, because State is no UObject and the garbage collector
		// would not see its pointer.
		if (!S.Target)
		{
			S.Target = NewObject<UVendorStepTarget>();
			S.Target->AddToRoot();
		}
		const std::string& What = Step.Args[0];
		USkeleton* Skeleton = LoadObject<USkeleton>(nullptr, TEXT("/Game/MetaHuman/Face_Skeleton"));
		UPoseAsset* Poses = LoadObject<UPoseAsset>(nullptr, TEXT("/Game/MetaHuman/Face_PoseAsset"));
		FVisemeSDKATLInput ATLInput;
		ATLInput.Skeleton = Skeleton;
		ATLInput.BlendShapeCurveInterpMode = RCIM_Cubic;
		ATLInput.MappingsInfo = FATLMappingsInfo(Poses, nullptr, true);

		// Clears the mark once per step. Waiting for a token can take many frames, so the first
		// frame itself is not a reliable moment to send the request.
		if (bFirstFrame)
		{
			S.bRequestSent = false;
		}
		// As a game without a configured token would: a guest token first, kept in memory.
		UVisemeSDKSettings* Settings = GetMutableDefault<UVisemeSDKSettings>();
		// The second condition brings a step back in here after the answer has filled the token,
		// so that the flag is reset and the news printed. A new conversation sends nothing that
		// would need a token, so it skips this.
		if (What != "reset-chat" && (Settings->APIToken.IsEmpty() || S.TokenAnswered))
		{
			if (!S.TokenAnswered)
			{
				S.TokenAnswered = MakeShared<bool>(false);
				// The lambda shares ownership of the flag instead of pointing into State, so an
				// answer that comes after this object is gone still has a flag to write to.
				Manager->GetRequestsManager()->APITokenRequest(FOnVisemeSDKToken::CreateLambda([Answered = S.TokenAnswered](const FString&) { *Answered = true; }));
			}
			if (!*S.TokenAnswered)
			{
				// Token and answer share one bound: if the token takes 10 s of 30, the request has
				// 20 s left. After a timeout the flag stays set up, so the next step waits for the
				// same answer and does not ask again.
				if (StepTime >= Step.Seconds)
				{
					Why = "no guest token from the vendor service within " + Fixed(Step.Seconds, 0) + " s";
					return EResult::Failed;
				}
				return EResult::Running;
			}
			// Reset before the token is looked at, so that after an empty answer a later step asks
			// anew.
			S.TokenAnswered.Reset();
			if (Settings->APIToken.IsEmpty())
			{
				Why = "the vendor service gave no guest token";
				return EResult::Failed;
			}
			Print("  the vendor service gave a guest token (kept in memory only)");
		}
		if (!S.bRequestSent)
		{
			// Marked first, so later frames of this step only wait. The outputs are emptied as
			// well; a result of the step before could otherwise be taken for this one's.
			S.bRequestSent = true;
			S.bSuccess = false;
			S.Error.Empty();
			S.Target->ATLOutput = FVisemeSDKATLOutput();
			S.ChatOutput = FVisemeSDKChatOutput();
			S.Target->TTSOutput = FVisemeSDKTTSOutput();
			S.Target->ComboOutput = FVisemeSDKComboOutput();
			S.EventsBefore = S.Target->Events.size();
			if (What == "reset-chat")
			{
				Manager->ResetChat();
				Print("  a new conversation: chat id " + std::to_string(Manager->GetChatID()) + ", empty history");
				S.Records.push_back({{"step", What}, {"chat_id", Manager->GetChatID()}});
				return EResult::Done;
			}
			if (What == "chat")
			{
				FVisemeSDKChatInput Input;
				Input.Text = VeskUtf8ToString(Step.Args[1]);
				Manager->ChatBot(Input, S.bSuccess, S.ChatOutput, S.Error, S.NextLatentInfo(), S.Target);
			}
			else if (What == "tts")
			{
				FVisemeSDKTTSInput Input;
				Input.Text = VeskUtf8ToString(Step.Args[1]);
				Manager->TTSTextToSpeech(Input, S.bSuccess, S.Target->TTSOutput, S.Error, S.NextLatentInfo(), S.Target);
			}
			else if (What == "combo")
			{
				FVisemeSDKComboInput Input;
				Input.ComboMode = ComboMode(Step.Args[1]);
				Input.ChatInput.Text = VeskUtf8ToString(Step.Args[2]);
				// The same words fill both inputs, since one mode starts with speech and the
				// others with chat.
				Input.TTSInput.Text = Input.ChatInput.Text;
				Input.ATLInput = ATLInput;
				Manager->Combo(Input, S.bSuccess, S.Target->ComboOutput, S.Error, S.NextLatentInfo(), S.Target);
			}
			else
			{
				// lipsync and stream: a WAV file, or the speech of the last tts or combo step.
				if (Step.Args.size() > 1)
				{
					TArray<uint8> Bytes;
					if (!FFileHelper::LoadFileToArray(Bytes, *VeskUtf8ToString(Step.Args[1])))
					{
						Why = "cannot read " + Step.Args[1];
						return EResult::Failed;
					}
					FString SoundError;
					// A named file replaces the remembered sound for later steps too. An unusable
					// file leaves it null, so the next step without a file has nothing to upload.
					S.Target->LastSound = FSoundWaveFactory::CreateSoundWave(Bytes, SoundError, nullptr, FString());
					if (!S.Target->LastSound)
					{
						Why = Step.Args[1] + " is no usable WAV file: " + VeskStringToUtf8(SoundError);
						return EResult::Failed;
					}
				}
				if (!S.Target->LastSound)
				{
					Why = "no sound to upload: name a WAV file or run vendor tts first";
					return EResult::Failed;
				}
				ATLInput.Sound = S.Target->LastSound;
				if (What == "lipsync")
				{
					Manager->ATLAudioToLipsync(ATLInput, S.bSuccess, S.Target->ATLOutput, S.Error, S.NextLatentInfo(), S.Target);
				}
				else
				{
					UBaseStreamAction* Node = UBaseStreamAction::ATLStream(ATLInput);
					// The node is held by the target while the stream runs. The handlers are bound
					// before Activate, so an event raised during activation is not missed.
					S.Target->Node = Node;
					Node->Started.AddDynamic(S.Target, &UVendorStepTarget::OnStreamStarted);
					Node->Chunk.AddDynamic(S.Target, &UVendorStepTarget::OnStreamChunk);
					Node->Completed.AddDynamic(S.Target, &UVendorStepTarget::OnStreamCompleted);
					Node->Activate();
				}
			}
		}

		// Reached in the same call that sent the request, so an answer that comes at once does not
		// cost another frame.
		nlohmann::json Record{{"step", What}};
		if (What == "stream")
		{
			// Goes only through the events added since the last call, so each one is printed once.
			for (size_t Index = S.EventsBefore; Index < S.Target->Events.size(); ++Index)
			{
				const UVendorStepTarget::FEvent& Event = S.Target->Events[Index];
				if (Event.Pin == "chunk")
				{
					Print("  chunk: " + (Event.bSuccess ? AnimationLine(DescribeAnimation(Event.Animation)) : "no animation: " + Event.Error));
				}
				else if (Event.Pin == "started")
				{
					Print(Event.bSuccess ? "  the stream went out" : "  the stream did not go out: " + Event.Error);
				}
			}
			// The stream is over when its newest event is "completed" and arrived since the last
			// call. This has to be worked out before the next line moves EventsBefore to the end
			// of the list.
			const bool bCompleted = !S.Target->Events.empty() && S.Target->Events.back().Pin == "completed" && S.Target->Events.size() > S.EventsBefore;
			S.EventsBefore = S.Target->Events.size();
			if (!bCompleted)
			{
				if (StepTime >= Step.Seconds)
				{
					Why = "the stream did not end within " + Fixed(Step.Seconds, 0) + " s";
					return EResult::Failed;
				}
				return EResult::Running;
			}
			const UVendorStepTarget::FEvent& End = S.Target->Events.back();
			// Counts from the start of the list, not from EventsBefore, because the chunks came in
			// over many frames and most were passed in earlier calls.
			int32 Chunks = 0;
			nlohmann::json ChunkRecords = nlohmann::json::array();
			for (const UVendorStepTarget::FEvent& Event : S.Target->Events)
			{
				if (Event.Pin == "chunk")
				{
					++Chunks;
					ChunkRecords.push_back(DescribeAnimation(Event.Animation));
				}
			}
			// The buffer's own count, reported beside the chunk events; it is 0 when no buffer was
			// handed over.
			const int32 Buffered = S.Target->StreamBuffer ? S.Target->StreamBuffer->Buffer.Num() : 0;
			Record["chunks"] = ChunkRecords;
			Record["buffered"] = Buffered;
			Record["success"] = End.bSuccess;
			S.Records.push_back(Record);
			S.Target->Events.clear();
			S.EventsBefore = 0;
			if (!End.bSuccess)
			{
				Why = "the stream ended with an error: " + End.Error;
				return EResult::Failed;
			}
			Print("  the stream ended: " + std::to_string(Buffered) + " chunk animation(s) in its buffer");
			return EResult::Done;
		}

		// An unchanged count means that the latent call has not finished. Running out of time here
		// adds no record, while an answer that reports failure does.
		if (S.Target->Fired == S.FiredBefore)
		{
			if (StepTime >= Step.Seconds)
			{
				Why = "no answer within " + Fixed(Step.Seconds, 0) + " s";
				return EResult::Failed;
			}
			return EResult::Running;
		}
		Record["success"] = S.bSuccess;
		if (!S.bSuccess)
		{
			Record["error"] = VeskStringToUtf8(S.Error);
			S.Records.push_back(Record);
			Why = "the vendor service's answer failed: " + VeskStringToUtf8(S.Error);
			return EResult::Failed;
		}
		if (What == "chat")
		{
			Record["reply"] = VeskStringToUtf8(S.ChatOutput.Text);
			Print("  reply: " + Record["reply"].get<std::string>());
		}
		else if (What == "tts")
		{
			// Lets a later lipsync or stream step without a file upload this speech.
			S.Target->LastSound = S.Target->TTSOutput.Sound;
			Record["sound_seconds"] = std::round(S.Target->TTSOutput.Sound->GetDuration() * 100) / 100;
			Print("  speech: a sound wave of " + Fixed(S.Target->TTSOutput.Sound->GetDuration()) + " s");
		}
		else if (What == "combo")
		{
			const FVisemeSDKComboOutput& Out = S.Target->ComboOutput;
			// A combo may come back without some of its parts, so each is printed only when
			// present, and a missing sound leaves the earlier LastSound in place.
			if (Out.TTSOutput.Sound)
			{
				S.Target->LastSound = Out.TTSOutput.Sound;
				Record["sound_seconds"] = std::round(Out.TTSOutput.Sound->GetDuration() * 100) / 100;
			}
			// ComboOutput is emptied by the next request; Held keeps the animation beyond that.
			S.Target->Held.Add(Out.ATLOutput.Animation);
			Record["reply"] = VeskStringToUtf8(Out.ChatOutput.Text);
			Record["animation"] = DescribeAnimation(Out.ATLOutput.Animation);
			if (!Out.ChatOutput.Text.IsEmpty())
			{
				Print("  reply: " + Record["reply"].get<std::string>());
			}
			if (Out.TTSOutput.Sound)
			{
				Print("  speech: a sound wave of " + Fixed(Out.TTSOutput.Sound->GetDuration()) + " s");
			}
			if (Out.ATLOutput.Animation)
			{
				Print("  face: " + AnimationLine(Record["animation"]));
			}
		}
		else if (What == "lipsync")
		{
			S.Target->Held.Add(S.Target->ATLOutput.Animation);
			Record["animation"] = DescribeAnimation(S.Target->ATLOutput.Animation);
			// Printed even without an animation, and then reads "animation of 0.00 s, 0 curves,
			// highest - 0.000".
			Print("  face: " + AnimationLine(Record["animation"]));
		}
		S.Records.push_back(Record);
		return EResult::Done;
	}
}
