/*
 * Draws one chat bubble: a text, a box of pictures and a waiting sign. The text is either set
 * whole or grown piece by piece while an answer streams in.
 */
#include "UI/Chat/UI_Chat.h"
#include "Components/CircularThrobber.h"
#include "Components/Image.h"
#include "Components/MultiLineEditableText.h"
#include "Components/WrapBox.h"
#include "Components/WrapBoxSlot.h"
#include "Blueprint/WidgetTree.h"

void UUI_Chat::SetProgressVisibility(ESlateVisibility InVisibility)
{
	// The sign may be missing from a layout, unlike the bound text and picture list, which are
	// used untested.
	if (ProgressWaiting)
	{
		ProgressWaiting->SetVisibility(InVisibility);
	}
}

void UUI_Chat::SetContentText(const FText& InText)
{
	TextContent->SetText(InText);
}

void UUI_Chat::AppendContentText(const FString& Piece)
{
	TextContent->Text.Append(Piece);
}

FString UUI_Chat::GetContentString() const
{
	return TextContent->GetText().ToString();
}

int32 UUI_Chat::GetContentLength() const
{
	// The chat screen compares this length with its stream's to notice a text set elsewhere.
	return TextContent->Text.ToString().Len();
}

// Static so that callers can pass a null bubble.
void UUI_Chat::HideThrobber(UUI_Chat* Bubble)
{
	if (Bubble)
	{
		Bubble->SetProgressVisibility(ESlateVisibility::Collapsed);
	}
}

void UUI_Chat::AddImage(UTexture2D* InTexture)
{
	UImage* Picture = WidgetTree->ConstructWidget<UImage>(UImage::StaticClass());
	if (UWrapBoxSlot* PictureSlot = ImageList->AddChildToWrapBox(Picture))
	{
		PictureSlot->SetPadding(FMargin(2.f));
	}
	// The flag makes the picture take the texture's own size.
	Picture->SetBrushFromTexture(InTexture, true);
}

IMPLEMENT_VESK_CLASS(UUI_Chat, "/Script/ZARU")
{
	VESK_CONFIG("Engine");
	VESK_PROPERTY(Icon);
	VESK_BIND_WIDGET(TextContent);
	VESK_BIND_WIDGET(ImageList);
	VESK_PROPERTY(ProgressWaiting);
}
