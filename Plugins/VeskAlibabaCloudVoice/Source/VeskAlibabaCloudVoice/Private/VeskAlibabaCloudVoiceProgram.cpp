// Synthesis through the outside helper program: lookup, arguments, the child
// process run and what its output becomes.
#include "VeskAlibabaCloudVoiceProgram.h"
#include "VeskAlibabaCloudVoiceBodies.h"
#include "VeskAlibabaCloudVoiceGameThread.h"
#include "VeskAlibabaCloudVoiceManage.h"
#include "VeskNlsGlobalConfig.h"

#include "Async/Async.h"
#include "Containers/StringConv.h"
#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "Misc/Base64.h"
#include "Misc/Paths.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

#include <atomic>
#include <mutex>
#include <string>

namespace
{
	using FCondensedWriter = TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>;
	using FCondensedWriterFactory = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>;

	// Seconds slept between two looks at the child in RunProcess. It is atomic because a setter on
	// one thread may change it while a helper run on a background thread reads it; the new value
	// counts from that run's next sleep.
	std::atomic<float> GHelperPollSeconds{0.1f};
	// Guards GEngineDirOverride: an FString can't be read while another thread assigns it, and
	// FindHelperProgram reads it from background tasks.
	std::mutex GEngineDirMutex;
	// Either empty, meaning no override, or a full path ending in a slash, which is the form
	// SetEngineDirForTesting stores.
	FString GEngineDirOverride;

	// The platform folder of this build's binaries, in place of "Win64".
	const TCHAR* const HelperPlatformName = TEXT("Linux");
	// What the helper is told it may take (its -OutTime).
	constexpr double HelperOutTime = 60.0;

	// Gives null both for text that doesn't parse and for a parse that leaves no object, so
	// callers need one check only. The readers below use the object without testing it and rely on
	// that check.
	TSharedPtr<FJsonObject> ReadObject(const FString& Json)
	{
		TSharedPtr<FJsonObject> Object;
		if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Json), Object) || !Object.IsValid())
		{
			return nullptr;
		}
		return Object;
	}

	// Reads a JSON number into an integer field of whatever width T has. An absent key leaves Out
	// as it was, so the caller's defaults survive a partial object. The value passes through
	// double and is cut toward zero: 16000.9 becomes 16000.
	template <typename T>
	void ReadInteger(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key, T& Out)
	{
		double Number = 0.0;
		if (Object->TryGetNumberField(Key, Number))
		{
			Out = (T)(int64)Number;
		}
	}

	// Goes through a local value so that Out changes only when the key holds a boolean; otherwise
	// the caller's default stays.
	void ReadBool(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key, bool& Out)
	{
		bool Value = false;
		if (Object->TryGetBoolField(Key, Value))
		{
			Out = Value;
		}
	}

	// Same rule as the other two readers: a missing key keeps Out, while a key that is present
	// with an empty text does overwrite it.
	void ReadText(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key, FString& Out)
	{
		FString Value;
		if (Object->TryGetStringField(Key, Value))
		{
			Out = Value;
		}
	}

	// The bytes from a pipe or from Base64 carry no terminating zero, which the conversion macro
	// needs, so they are first copied into a std::string. The text ends at the first zero byte if
	// the data holds one.
	FString Utf8BytesToString(const uint8* Data, int32 Num)
	{
		const std::string Text((const char*)Data, (size_t)Num);
		return FString(UTF8_TO_TCHAR(Text.c_str()));
	}

	// Base64 uses no blanks and no quotes, so JSON and file paths can stand on the command line
	// without any escaping.
	FString EncodeArgument(const TArray<uint8>& Bytes)
	{
		return FBase64::Encode(Bytes.GetData(), (uint32)Bytes.Num());
	}

	// The common end of a failed helper run: the reason goes to the log and, as a TaskFailed event
	// with the caller's index, to the delegate. Both are handed to the game thread because the run
	// itself is on a background thread.
	void DeliverFailure(const FNlsNativeCallbackDelegate& Delegate, int32 Index, const FString& Reason)
	{
		LogOnGameThread(ELogVerbosity::Error, TEXT("%s"), *Reason);
		DeliverOnGameThread(Delegate, MakeHelperFailureEvent(Index, Reason));
	}
}

