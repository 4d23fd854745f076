// A check box. SetIsChecked from code fires nothing; a user's click toggles
// it (Checked becomes Unchecked, anything else Checked) and fires
// OnCheckStateChanged with the new state.
#pragma once

#include "Components/ContentWidget.h"
#include "Styling/SlateTypes.h"
#include "UObject/ScriptDelegates.h"

DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FOnCheckBoxComponentStateChanged, bool, bIsChecked);

UCLASS()
class UCheckBox : public UContentWidget
{
	GENERATED_BODY()
	VESK_CLASS(UCheckBox, UContentWidget)

public:
	bool IsChecked() const { return CheckedState == ECheckBoxState::Checked; }
	void SetIsChecked(bool InIsChecked) { CheckedState = InIsChecked ? ECheckBoxState::Checked : ECheckBoxState::Unchecked; }
	bool IsPressed() const { return false; }

	UPROPERTY() ECheckBoxState CheckedState = ECheckBoxState::Unchecked;

	FOnCheckBoxComponentStateChanged OnCheckStateChanged;

protected:
	virtual bool VeskUserClick() override;
};
