/*
 * Cuts one command line into argument strings in a single left-to-right pass, where blanks split
 * only outside quotes and backslashes are special only in front of a quote.
 */
#include "HAL/ProcessArguments.h"

std::vector<std::u16string> VeskSplitProcessArguments(const TCHAR* Parms)
{
	std::vector<std::u16string> Result;
	if (!Parms)
	{
		return Result;
	}
	const TCHAR* Cursor = Parms;
	for (;;)
	{
		while (*Cursor == u' ' || *Cursor == u'\t' || *Cursor == u'\n' || *Cursor == u'\r')
		{
			++Cursor;
		}
		if (*Cursor == 0)
		{
			break;
		}
		// The cursor is on a non-blank here, so an argument is stored even when it ends up empty:
		// a bare "" yields an empty string.
		std::u16string Arg;
		bool bInQuotes = false;
		while (*Cursor != 0)
		{
			const TCHAR Char = *Cursor;
			if (!bInQuotes && (Char == u' ' || Char == u'\t' || Char == u'\n' || Char == u'\r'))
			{
				break;
			}
			if (Char == u'\\')
			{
				size_t Backslashes = 0;
				while (*Cursor == u'\\')
				{
					++Backslashes;
					++Cursor;
				}
				if (*Cursor == u'"')
				{
					Arg.append(Backslashes / 2, u'\\');
					// Three backslashes and a quote give one backslash and a literal quote that
					// does not open or close a group.
					if (Backslashes % 2 == 1)
					{
						Arg.push_back(u'"');
						++Cursor;
					}
					// An even count leaves the quote to group, handled next round.
				}
				else
				{
					Arg.append(Backslashes, u'\\');
				}
				continue;
			}
			if (Char == u'"')
			{
				if (bInQuotes && Cursor[1] == u'"')
				{
					Arg.push_back(u'"');
					Cursor += 2;
					continue;
				}
				bInQuotes = !bInQuotes;
				++Cursor;
				continue;
			}
			Arg.push_back(Char);
			++Cursor;
		}
		Result.push_back(std::move(Arg));
	}
	return Result;
}