// The key names here must match those in JsonToNlsInfo, letter for letter: a name changed on one
// side only is not an error there, the field just silently keeps its default.
void NlsInfoToJson(const FNlsInfo& Info, FString& Out)
{
	TSharedRef<FCondensedWriter> Writer = FCondensedWriterFactory::Create(&Out);
	Writer->WriteObjectStart();
	// The enum travels as its number, so reordering its values changes the meaning of JSON that
	// was already written.
	Writer->WriteValue(TEXT("EncodingFormat"), (int32)Info.EncodingFormat);
	Writer->WriteValue(TEXT("SampleRate"), Info.SampleRate);
	Writer->WriteValue(TEXT("bIntermediateResult"), Info.bIntermediateResult);
	Writer->WriteValue(TEXT("bPunctuationPrediction"), Info.bPunctuationPrediction);
	Writer->WriteValue(TEXT("bInverseTextNormalization"), Info.bInverseTextNormalization);
	Writer->WriteValue(TEXT("MaxSentenceSilence"), Info.MaxSentenceSilence);
	Writer->WriteValue(TEXT("bEnableVoiceDetection"), Info.bEnableVoiceDetection);
	Writer->WriteValue(TEXT("MaxStartSilence"), Info.MaxStartSilence);
	Writer->WriteValue(TEXT("MaxEndSilence"), Info.MaxEndSilence);
	Writer->WriteValue(TEXT("CustomizationId"), Info.CustomizationId);
	Writer->WriteValue(TEXT("VocabularyId"), Info.VocabularyId);
	Writer->WriteValue(TEXT("PayloadParam"), Info.PayloadParam);
	Writer->WriteValue(TEXT("OutputFormat"), Info.OutputFormat);
	Writer->WriteValue(TEXT("bAutomaticallyPlaySound"), Info.bAutomaticallyPlaySound);
	Writer->WriteValue(TEXT("Teller"), Info.Teller);
	Writer->WriteValue(TEXT("VolumeValue"), Info.VolumeValue);
	Writer->WriteValue(TEXT("SpeechRate"), Info.SpeechRate);
	Writer->WriteValue(TEXT("PitchRate"), Info.PitchRate);
	Writer->WriteValue(TEXT("bEnableSubtitle"), Info.bEnableSubtitle);
	Writer->WriteValue(TEXT("bQueuePlay"), Info.bQueuePlay);
	Writer->WriteValue(TEXT("Index"), Info.Index);
	Writer->WriteObjectEnd();
	// Close ends the writer's output; Out is complete only after it.
	Writer->Close();
}

// Writes every credential field it is given, Secret included. A caller that must not pass the
// secret on has to empty it first, as MakeHelperArguments does.
void NlsUserInfoToJson(const FNlsUserInfo& UserInfo, FString& Out)
{
	TSharedRef<FCondensedWriter> Writer = FCondensedWriterFactory::Create(&Out);
	Writer->WriteObjectStart();
	Writer->WriteValue(TEXT("Token"), UserInfo.Token);
	Writer->WriteValue(TEXT("AppKey"), UserInfo.AppKey);
	Writer->WriteValue(TEXT("ID"), UserInfo.ID);
	Writer->WriteValue(TEXT("Secret"), UserInfo.Secret);
	Writer->WriteValue(TEXT("ExpireTime"), UserInfo.ExpireTime);
	Writer->WriteValue(TEXT("URL"), UserInfo.URL);
	Writer->WriteObjectEnd();
	Writer->Close();
}

// Writes an array of Key/Value objects, not one object with the indices as names, so the keys stay
// numbers. The map {3: "Hi"} becomes [{"Key":3,"Value":"Hi"}], and an empty map becomes [].
void ContentsToJson(const TMap<int32, FString>& Contents, FString& Out)
{
	TSharedRef<FCondensedWriter> Writer = FCondensedWriterFactory::Create(&Out);
	Writer->WriteArrayStart();
	for (const TPair<int32, FString>& Pair : Contents)
	{
		Writer->WriteObjectStart();
		Writer->WriteValue(TEXT("Key"), Pair.Key);
		Writer->WriteValue(TEXT("Value"), Pair.Value);
		Writer->WriteObjectEnd();
	}
	Writer->WriteArrayEnd();
	Writer->Close();
}

