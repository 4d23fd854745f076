// Chat request bodies, answer decoding, sentence marks and the service address.
#pragma once

#include "CoreMinimal.h"
#include "Interfaces/IHttpRequest.h"
#include "VeskChatGPTType.h"

// ---- Service address --------------------------------------------------------

// The chat service's base URL, ending with a slash. Compiled-in default
// "https://api.openai.com/"; the environment variable VESKCHATGPT_BASE_URL
// overrides it (a slash is added when it lacks one).
VESKCHATGPT_API FString GetChatGPTBaseURL();
// Base URL plus "v1/completions" (modes 1-3) or "v1/chat/completions" (4-6);
// the bare base URL for any other mode.
VESKCHATGPT_API FString GetCompletionsURL(EVeskGPTMode Mode);

// ---- Request bodies (condensed JSON; each replaces the output's content) ----

VESKCHATGPT_API void CompletionParamToJson(const FChatGPTCompletionParam& InParam, FString& OutJson);
// InContent is the new question, sent as the last "user" message.
VESKCHATGPT_API void ContextParamToJson(const FString& InContent, const FChatGPTCompletionContextParam& InParam, FString& OutJson);
VESKCHATGPT_API void ImageGenerationParamToJson(const FChatGPTImageGenerationParam& InParam, FString& OutJson);
VESKCHATGPT_API void ChatImageURLToJson(const FChatImageURL& InImageURL, FString& OutJson);

// ---- Answer decoding --------------------------------------------------------
// Text that is not JSON (or whose top level is neither an object nor an array)
// changes nothing; an array at the top reads as an object without keys.

// One whole answer or one streamed piece. Fields are overwritten, choices appended.
VESKCHATGPT_API void ParseCompletionResponses(const FString& InJson, FChatGPTCompletionResponses& OutResponses);
// One record per "data:" piece (a "data:" counts only at the start of a line,
// so the text of an answer never splits an event); "[DONE]" pieces are dropped.
VESKCHATGPT_API void ParseStreamResponses(const FString& InBody, TArray<FChatGPTCompletionResponses>& OutResponses);
// Appends the streamed text, then removes leading line breaks of the whole output.
VESKCHATGPT_API void ParseStreamToText(const FString& InBody, FString& OutText);
// Appends every sentence a mark token ended (marks and spaces not kept); the
// optional full text is emptied first and receives every token.
VESKCHATGPT_API void ParseStreamToSentences(const FString& InBody, TArray<FString>& OutSentences, FString* OutFullText = nullptr);
// Appends "b64_json" or "url" values of "data"; the message tells the last element's kind.
VESKCHATGPT_API void ParseImageGenerationResponse(const FString& InJson, TArray<FString>& OutImages, FString& OutMessage);
VESKCHATGPT_API void ParseChatImageURL(const FString& InJson, FChatImageURL& OutImageURL);
VESKCHATGPT_API void ParseTranscriptionResponse(const FString& InJson, FString& OutText);

// ---- Sentence marks ----------------------------------------------------------

// . , ! ? : ; and U+3002 U+FF0C U+FF01 U+FF1F U+FF1A U+FF1B; nothing else.
VESKCHATGPT_API bool IsSentenceEndChar(TCHAR Char);
// The character Char points at; false for a null pointer.
VESKCHATGPT_API bool IsSentenceEndChar(const TCHAR* Char);
// The whole string is exactly one mark.
VESKCHATGPT_API bool IsSentenceEndToken(const FString& Token);
// Removes every line feed and carriage return at the start.
VESKCHATGPT_API void TrimLeadingLineBreaks(FString& InOutText);

// The kind named by the request's "Access-Protocol" header (exact text);
// CHATGPT_CHAT for a null request, a missing header or any other text.
VESKCHATGPT_API EVeskChatGPTProtocol GetRequestProtocol(const FHttpRequestPtr& InRequest);
