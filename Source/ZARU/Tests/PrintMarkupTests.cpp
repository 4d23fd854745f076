// On-screen message markup: what a message says is shown as text, never read as markup.
#include "VeskPrintTypes.h"

#include <gtest/gtest.h>

TEST(PrintMarkup, ContentAndImageIdsAreEscapedSoTheyCannotOpenStyles)
{
	// The last case fixes how ampersands are treated: text that already looks escaped is escaped
	// again, so "&lt;" is shown literally and not as "<".
	const struct
	{
		const TCHAR* Content;
		const TCHAR* Markup;
	} Cases[] = {
		{TEXT("plain"), TEXT("<gray>plain</>")},
		{TEXT("a < b > c"), TEXT("<gray>a &lt; b &gt; c</>")},
		{TEXT("<red>fake</>"), TEXT("<gray>&lt;red&gt;fake&lt;/&gt;</>")},
		{TEXT("Tom & \"Jerry\""), TEXT("<gray>Tom &amp; &quot;Jerry&quot;</>")},
		{TEXT("&lt;"), TEXT("<gray>&amp;lt;</>")},
	};
	for (const auto& Case : Cases)
	{
		// A new element for each case, since content is appended to what it already holds.
		FVeskPrintText Element;
		Element.SetColor(TEXT("gray")).AppendContent(Case.Content);
		EXPECT_EQ(Element.Text, FString(Case.Markup)) << TCHAR_TO_UTF8(Case.Content);
	}
	FVeskPrintText Image;
	// The quote would end the id and start a second attribute; escaped, it stays part of the id.
	Image.AppendImage(TEXT("x\" onload=\"y"));
	EXPECT_EQ(Image.Text, FString(TEXT("<img id=\"x&quot; onload=&quot;y\">")));
}