// The reverse of ContentsToJson, and also the test by which HandleLine tells a result from
// ordinary log text: false means the line is no JSON array. An empty array gives true and adds
// nothing. Out is not cleared first.
bool JsonToIndexedTexts(const FString& Line, TMap<int32, FString>& Out)
{
	TArray<TSharedPtr<FJsonValue>> Elements;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Line), Elements))
	{
		return false;
	}
	for (const TSharedPtr<FJsonValue>& Element : Elements)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		// An element that is no object is passed over, and the rest of the array still counts.
		if (!Element.IsValid() || !Element->TryGetObject(Object) || !Object || !Object->IsValid())
		{
			continue;
		}
		int32 Key = 0;
		FString Value;
		ReadInteger(*Object, TEXT("Key"), Key);
		ReadText(*Object, TEXT("Value"), Value);
		// A missing Key is taken as 0 and a missing Value as empty text. Add replaces, so with a
		// repeated key the last element wins.
		Out.Add(Key, Value);
	}
	return true;
}

// Lays the JSON over Out: fields without a key keep the value Out came with, and text that doesn't
// parse changes nothing. Callers that want plain defaults pass a fresh FNlsInfo.
void JsonToNlsInfo(const FString& Json, FNlsInfo& Out)
{
	const TSharedPtr<FJsonObject> Object = ReadObject(Json);
	if (!Object)
	{
		return;
	}
	// Starts from the present value, so a missing key writes the same encoding back. The detour
	// through an int32 is needed because ReadInteger fills an integer, not the enum.
	int32 Encoding = (int32)Out.EncodingFormat;
	ReadInteger(Object, TEXT("EncodingFormat"), Encoding);
	Out.EncodingFormat = (ENlsAudioEncodingFormat)(uint8)Encoding;
	ReadInteger(Object, TEXT("SampleRate"), Out.SampleRate);
	ReadBool(Object, TEXT("bIntermediateResult"), Out.bIntermediateResult);
	ReadBool(Object, TEXT("bPunctuationPrediction"), Out.bPunctuationPrediction);
	ReadBool(Object, TEXT("bInverseTextNormalization"), Out.bInverseTextNormalization);
	ReadInteger(Object, TEXT("MaxSentenceSilence"), Out.MaxSentenceSilence);
	ReadBool(Object, TEXT("bEnableVoiceDetection"), Out.bEnableVoiceDetection);
	ReadInteger(Object, TEXT("MaxStartSilence"), Out.MaxStartSilence);
	ReadInteger(Object, TEXT("MaxEndSilence"), Out.MaxEndSilence);
	ReadText(Object, TEXT("CustomizationId"), Out.CustomizationId);
	ReadText(Object, TEXT("VocabularyId"), Out.VocabularyId);
	ReadText(Object, TEXT("PayloadParam"), Out.PayloadParam);
	ReadText(Object, TEXT("OutputFormat"), Out.OutputFormat);
	ReadBool(Object, TEXT("bAutomaticallyPlaySound"), Out.bAutomaticallyPlaySound);
	ReadText(Object, TEXT("Teller"), Out.Teller);
	ReadInteger(Object, TEXT("VolumeValue"), Out.VolumeValue);
	ReadInteger(Object, TEXT("SpeechRate"), Out.SpeechRate);
	ReadInteger(Object, TEXT("PitchRate"), Out.PitchRate);
	ReadBool(Object, TEXT("bEnableSubtitle"), Out.bEnableSubtitle);
	ReadBool(Object, TEXT("bQueuePlay"), Out.bQueuePlay);
	ReadInteger(Object, TEXT("Index"), Out.Index);
}

void JsonToNlsUserInfo(const FString& Json, FNlsUserInfo& Out)
{
	const TSharedPtr<FJsonObject> Object = ReadObject(Json);
	if (!Object)
	{
		return;
	}
	ReadText(Object, TEXT("Token"), Out.Token);
	ReadText(Object, TEXT("AppKey"), Out.AppKey);
	ReadText(Object, TEXT("ID"), Out.ID);
	ReadText(Object, TEXT("Secret"), Out.Secret);
	ReadInteger(Object, TEXT("ExpireTime"), Out.ExpireTime);
	ReadText(Object, TEXT("URL"), Out.URL);
}

