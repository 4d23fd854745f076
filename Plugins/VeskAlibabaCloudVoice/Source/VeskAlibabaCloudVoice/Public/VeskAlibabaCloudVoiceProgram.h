// Synthesis through the outside speech helper program VeskVoiceClient: the text
// forms it is given and answers with, and the child process runner that reads
// its standard output while it runs.
#pragma once

#include "VeskAlibabaCloudVoiceType.h"

// Compact JSON of every field of the speech parameters, named and ordered as the fields.
void NlsInfoToJson(const FNlsInfo& Info, FString& Out);
// Compact JSON: "Token", "AppKey", "ID", "Secret", "ExpireTime", "URL", in this order.
void NlsUserInfoToJson(const FNlsUserInfo& UserInfo, FString& Out);
// Compact JSON array of {"Key": index, "Value": text}, in the map's order.
void ContentsToJson(const TMap<int32, FString>& Contents, FString& Out);
// One result line of the helper: a JSON array of {"Key", "Value"} objects.
// False (the map unchanged) when the line is no JSON array; a later equal key
// replaces the earlier value, keys are cut to int32, elements that are no
// object are skipped.
bool JsonToIndexedTexts(const FString& Line, TMap<int32, FString>& Out);
// Readers of the two parameter forms; a text that is no JSON object leaves Out unchanged.
void JsonToNlsInfo(const FString& Json, FNlsInfo& Out);
void JsonToNlsUserInfo(const FString& Json, FNlsUserInfo& Out);

// The bytes of one argument value before its Base64: the UTF-8 text for every
// switch but -Contents, whose JSON goes as UTF-16LE code units and a zero unit.
TArray<uint8> HelperArgumentBytes(const FString& Value);
TArray<uint8> HelperContentsBytes(const FString& ContentsJson);

// The helper's output of one run. Bytes arrive in pieces of any size: a line
// (ended by CR LF, or a lone LF) is handled once it is whole, and its UTF-8 is
// decoded only then, so a line or a character cut between two reads is kept
// whole. A result line goes to the request's delegate as events on the game
// thread; any other non-empty line is logged unchanged at Log.
class FVeskHelperOutput
{
public:
	FVeskHelperOutput(const FNlsNativeCallbackDelegate& InDelegate, const FString& InAudioFile);

	void Consume(const uint8* Data, int32 Num);
	// The child has ended: a last line without its line end is handled too.
	void Finish();
	int32 GetNumResultLines() const { return NumResultLines; }

private:
	void HandleLine(const uint8* Data, int32 Num);

	FNlsNativeCallbackDelegate Delegate;
	FString AudioFile;
	TArray<uint8> Pending;
	int32 NumResultLines = 0;
};

// Reads everything the pipe holds now into Output.
void OnHelperProgramOutput(void* ReadPipe, FVeskHelperOutput& Output);

// Events of one result line, on the game thread: one per entry, Index its key,
// MsgType SynthesisCompleted, Audio the Base64 of the audio file it names when
// that file exists.
void DeliverHelperResults(const TMap<int32, FString>& Results, const FNlsNativeCallbackDelegate& Delegate, const FString& AudioFile);

// The event that tells a caller its helper run failed: TaskFailed with Index and the reason in Msg.
FNlsEvent MakeHelperFailureEvent(int32 Index, const FString& Reason);

// Runs ProgramPath with Arguments as a child process with its standard input at
// end of file and its standard output and error on a pipe. With bPollOutput the
// pipe is read every poll period while the child runs and once more after it
// ended. A child still running OutTime seconds plus a margin after its start
// is killed. True when the child ran to its end and exited with code 0. A child
// that cannot be started, is killed or exits with another code gives an Error
// line and one failure event (with Index) to Delegate. Every pipe end and the
// process handle are closed before it returns.
bool RunProcess(const FString& ProgramPath, const FString& Arguments, const FNlsNativeCallbackDelegate& Delegate, const FString& AudioFile, bool bPollOutput,
	int32 Index = -1, double OutTime = 60.0);

// Seconds between two reads of a running helper's output (0.1; tests shorten it).
void SetHelperPollSeconds(float Seconds);
// Seconds a helper may run past its OutTime before it is killed.
constexpr double HelperKillMarginSeconds = 5.0;
