// A drop-down list of text options. Options and selection set from code
// fire nothing; a user's choice of an option other than the selected one
// fires OnSelectionChanged (OnMouseClick). Content sets "DefaultOptions" and
// "SelectedOption".
#pragma once

#include "Components/Widget.h"
#include "UObject/ScriptDelegates.h"

UCLASS()
class UComboBoxString : public UWidget
{
	GENERATED_BODY()
	VESK_CLASS(UComboBoxString, UWidget)

public:
	DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FOnSelectionChangedEvent, FString, SelectedItem, ESelectInfo::Type, SelectionType);

	void AddOption(const FString& Option) { Options.Add(Option); }
	int32 GetOptionCount() const { return Options.Num(); }
	FString GetOptionAtIndex(int32 Index) const { return Options.IsValidIndex(Index) ? Options[Index] : FString(); }
	int32 FindOptionIndex(const FString& Option) const;
	// An option not in the list selects nothing.
	void SetSelectedOption(FString Option);
	// Empty when nothing is selected.
	FString GetSelectedOption() const { return GetOptionAtIndex(SelectedIndex); }
	int32 GetSelectedIndex() const { return SelectedIndex; }

	UPROPERTY() TArray<FString> DefaultOptions;
	UPROPERTY() FString SelectedOption;

	FOnSelectionChangedEvent OnSelectionChanged;

	virtual void VeskPostContentProperties() override;
	virtual bool VeskGetText(FString& OutText) const override
	{
		OutText = GetSelectedOption();
		return true;
	}

protected:
	virtual bool VeskUserSelect(const FString& Option) override;

private:
	TArray<FString> Options;
	int32 SelectedIndex = INDEX_NONE;
};