// UTF-8 without a terminating zero; the length comes from the converter, so characters outside
// ASCII count with all their bytes.
TArray<uint8> HelperArgumentBytes(const FString& Value)
{
	const FTCHARToUTF8 Utf8(*Value);
	return TArray<uint8>((const uint8*)Utf8.Get(), (int32)Utf8.Length());
}

// Unlike the other arguments, the contents go as UTF-16, low byte first, with a terminating zero
// unit. "[]" becomes the six bytes 5B 00 5D 00 00 00.
TArray<uint8> HelperContentsBytes(const FString& ContentsJson)
{
	TArray<uint8> Bytes;
	Bytes.Reserve((ContentsJson.Len() + 1) * 2);
	// The bound is inclusive on purpose: the extra pass at i == Len() writes the zero unit, and
	// the Reserve above counts it too.
	for (int32 i = 0; i <= ContentsJson.Len(); ++i)
	{
		const uint16 Unit = i < ContentsJson.Len() ? (uint16)ContentsJson[i] : 0;
		Bytes.Add((uint8)(Unit & 0xff));
		Bytes.Add((uint8)(Unit >> 8));
	}
	return Bytes;
}

FVeskHelperOutput::FVeskHelperOutput(const FNlsNativeCallbackDelegate& InDelegate, const FString& InAudioFile)
	: Delegate(InDelegate)
	, AudioFile(InAudioFile)
{
}

// Cuts the byte stream into lines. A read may end anywhere, even inside a UTF-8 character, so
// bytes are kept raw in Pending and turned into text only once the line is whole. With "ab"
// pending and "c\r\nd" arriving, the line "abc" is handled and "d" waits for the next call.
void FVeskHelperOutput::Consume(const uint8* Data, int32 Num)
{
	Pending.Append(Data, Num);
	int32 Start = 0;
	for (int32 i = 0; i < Pending.Num(); ++i)
	{
		if (Pending[i] == '\n')
		{
			// Drops the '\r' of a Windows line end. The test i > Start comes first so that a line
			// feed at position 0 never looks at index -1.
			const int32 End = (i > Start && Pending[i - 1] == '\r') ? i - 1 : i;
			HandleLine(Pending.GetData() + Start, End - Start);
			Start = i + 1;
		}
	}
	// Removed only after the loop: HandleLine gets pointers into Pending, and Start and i are
	// positions in it, so shrinking it earlier would break both.
	Pending.RemoveAt(0, Start);
}

// To be called once the child has ended: what is left in Pending is a last line without a line
// feed, and without this call it would be lost.
void FVeskHelperOutput::Finish()
{
	const int32 End = (Pending.Num() > 0 && Pending.Last() == '\r') ? Pending.Num() - 1 : Pending.Num();
	HandleLine(Pending.GetData(), End);
	Pending.Empty();
}

// Sorts one line of output: a JSON array is a set of results for the delegate, anything else is
// the helper's own logging and goes to our log. Blank lines are dropped.
void FVeskHelperOutput::HandleLine(const uint8* Data, int32 Num)
{
	if (Num <= 0)
	{
		return;
	}
	const FString Line = Utf8BytesToString(Data, Num);
	TMap<int32, FString> Results;
	if (!JsonToIndexedTexts(Line, Results))
	{
		LogOnGameThread(ELogVerbosity::Log, TEXT("%s"), *Line);
		return;
	}
	// Counts lines that parsed as an array, an empty array included, not the single results in
	// them.
	++NumResultLines;
	if (IsInGameThread())
	{
		DeliverHelperResults(Results, Delegate, AudioFile);
		return;
	}
	// The task takes its own copies of the delegate and the path, because this object is a local
	// of RunProcess and may be gone when the game thread gets to it.
	AsyncTask(ENamedThreads::GameThread, [Results = MoveTemp(Results), Delegate = Delegate, AudioFile = AudioFile]() { DeliverHelperResults(Results, Delegate, AudioFile); });
}

// Takes what the pipe holds at this moment and feeds it to the line splitter; when nothing was
// read, Output stays untouched.
void OnHelperProgramOutput(void* ReadPipe, FVeskHelperOutput& Output)
{
	TArray<uint8> Bytes;
	if (FPlatformProcess::ReadPipeToArray(ReadPipe, Bytes))
	{
		Output.Consume(Bytes.GetData(), Bytes.Num());
	}
}

