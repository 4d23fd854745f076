// What the four editable text widgets share. SetText from code fires nothing;
// a user's typing (automation API) fires OnTextChanged, and committing fires
// OnTextCommitted with the commit method. A read-only field refuses typing.
#pragma once

#include "Components/Widget.h"
#include "UObject/ScriptDelegates.h"

UCLASS(Abstract)
class UVeskEditableTextBase : public UWidget
{
	GENERATED_BODY()
	VESK_CLASS(UVeskEditableTextBase, UWidget)

public:
	DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FOnEditableTextChangedEvent, const FText&, Text);
	DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FOnEditableTextCommittedEvent, const FText&, Text, ETextCommit::Type, CommitMethod);

	FText GetText() const { return Text; }
	void SetText(FText InText) { Text = InText; }
	FText GetHintText() const { return HintText; }
	void SetHintText(FText InHintText) { HintText = InHintText; }
	void SetIsReadOnly(bool bReadOnly) { bIsReadOnly = bReadOnly; }

	UPROPERTY() FText Text;
	UPROPERTY() FText HintText;
	UPROPERTY() bool bIsReadOnly = false;
	UPROPERTY() bool IsPassword = false;

	FOnEditableTextChangedEvent OnTextChanged;
	FOnEditableTextCommittedEvent OnTextCommitted;

	virtual bool VeskGetText(FString& OutText) const override
	{
		OutText = Text.ToString();
		return true;
	}

protected:
	virtual bool VeskUserType(const FText& NewText) override;
	virtual bool VeskUserCommit(ETextCommit::Type CommitMethod) override;
};
