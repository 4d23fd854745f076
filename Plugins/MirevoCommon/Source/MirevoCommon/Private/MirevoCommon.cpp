/*
 * Holds the chat command texts and converts between them and EZARUCommand, falling back to plain
 * chat in both directions.
 */
#include "MirevoCommon.h"

IMPLEMENT_VESK_STRUCT(FZARUCommand, "/Script/MirevoCommon") {}
IMPLEMENT_VESK_STRUCT(FLinkGateStatus, "/Script/MirevoCommon") {}

namespace MirevoCommon
{
	const FString ChatCommand = TEXT("/Chat:");
	const FString ChatContextCommand = TEXT("/Chat Context:");
	const FString ImageCommand = TEXT("/Image:");
	// Must stay below the three strings it copies: initialisation within one file follows the
	// order of definition, so placed higher it would copy strings not yet constructed.
	const TArray<FString> CommandPrefixes = {ChatCommand, ChatContextCommand, ImageCommand};

	EZARUCommand GetCommandType(const FString& Command)
	{
		if (Command.Equals(ChatContextCommand, ESearchCase::CaseSensitive))
		{
			return EZARUCommand::ZARU_CHATCONTEXT;
		}
		if (Command.Equals(ImageCommand, ESearchCase::CaseSensitive))
		{
			return EZARUCommand::ZARU_IMAGEENGINE;
		}
		return EZARUCommand::ZARU_CHAT;
	}

	FString GetCommandString(EZARUCommand Command)
	{
		switch ((uint8)Command)
		{
		case 1:
			return ChatContextCommand;
		case 2:
			return ImageCommand;
		default:
			return ChatCommand;
		}
	}
}