// Turns each result, a Base64 text of a file path, into one SynthesisCompleted event. A value that
// doesn't decode, or a path with no file behind it, still gives an event, but with Audio left as
// the event starts out, so listeners have to check Audio before using it.
void DeliverHelperResults(const TMap<int32, FString>& Results, const FNlsNativeCallbackDelegate& Delegate, const FString& AudioFile)
{
	for (const TPair<int32, FString>& Pair : Results)
	{
		FNlsEvent Event;
		Event.Index = Pair.Key;
		Event.MsgType = ENlsEventType::SynthesisCompleted;
		TArray<uint8> Decoded;
		if (ensureMsgf(FBase64::Decode(Pair.Value, Decoded), TEXT("A result of the speech helper program is no Base64 text.")))
		{
			// The file step: the audio file the helper made must be there.
			const FString Path = Utf8BytesToString(Decoded.GetData(), Decoded.Num());
			if (ensureMsgf(FPaths::FileExists(Path), TEXT("The speech helper program named an audio file that does not exist.")))
			{
				// Audio carries the encoded path of the file, not its samples.
				Event.Audio = FVeskAlibabaCloudVoiceManage::EncodePathBase64(Path);
			}
		}
		Delegate.ExecuteIfBound(Event);
	}
}

FNlsEvent MakeHelperFailureEvent(int32 Index, const FString& Reason)
{
	FNlsEvent Event;
	Event.MsgType = ENlsEventType::TaskFailed;
	Event.Index = Index;
	Event.Msg = Reason;
	return Event;
}

void SetHelperPollSeconds(float Seconds)
{
	GHelperPollSeconds.store(Seconds);
}

// Runs the helper to its end and blocks the calling thread for that time, so it belongs on a
// background thread. Results reach the delegate while the child runs; start failures, a time-out
// and a non-zero exit code are delivered as a failure event. True means that the exit code could
// be read and was 0.
bool RunProcess(const FString& ProgramPath, const FString& Arguments, const FNlsNativeCallbackDelegate& Delegate, const FString& AudioFile, bool bPollOutput, int32 Index,
	double OutTime)
{
	void* OutputRead = nullptr;
	void* OutputWrite = nullptr;
	void* InputRead = nullptr;
	void* InputWrite = nullptr;
	if (!FPlatformProcess::CreatePipe(OutputRead, OutputWrite))
	{
		DeliverFailure(Delegate, Index, TEXT("The speech helper program cannot be started: no pipe."));
		return false;
	}
	// The child's standard input: a pipe closed at once, so a read gets end of file.
	if (!FPlatformProcess::CreatePipe(InputRead, InputWrite, true))
	{
		// From here on each early return has to close the pipe ends opened so far, as nothing else
		// owns them.
		FPlatformProcess::ClosePipe(OutputRead, OutputWrite);
		DeliverFailure(Delegate, Index, TEXT("The speech helper program cannot be started: no pipe."));
		return false;
	}
	FProcHandle Proc =
		FPlatformProcess::CreateProc(*ProgramPath, *Arguments, false, true, false, nullptr, 0, nullptr, OutputWrite, InputRead);
	// Only the child holds these ends now: its end of the output closes when it ends.
	FPlatformProcess::ClosePipe(InputRead, InputWrite);
	// Closing only our copy of the write end; the read end stays open for the loop below.
	FPlatformProcess::ClosePipe(nullptr, OutputWrite);
	if (!Proc.IsValid())
	{
		FPlatformProcess::ClosePipe(OutputRead, nullptr);
		DeliverFailure(Delegate, Index, FString::Printf(TEXT("The speech helper program [%s] cannot be started."), *ProgramPath));
		return false;
	}

	FVeskHelperOutput Output(Delegate, AudioFile);
	// The child is told OutTime and gets the margin on top, so a helper that keeps its own limit
	// ends by itself before it is stopped here.
	const double Deadline = FPlatformTime::Seconds() + OutTime + HelperKillMarginSeconds;
	bool bKilled = false;
	while (FPlatformProcess::IsProcRunning(Proc))
	{
		if (FPlatformTime::Seconds() > Deadline)
		{
			FPlatformProcess::TerminateProc(Proc, true);
			// Waiting after the kill makes sure the child is gone before its last output and its
			// exit code are fetched.
			FPlatformProcess::WaitForProc(Proc);
			bKilled = true;
			break;
		}
		if (bPollOutput)
		{
			OnHelperProgramOutput(OutputRead, Output);
		}
		FPlatformProcess::Sleep(GHelperPollSeconds.load());
	}
	if (bPollOutput)
	{
		// One more read after the loop: the child may have written between the last poll and its
		// end. This also runs after a kill, so results that came in time are delivered before the
		// failure event.
		OnHelperProgramOutput(OutputRead, Output);
		Output.Finish();
	}
	int32 ReturnCode = 0;
	// Must come before CloseProc, which gives up the handle the code is read from.
	const bool bHaveCode = FPlatformProcess::GetProcReturnCode(Proc, &ReturnCode);
	FPlatformProcess::CloseProc(Proc);
	FPlatformProcess::ClosePipe(OutputRead, nullptr);
	// Checked before the exit code, so a stopped child is reported once, as a time-out, and not
	// again for the code the kill left behind.
	if (bKilled)
	{
		DeliverFailure(Delegate, Index, FString::Printf(TEXT("The speech helper program ran longer than %.1f s and was stopped."), OutTime + HelperKillMarginSeconds));
		return false;
	}
	if (!ensure(ReturnCode == 0))
	{
		DeliverFailure(Delegate, Index, FString::Printf(TEXT("The speech helper program ended with code %d."), ReturnCode));
		return false;
	}
	return bHaveCode;
}

