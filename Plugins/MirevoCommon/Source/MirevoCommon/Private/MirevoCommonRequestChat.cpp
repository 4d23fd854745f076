/*
 * Turns a chat command into one POST through the given client. The mode picks the URL first; an
 * exact match of the command text then adds a header, sets the request kind and, for images,
 * replaces the URL.
 */
#include "MirevoCommonRequestChat.h"

#include "Containers/StringConv.h"
#include "VeskChatGPTJson.h"

#include <cstdlib>

namespace MirevoCommon
{
	namespace
	{
		// The command texts of MirevoCommon (ChatCommand, ChatContextCommand, ImageCommand).
		const TCHAR* const ChatText = TEXT("/Chat:");
		const TCHAR* const ChatContextText = TEXT("/Chat Context:");
		const TCHAR* const ImageText = TEXT("/Image:");
	}

	FString GetImageGenerationURL()
	{
		// The environment is read on each call, so a change applies to the next request. A
		// variable set to empty text counts as unset.
		const char* Override = std::getenv("MIREVOCOMMON_IMAGE_URL");
		return (Override && *Override) ? VeskUtf8ToString(Override) : GetChatGPTBaseURL() + TEXT("v1/images/generations");
	}

	FGuid RequestChat(TSharedPtr<FVeskChatGPTHttp> Client, EVeskGPTMode Mode, int32 ChatterID, const FString& Command, const FString& Content)
	{
		if (!Client.IsValid())
		{
			return FGuid();
		}
		FString URL = GetCompletionsURL(Mode);
		TMap<FString, FString> Headers;
		Headers.Add(TEXT("chatter_id"), FString::Printf(TEXT("%d"), ChatterID));
		// A command that matches none of the texts, such as "/chat:", keeps these values: plain
		// chat to the mode's URL, without a Command header.
		EVeskChatGPTProtocol Kind = EVeskChatGPTProtocol::CHATGPT_CHAT;
		if (Command.Equals(ChatText, ESearchCase::CaseSensitive))
		{
			Headers.Add(TEXT("Command"), ChatText);
		}
		else if (Command.Equals(ChatContextText, ESearchCase::CaseSensitive))
		{
			Headers.Add(TEXT("Command"), ChatContextText);
			Kind = EVeskChatGPTProtocol::CHATGPT_CONTEXT_CHAT;
		}
		else if (Command.Equals(ImageText, ESearchCase::CaseSensitive))
		{
			URL = GetImageGenerationURL();
			Headers.Add(TEXT("Command"), ImageText);
			Kind = EVeskChatGPTProtocol::CHATGPT_GENERATE_IMAGES;
		}
		return Client->Request(URL, Content, Headers, Kind, EVeskChatGPTVerbType::CHATGPT_POST);
	}
}
