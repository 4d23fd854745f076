#include "VeskPrintTypes.h"

FVeskPrintText& FVeskPrintText::SetColor(const FString& InColor)
{
	Color = InColor;
	return *this;
}

FVeskPrintText& FVeskPrintText::AppendContent(const FString& InContent)
{
	if (!Color.IsEmpty())
	{
		Text += FString::Printf(TEXT("<%s>%s</>"), *Color, *InContent);
	}
	return *this;
}

FVeskPrintText& FVeskPrintText::AppendImage(const FString& InImgID)
{
	Text += FString::Printf(TEXT("<img id=\"%s\">"), *InImgID);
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