// Without an override the path is worked out from the folder of the running binary, three levels
// up and into Engine. Both ways return a full path with a trailing slash.
FString FVeskAlibabaCloudVoiceManage::GetEngineDir()
{
	{
		std::lock_guard<std::mutex> Lock(GEngineDirMutex);
		if (!GEngineDirOverride.IsEmpty())
		{
			return GEngineDirOverride;
		}
	}
	return FPaths::ConvertRelativePathToFull(FPaths::BaseDir() + TEXT("../../../Engine")) + TEXT("/");
}

// An empty Dir removes the override. The slash is added here so that both sources of GetEngineDir
// have the same form.
void FVeskAlibabaCloudVoiceManage::SetEngineDirForTesting(const FString& Dir)
{
	std::lock_guard<std::mutex> Lock(GEngineDirMutex);
	GEngineDirOverride = Dir.IsEmpty() ? FString() : FPaths::ConvertRelativePathToFull(Dir) + TEXT("/");
}

// Returns the first candidate that exists, or an empty string when none does. The order is the
// priority: the engine's folder before the plugin's, and in each the DebugGame build, such as
// Binaries/Linux/VeskVoiceClient-Linux-DebugGame, before the plain name.
FString FVeskAlibabaCloudVoiceManage::FindHelperProgram()
{
	const FString EngineDir = GetEngineDir();
	// The stand-in has no plugin manager: plugins sit in the project's Plugins folder.
	const FString PluginDir = FPaths::ProjectDir() + TEXT("Plugins/VeskAlibabaCloudVoice/");
	const FString Candidates[] = {
		FPaths::Combine(EngineDir, FString::Printf(TEXT("Binaries/%s/VeskVoiceClient-%s-DebugGame"), HelperPlatformName, HelperPlatformName)),
		FPaths::Combine(EngineDir, FString::Printf(TEXT("Binaries/%s/VeskVoiceClient"), HelperPlatformName)),
		FPaths::Combine(PluginDir, FString::Printf(TEXT("Engine/Binaries/%s/VeskVoiceClient-%s-DebugGame"), HelperPlatformName, HelperPlatformName)),
		FPaths::Combine(PluginDir, FString::Printf(TEXT("Engine/Binaries/%s/VeskVoiceClient"), HelperPlatformName)),
	};
	for (const FString& Candidate : Candidates)
	{
		const FString Full = FPaths::ConvertRelativePathToFull(Candidate);
		if (FPaths::FileExists(Full))
		{
			return Full;
		}
	}
	return FString();
}

// An index of -1 means the caller chose none and gets the next number of the counter: with the
// counter at 4 it gets 4 and leaves 5. A chosen index is returned as it is and doesn't move the
// counter. The lock keeps two background tasks from drawing the same number.
int32 FVeskAlibabaCloudVoiceManage::TakeContentKey(int32 Index)
{
	if (Index != -1)
	{
		return Index;
	}
	FScopeLock ScopeLock(&ContentIndexLock);
	return ContentIndex++;
}

