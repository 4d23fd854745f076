/*
 * Turns one JSON object into a bullet chat record without ever rejecting it. Numbers go through
 * ReadInt32 and texts through ReadString, so a missing field becomes 0 or an empty string, and the
 * results of the date and time parsing are not checked.
 */
#include "UI/BulletChat/BulletChatData.h"
#include "Dom/JsonObject.h"

#include <cmath>
#include <limits>

namespace
{
	// A JSON number toward zero, kept within int32 (0 for a missing field or NaN).
	int32 ReadInt32(const FJsonObject& Object, const TCHAR* Field)
	{
		double Number = 0;
		if (!Object.TryGetNumberField(Field, Number) || std::isnan(Number))
		{
			return 0;
		}
		// The limits are tested before the cast, because converting an out-of-range double to
		// int32 is undefined. -2.9 becomes -2, and 3000000000 becomes 2147483647.
		const double Truncated = std::trunc(Number);
		if (Truncated <= double(std::numeric_limits<int32>::min()))
		{
			return std::numeric_limits<int32>::min();
		}
		if (Truncated >= double(std::numeric_limits<int32>::max()))
		{
			return std::numeric_limits<int32>::max();
		}
		return int32(Truncated);
	}

	FString ReadString(const FJsonObject& Object, const TCHAR* Field)
	{
		FString Text;
		Object.TryGetStringField(Field, Text);
		return Text;
	}
}

FBulletChatData FBulletChatData::FromJson(const FJsonObject& Object)
{
	FBulletChatData Data;
	Data.id = ReadInt32(Object, TEXT("id"));
	Data.post_id = ReadInt32(Object, TEXT("post_id"));
	Data.bullet_chat_author_id = ReadInt32(Object, TEXT("bullet_chat_author_id"));
	Data.bullet_chat_author = ReadString(Object, TEXT("bullet_chat_author"));
	FDateTime::Parse(ReadString(Object, TEXT("bullet_chat_date")), Data.bullet_chat_date);
	FTimespan::Parse(ReadString(Object, TEXT("time")), Data.time);
	Data.bullet_chat_content = ReadString(Object, TEXT("bullet_chat_content"));
	Data.fabulous = ReadInt32(Object, TEXT("fabulous"));
	return Data;
}
