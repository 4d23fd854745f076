/*
 * Builds the markup that a rich text block shows. Each FVeskPrintText gathers tags in its Text
 * through chained calls, and JoinPrintTexts strings the elements together in order, with nothing
 * between them.
 */
#include "VeskPrintTypes.h"

FVeskPrintText& FVeskPrintText::SetColor(const FString& InColor)
{
	Color = InColor;
	return *this;
}

FString EscapePrintMarkup(const FString& InText)
{
	// '&' first, so the entities written for the others stay as they are.
	return InText.Replace(TEXT("&"), TEXT("&amp;"), ESearchCase::CaseSensitive)
		.Replace(TEXT("<"), TEXT("&lt;"), ESearchCase::CaseSensitive)
		.Replace(TEXT(">"), TEXT("&gt;"), ESearchCase::CaseSensitive)
		.Replace(TEXT("\""), TEXT("&quot;"), ESearchCase::CaseSensitive);
}

// The colour serves as the tag name: with Color "Red", "a<b" becomes <Red>a&lt;b</>. Without a
// colour the content is dropped, so SetColor must come first.
FVeskPrintText& FVeskPrintText::AppendContent(const FString& InContent)
{
	if (!Color.IsEmpty())
	{
		// The content is text, never markup: a '<' in a message cannot open a style.
		Text += FString::Printf(TEXT("<%s>%s</>"), *Color, *EscapePrintMarkup(InContent));
	}
	return *this;
}

// Needs no colour. Escaping keeps a quote in the id from ending the attribute.
FVeskPrintText& FVeskPrintText::AppendImage(const FString& InImgID)
{
	Text += FString::Printf(TEXT("<img id=\"%s\">"), *EscapePrintMarkup(InImgID));
	return *this;
}

FString JoinPrintTexts(const TArray<FVeskPrintText>& InTexts)
{
	FString Joined;
	for (const FVeskPrintText& Element : InTexts)
	{
		Joined += Element.Text;
	}
	return Joined;
}

// Adds to what InOutString holds, so the result is true for an empty list if the string already
// had text. The overload below overwrites instead.
bool JoinPrintTexts(const TArray<FVeskPrintText>& InTexts, FString& InOutString)
{
	InOutString += JoinPrintTexts(InTexts);
	return !InOutString.IsEmpty();
}

bool JoinPrintTexts(const FString& InString, FString& OutString)
{
	OutString = InString;
	return !OutString.IsEmpty();
}

IMPLEMENT_VESK_STRUCT(FVeskPrintSlot, "/Script/VeskRuntimeGamePrinting")
{
	VESK_PROPERTY(Color);
	VESK_PROPERTY(Content);
	VESK_PROPERTY(ImgID);
}