// Builds the helper's command line, with each value as Base64 of its bytes: an OutTime of 60 is
// written as "60.0" and sent as NjAuMA==. The contents alone use the UTF-16 form of
// HelperContentsBytes.
FString FVeskAlibabaCloudVoiceManage::MakeHelperArguments(EAlibabaCloudVoiceFunctionProtocol Protocol, const FNlsUserInfo& UserInfo, const FNlsInfo& Info,
	const TMap<int32, FString>& Contents, const FString& AudioFile, double OutTime)
{
	// The long-lived AccessKey secret never leaves this process: the helper
	// gets the current token, which is what it speaks with.
	FNlsUserInfo Shared = UserInfo;
	// Emptied in the copy only; the caller's credentials keep the secret.
	Shared.Secret.Empty();
	FString UserJson;
	NlsUserInfoToJson(Shared, UserJson);
	FString InfoJson;
	NlsInfoToJson(Info, InfoJson);
	FString ContentsJson;
	ContentsToJson(Contents, ContentsJson);
	return FString::Printf(TEXT("-log -Protocol=%s -UserInfo=%s -CofigInfo=%s -Contents=%s -AudioFile=%s -OutTime=%s"),
		*EncodeArgument(HelperArgumentBytes(FString::FromInt((int32)Protocol))), *EncodeArgument(HelperArgumentBytes(UserJson)),
		*EncodeArgument(HelperArgumentBytes(InfoJson)), *EncodeArgument(HelperContentsBytes(ContentsJson)), *EncodeArgument(HelperArgumentBytes(AudioFile)),
		*EncodeArgument(HelperArgumentBytes(FString::Printf(TEXT("%.1f"), OutTime))));
}

// Checks the token on the calling thread and leaves the blocking work to a background task.
// Without a token there is only a log line: the delegate is not called.
void FVeskAlibabaCloudVoiceManage::VeskSpeechSynthesizerByProgram(const FNlsInfo& InCofigInfo, const FNlsNativeCallbackDelegate& Delegate, const FString& InConent,
	const FString& InAudioFile)
{
	if (!EnsureToken())
	{
		LogOnGameThread(ELogVerbosity::Error, TEXT("The key or account ID is incorrect."));
		return;
	}
	FVeskAlibabaCloudVoiceManage* Manage = this;
	// Made before the task is queued and held by its lambda, so WaitForSpeechBodies also counts a
	// task that hasn't begun; this is what keeps the raw Manage pointer usable in it.
	auto Body = MakeShared<FVeskSpeechBodyScope>();
	// The credentials as they are now, taken here: the game thread renews them.
	AsyncTask(ENamedThreads::AnyBackgroundThreadNormalTask,
		[Manage, Body, Text = InConent, AudioFile = InAudioFile, Info = InCofigInfo, UserInfo = FVeskNlsGlobalConfig::Get().UserInfo, Delegate]() {
			Manage->LaunchHelperProgram(EAlibabaCloudVoiceFunctionProtocol::NLS_VESK_SPEECH_RECOGNITION, Text, AudioFile, Info, UserInfo, Delegate);
		});
}

void FVeskAlibabaCloudVoiceManage::LaunchHelperProgram(EAlibabaCloudVoiceFunctionProtocol Protocol, FString Text, FString AudioFile, FNlsInfo Info,
	FNlsUserInfo UserInfo, FNlsNativeCallbackDelegate Delegate)
{
	TMap<int32, FString> Contents;
	// Settled before anything can fail, so that a failure event carries the same index as the
	// result would have.
	const int32 Key = TakeContentKey(Info.Index);
	Contents.Add(Key, Text);
	const FString Arguments = MakeHelperArguments(Protocol, UserInfo, Info, Contents, AudioFile, HelperOutTime);
	const FString Program = FindHelperProgram();
	if (Program.IsEmpty())
	{
		DeliverFailure(Delegate, Key, TEXT("The speech helper program VeskVoiceClient was not found."));
		return;
	}
	// The same limit goes to the helper in its arguments and to RunProcess for the deadline; the
	// two have to stay equal for the kill margin to mean anything.
	RunProcess(Program, Arguments, Delegate, AudioFile, true, Key, HelperOutTime);
}
