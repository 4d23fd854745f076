// One viewer comment on a tutorial video and its JSON form.
#pragma once

#include "CoreMinimal.h"
#include "Misc/DateTime.h"
#include "Misc/Timespan.h"

class FJsonObject;

struct FBulletChatData
{
	int32 id = 0;
	int32 post_id = 0;
	int32 bullet_chat_author_id = 0;
	FString bullet_chat_author;
	FDateTime bullet_chat_date;
	// The play position the comment belongs to.
	FTimespan time;
	FString bullet_chat_content;
	int32 fabulous = 0;

	// From a comment object: "id", "post_id", "bullet_chat_author_id" and
	// "fabulous" as numbers (truncated toward zero, clamped to int32),
	// "bullet_chat_author" and "bullet_chat_content" as strings,
	// "bullet_chat_date" and "time" as date and time texts. A missing field
	// or a text that does not parse leaves its member zero or empty.
	static FBulletChatData FromJson(const FJsonObject& Object);
};
